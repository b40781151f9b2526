#!/usr/bin/env bash
# End to end: the built app in a real window against the unit simulator, used
# as a person uses it: the pointer and the keyboard through xdotool, and
# pictures of the screen at each stage.
#  1. the first summary of the demo set;
#  2. a click near the top edge of UPDATE: "Initializing...", "Programming..."
#     with the bar moving, "Finalizing...", the count and the power-cycle
#     request; a power-cycle, and the summary says both units are up to date;
#  3. a unit with old firmware plugged in and updated; Ctrl+Q while it is
#     programmed asks first, Escape keeps updating, an interrupt asks again,
#     and a click on "Quit anyway" quits and saves the settings.
# The app's own report (VRX_UPDATER_PANEL_REPORT) tells what the panel shows
# and where its button and any dialog buttons are on the screen.
#   AppEndToEnd.sh APP SIMULATOR SCREEN_GRAB UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
app=$1 sim=$2 grab=$3 units=$4 artefacts=$5

[ -n "${DISPLAY:-}" ] || { echo "needs a display (run under xvfb-run)"; exit 1; }
command -v xdotool >/dev/null || { echo "needs xdotool (scripts/setup installs it)"; exit 1; }

work=$(mktemp -d)
mkdir -p "$artefacts" "$work/home" "$work/report"
rm -f "$artefacts"/*.png
export HOME=$work/home
export VRX_UNIT_SOCKET=$work/units.sock
export VRX_UPDATER_PANEL_REPORT=$work/report
report=$work/report/panel.txt
dialog=$work/report/dialog.txt
simulator="" updater=""
cleanup() {
    [ -z "$updater" ] || kill -9 "$updater" 2>/dev/null || true
    [ -z "$simulator" ] || kill "$simulator" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

now_ms() { date +%s%3N; }
began=$(now_ms)

# Polls (every 20 ms, up to the given seconds) until the command succeeds.
wait_for() {
    local seconds=$1; shift
    local deadline=$(( $(now_ms) + seconds * 1000 ))
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.02
    done
}

panel_says() { grep -qF -- "$1" "$report" 2>/dev/null; }
fail() {
    echo "FAILED: $*"
    echo "the panel said:"; cat "$report" 2>/dev/null || true
    "$grab" "$artefacts/failure.png" 2>/dev/null || true
    exit 1
}
expect() { local seconds=$1 text=$2; wait_for "$seconds" panel_says "$text" || fail "no \"$text\" within $seconds s"; }
picture() { "$grab" "$artefacts/$1.png" || fail "no screen picture"; }
progress() { sed -n 's/^progressSlider (visible): //p' "$report" 2>/dev/null; }
progress_at_least() { local p; p=$(progress); [ -n "$p" ] && awk -v p="$p" -v m="$1" 'BEGIN { exit !(p >= m) }'; }

# Clicks the middle of UPDATE, two pixels below its top edge, where the lines
# above it lie over it.
click_update() {
    local x y w h
    read -r x y w h < <(sed -n 's/^updateAllButton on screen: //p' "$report")
    [ -n "${h:-}" ] || fail "the report gives no place for UPDATE"
    xdotool mousemove --sync $(( x + w / 2 )) $(( y + 2 )) click 1
}

# Clicks a dialog button by its name, at the centre the report gives for it.
click_dialog_button() {
    local x y
    read -r x y < <(sed -n "s/^button \([0-9-]*\) \([0-9-]*\): $1\$/\1 \2/p" "$dialog")
    [ -n "${y:-}" ] || fail "the dialog has no button \"$1\""
    xdotool mousemove --sync "$x" "$y" click 1
}

"$sim" serve --units "$units" --quiet &
simulator=$!
wait_for 10 "$sim" ctl list >/dev/null 2>&1 || { echo "the simulator did not answer"; exit 1; }

# 1. The first summary.
started=$(now_ms)
"$app" &
updater=$!
expect 20 "deviceLabel (visible): 1 of 2 units needs updating."
echo "start to first summary: $(( $(now_ms) - started )) ms" | tee "$artefacts/figures.txt"
window=$(xdotool search --sync --onlyvisible --name '^VRX Updater$' | head -n 1)
picture 1-first-summary

# 2. One unit updated, through a real click.
click_update
expect 5 "statusLabel (visible): Initializing..."
picture 2-initializing
run_started=$(now_ms)
expect 10 "statusLabel (visible): Programming..."
wait_for 30 progress_at_least 0.2 || fail "the bar did not move"
picture 3-programming-early
wait_for 60 progress_at_least 0.6 || fail "the bar stopped"
picture 4-programming-late
expect 60 "statusLabel (visible): Finalizing..."
picture 5-finalizing
expect 10 'deviceLabel (visible): 1 of 2 units updated.\n'
expect 1 "messageLabel (visible): Please power-cycle your VRX unit."
echo "one unit, click to the end of the run: $(( $(now_ms) - run_started )) ms" | tee -a "$artefacts/figures.txt"
picture 6-updated

"$sim" ctl power-cycle a008 >/dev/null
expect 10 'deviceLabel (visible): 2 of 2 units are up to date.\n'
picture 7-after-power-cycle

# 3. Quitting during an update asks first.
"$sim" ctl plug old --device-id 0xA016 --revision 1 --firmware 0x02000102 >/dev/null
expect 10 "deviceLabel (visible): 1 of 3 units needs updating."
click_update
expect 10 "statusLabel (visible): Programming..."

xdotool windowfocus --sync "$window"
xdotool key ctrl+q
wait_for 10 test -f "$dialog" || fail "Ctrl+Q during programming did not ask"
grep -qx "title: Update under way" "$dialog" || fail "not the quit question: $(cat "$dialog")"
picture 8-quit-question
xdotool key Escape
wait_for 10 test ! -f "$dialog" || fail "Escape did not answer the question"
kill -0 "$updater" 2>/dev/null || fail "the app quit on Escape"
sleep 0.5
panel_says "statusLabel (visible): Programming..." || fail "the update did not go on"

kill -INT "$updater"
wait_for 10 test -f "$dialog" || fail "an interrupt during programming did not ask"
kill -0 "$updater" 2>/dev/null || fail "the app quit on the interrupt without asking"
picture 9-quit-question-again
click_dialog_button "Quit anyway"
status=0
wait "$updater" || status=$?
updater=""
[ "$status" -eq 0 ] || fail "the app quit with status $status"

settings="$HOME/.config/VRXStatus/VRX Updater.settings"
[ -f "$settings" ] || fail "no settings file written at $settings"
grep -q 'windowstate' "$settings" || fail "the settings file holds no window state"
echo "end to end: $(( $(now_ms) - began )) ms" | tee -a "$artefacts/figures.txt"
echo "end to end: passed"
