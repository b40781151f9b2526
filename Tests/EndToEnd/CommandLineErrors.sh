#!/usr/bin/env bash
# The programs' command-line behaviour that only a real process shows: serve
# stops at start with the system's reason for a bad path, exits non-zero when
# its last save failed, ctl refuses a daemon it cannot trust and says why,
# help texts end with a newline, and the app without a display says so in one
# line and exits with 1.
#   CommandLineErrors.sh APP SIMULATOR UNIT_FILE
set -uo pipefail
app=$1 sim=$2 units=$3

work=$(mktemp -d)
chmod 0700 "$work"
daemon=""
cleanup() {
    [ -z "$daemon" ] || kill "$daemon" 2>/dev/null || true
    wait 2>/dev/null || true
    chmod -R u+rwx "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM   # so that the clean-up runs when the test is stopped
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# expect STATUS TEXT COMMAND...: the command exits with STATUS and says TEXT on stderr.
expect() {
    local status=$1 text=$2; shift 2
    local said
    said=$("$@" 2>&1 >/dev/null)
    local got=$?
    [ "$got" = "$status" ] || fail "$* exited $got, not $status: $said"
    [[ "$said" == *"$text"* ]] || fail "$* said '$said', not '$text'"
}

export VRX_UNIT_SOCKET=$work/run/units.sock
touch "$work/a-file"
mkdir -p "$work/a-folder"
expect 1 "Not a directory" "$sim" serve --state "$work/a-file" --no-units --quiet
expect 1 "/proc" "$sim" serve --state /proc --no-units --quiet
expect 1 "Is a directory" "$sim" serve --units "$work/a-folder" --quiet
expect 1 "No such file or directory" "$sim" serve --units "$work/missing.json" --quiet
if [ "$(id -u)" != 0 ]; then
    cp "$units" "$work/locked.json" && chmod 000 "$work/locked.json"
    expect 1 "Permission denied" "$sim" serve --units "$work/locked.json" --quiet
fi

# Help texts end with a newline; a command's --help shows that command.
[ "$("$sim" --help | tail -c 1 | od -An -c | tr -d ' ')" = '\n' ] || fail "vrx-unit-sim --help ends without a newline"
"$sim" ctl plug --help | grep -q -- "--device-id" || fail "ctl plug --help does not show plug's options"

# A save that fails at exit makes the exit status 1.
mkdir -p "$work/state"
"$sim" serve --state "$work/state" --units "$units" --quiet 2>"$work/serve.log" &
daemon=$!
for _ in $(seq 100); do "$sim" ctl list >/dev/null 2>&1 && break; sleep 0.05; done
rm -rf "$work/state" && touch "$work/state"
"$sim" ctl unplug a008 >/dev/null || fail "ctl unplug a008"
kill -TERM "$daemon"
wait "$daemon"
status=$?
daemon=""
[ "$status" = 1 ] || fail "serve exited $status after a failed last save, not 1"
grep -q "last save" "$work/serve.log" || fail "serve did not say that the last save failed: $(cat "$work/serve.log")"

# Another user's folder is not trusted, whatever listens there.
if [ "$(id -u)" = 0 ]; then
    mkdir -p "$work/foreign" && chown 65534 "$work/foreign"
    VRX_UNIT_SOCKET=$work/foreign/units.sock expect 3 "owned by another user" "$sim" ctl list
fi

# No display: one line on standard error, exit status 1.
said=$(HOME=$work DISPLAY=:97 "$app" 2>&1 >/dev/null)
status=$?
[ "$status" = 1 ] || fail "the app without a display exited $status, not 1"
[ "$(printf '%s\n' "$said" | wc -l)" = 1 ] || fail "the app without a display said more than one line: $said"
[[ "$said" == *"graphical display"*":97"* ]] || fail "the app without a display said: $said"

[ "$failures" = 0 ]
