#!/usr/bin/env bash
# End to end: the built app in a real window against the unit simulator.
# Starts the simulator with the demo set, starts the app, waits for its first
# summary, unplugs a unit and waits for the new summary, then quits the app and
# checks that the settings file was written. The panel's report (texts and a
# screenshot) is saved in the artefact folder.
#   AppEndToEnd.sh APP SIMULATOR UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
app=$1 sim=$2 units=$3 artefacts=$4

[ -n "${DISPLAY:-}" ] || { echo "needs a display (run under xvfb-run)"; exit 1; }

work=$(mktemp -d)
mkdir -p "$artefacts" "$work/home" "$work/report"
export HOME=$work/home
export VRX_UNIT_SOCKET=$work/units.sock
export VRX_UPDATER_PANEL_REPORT=$work/report
simulator="" updater=""
cleanup() {
    [ -z "$updater" ] || kill "$updater" 2>/dev/null || true
    [ -z "$simulator" ] || kill "$simulator" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

now_ms() { date +%s%3N; }

# Polls (every 20 ms, up to the given seconds) until the command succeeds.
wait_for() {
    local seconds=$1; shift
    local deadline=$(( $(now_ms) + seconds * 1000 ))
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.02
    done
}

summary_says() { grep -qF "$1" "$work/report/panel.txt" 2>/dev/null; }

"$sim" serve --units "$units" --quiet &
simulator=$!
wait_for 10 "$sim" ctl list >/dev/null 2>&1 || { echo "the simulator did not answer"; exit 1; }

started=$(now_ms)
"$app" &
updater=$!
if ! wait_for 20 summary_says "1 of 2 units needs updating."; then
    echo "no summary of the demo set; the panel said:"; cat "$work/report/panel.txt" 2>/dev/null || true
    exit 1
fi
echo "start to first summary: $(( $(now_ms) - started )) ms" | tee "$artefacts/start-to-summary.txt"
cp "$work/report/panel.png" "$artefacts/first-summary.png"

"$sim" ctl unplug a008 >/dev/null
if ! wait_for 10 summary_says "Unit is up to date."; then
    echo "the summary did not follow the unplug; the panel said:"; cat "$work/report/panel.txt"
    exit 1
fi
cp "$work/report/panel.png" "$artefacts/after-unplug.png"

# An interrupt takes the app's normal quit path, which saves the settings.
kill -INT "$updater"
status=0
wait "$updater" || status=$?
updater=""
[ "$status" -eq 0 ] || { echo "the app quit with status $status"; exit 1; }

settings="$HOME/.config/VRXStatus/VRX Updater.settings"
[ -f "$settings" ] || { echo "no settings file written at $settings"; exit 1; }
grep -q 'windowstate' "$settings" || { echo "the settings file holds no window state"; cat "$settings"; exit 1; }
echo "end to end: passed"
