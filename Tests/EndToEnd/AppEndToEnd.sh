#!/usr/bin/env bash
# End to end: the built app in a real window against the unit simulator, used
# as a person uses it: the pointer and the keyboard through xdotool, and
# pictures of the screen at each stage.
#  1. the first summary of the demo set;
#  2. a click near the top edge of UPDATE: "Initializing...", "Programming..."
#     with the bar moving and its percentage beside it, "Finalizing...", the count and the power-cycle
#     request, in a few seconds; a power-cycle, and the summary says both
#     units are up to date;
#  3. a unit with old firmware plugged in and updated; Ctrl+Q while it is
#     programmed asks first, Escape keeps updating, an interrupt asks again,
#     and a click on "Quit anyway" quits and saves the settings.
# The app's own report (VRX_UPDATER_PANEL_REPORT) tells what the panel shows
# and where its button and any dialog buttons are on the screen.
#   AppEndToEnd.sh APP SIMULATOR SCREEN_GRAB UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/EndToEndSupport.sh"
app=$1
e2e_begin "$2" "$3" "$4" "$5"

# 1. The first summary.
started=$(now_ms)
e2e_start_app "$app"
expect 20 "deviceLabel (visible): 1 of 2 units needs updating."
echo "start to first summary: $(( $(now_ms) - started )) ms" | tee "$artefacts/figures.txt"
picture 1-first-summary

# 2. One unit updated, through a real click.
click_update
expect 5 "statusLabel (visible): Initializing..."
picture 2-initializing
run_started=$(now_ms)
expect 10 "statusLabel (visible): Programming..."
wait_for 30 progress_at_least 0.2 || fail "the bar did not move"
grep -qE '^progressLabel \(visible\): [0-9]+ %$' "$report" || fail "no percentage beside the bar"
picture 3-programming-early
wait_for 60 progress_at_least 0.6 || fail "the bar stopped"
picture 4-programming-late
expect 60 "statusLabel (visible): Finalizing..."
picture 5-finalizing
expect 10 'deviceLabel (visible): 1 of 2 units updated.\n'
expect 1 "messageLabel (visible): Power-cycle VRX-A008-0001 to start its new firmware."
echo "one unit, click to the end of the run: $(( $(now_ms) - run_started )) ms" | tee -a "$artefacts/figures.txt"
picture 6-updated

"$sim" ctl power-cycle a008 >/dev/null
expect 10 'deviceLabel (visible): 2 of 2 units are up to date.\n'
picture 7-after-power-cycle

# 3. Quitting during an update asks first.
# Its flash is slow (40 ms after each block) so that the keys fall inside its programming.
"$sim" ctl plug old --device-id 0xA016 --revision 1 --firmware 0x02000102 --not-ready-ms 40 >/dev/null
expect 10 "deviceLabel (visible): 1 of 3 units needs updating."
click_update
expect 10 "statusLabel (visible): Programming..."

xdotool windowfocus --sync "$(app_window)"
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
click_in_dialog button "Quit anyway"
status=0
wait "$updater" || status=$?
updater=""
[ "$status" -eq 0 ] || fail "the app quit with status $status"

settings="$HOME/.config/VRXStatus/VRX Updater.settings"
[ -f "$settings" ] || fail "no settings file written at $settings"
grep -q 'windowstate' "$settings" || fail "the settings file holds no window state"
echo "end to end: $(( $(now_ms) - began )) ms" | tee -a "$artefacts/figures.txt"
echo "end to end: passed"
