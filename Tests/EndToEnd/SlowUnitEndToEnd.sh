#!/usr/bin/env bash
# End to end: a unit whose every reply comes 250 ms late (a scan of it takes
# three seconds, a block half a second) never holds up the real window,
# which is driven with the pointer and the keyboard through xdotool.
#  1. the window comes up at once with "Looking for VRX units..."; while the
#     unit is still being scanned the File menu opens on the first click;
#  2. the summary follows; UPDATE; while the unit is programmed the File menu
#     opens on the first click again, and Ctrl+Q brings the quit question at
#     once; "Quit anyway" lets the unit at work finish (the status line
#     says so), then quits. The unit's replies are made prompt once the
#     answer is given, so that the rest of its programming takes seconds, not
#     minutes; it must end finalised, not half written.
#   SlowUnitEndToEnd.sh APP SIMULATOR SCREEN_GRAB UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/EndToEndSupport.sh"
app=$1
e2e_begin "$2" "$3" "$4" "$5"

# One click on the window's File menu: it must open within a second, as it
# does on an idle window (a window held up by a unit would open it late or
# lose the click).
menu_opens_on_first_click() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$(app_window)")"
    xdotool mousemove --sync $(( X + 20 )) $(( Y + 10 )) click 1
    wait_for 1 menu_is_open || fail "the File menu did not open on the first click ($1)"
    picture "$2"
    xdotool key Escape
    wait_for 5 eval '! menu_is_open' || fail "Escape did not close the File menu"
    xdotool mousemove 0 0
}

# 1. At once, before the unit has answered.
e2e_start_app "$app"
panel_says "deviceLabel (visible): Looking for VRX units..." || fail "the window did not come up before the scan ended"
picture 1-looking-for-units
menu_opens_on_first_click "while the unit is scanned" 2-menu-while-scanning
panel_says "deviceLabel (visible): Looking for VRX units..." || fail "the scan ended before the menu was tried"

# 2. The summary, then the menu and the quit question while the unit is programmed.
expect 30 "deviceLabel (visible): 1 unit needs updating."
picture 3-summary
click_update
expect 60 "statusLabel (visible): Programming..."
menu_opens_on_first_click "while the unit is programmed" 4-menu-while-programming
xdotool windowfocus --sync "$(app_window)"
xdotool key ctrl+q
wait_for 1 test -f "$dialog" || fail "Ctrl+Q during programming did not ask at once"
grep -qx "title: Update under way" "$dialog" || fail "not the quit question: $(cat "$dialog")"
picture 5-quit-question
click_in_dialog button "Quit anyway"
expect 10 "statusLabel (visible): Quitting once VRX-A008-0009 is done."
picture 6-quitting-once-done
"$sim" ctl clear-faults slow >/dev/null || fail "the unit's faults could not be cleared"
wait_for 120 eval '! kill -0 "$updater" 2>/dev/null' || fail "the app did not quit once the unit was done"
status=0
wait "$updater" || status=$?
updater=""
[ "$status" -eq 0 ] || fail "the app quit with status $status"
"$sim" ctl list | grep -q "^slow .* state=finalised " || fail "the unit was left unfinished: $("$sim" ctl list)"
echo "slow unit end to end: $(( $(now_ms) - began )) ms" | tee "$artefacts/figures.txt"
echo "slow unit end to end: passed"
