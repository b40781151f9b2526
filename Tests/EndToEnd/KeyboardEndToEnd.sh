#!/usr/bin/env bash
# End to end from the keyboard alone: xdotool key events and no pointer, in
# the real window against the demo set, with pictures of the screen.
#  1. the window keeps its size when something outside resizes it;
#  2. the activated window has UPDATE focused, with its ring; Tab keeps it;
#  3. F10 opens the File menu, Down and Return choose About, Escape closes
#     the About box; Alt+F opens the menu and Escape closes it; Ctrl+O opens
#     the file dialog and Escape closes it;
#  4. Space starts the update; Ctrl+Q asks, Escape keeps updating; SIGTERM
#     asks again, Escape keeps updating;
#  5. the unit is unplugged, the run ends, and SIGTERM quits the idle app
#     cleanly with its settings saved;
#  6. the app wrote nothing on standard output the whole time.
#   KeyboardEndToEnd.sh APP SIMULATOR SCREEN_GRAB UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/EndToEndSupport.sh"
app=$1
e2e_begin "$2" "$3" "$4" "$5"

e2e_start_app "$app"
expect 20 "deviceLabel (visible): 1 of 2 units needs updating."

# 1. An outside resize (no window manager here: the X server obeys xdotool).
geometry() { xdotool getwindowgeometry --shell "$(app_window)" | sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | tr '\n' ' '; }
size=$(geometry)
for outside in "600 340" "300 150"; do
    xdotool windowsize "$(app_window)" $outside
    sleep 0.3
    wait_for 5 eval '[ "$(geometry)" = "$size" ]' || fail "resized to $outside, the window is $(geometry), not $size"
done

# 2. Activated, the window hands the focus to UPDATE.
xdotool windowfocus --sync "$(app_window)"
expect 10 "keyboard focus: updateAllButton"
picture 1-update-focused
xdotool key Tab
sleep 0.3
expect 1 "keyboard focus: updateAllButton"

# 3. The File menu, the About box and the file dialog.
xdotool key F10
wait_for 5 menu_is_open || fail "F10 did not open the File menu"
picture 2-menu-from-f10
xdotool key --delay 100 Down Down Down Down Return
wait_for 10 grep -q "^button .*: close$" "$dialog" || fail "Down and Return on the menu did not open the About box"
picture 3-about
xdotool key Escape
wait_for 10 test ! -f "$dialog" || fail "Escape did not close the About box"

xdotool windowfocus --sync "$(app_window)"
xdotool key alt+f
wait_for 5 menu_is_open || fail "Alt+F did not open the File menu"
xdotool key Escape
wait_for 5 eval '! menu_is_open' || fail "Escape did not close the File menu"

xdotool windowfocus --sync "$(app_window)"
xdotool key ctrl+o
wait_for 10 grep -q "^title: Select an image for update..." "$dialog" || fail "Ctrl+O did not open the file dialog"
picture 4-file-dialog
xdotool key Escape
wait_for 10 test ! -f "$dialog" || fail "Escape did not close the file dialog"

# 4. Space presses UPDATE; quitting during the run asks.
xdotool windowfocus --sync "$(app_window)"
expect 10 "keyboard focus: updateAllButton"
xdotool key space
expect 5 "statusLabel (visible): Initializing..."
expect 10 "statusLabel (visible): Programming..."
picture 5-programming

xdotool key ctrl+q
wait_for 10 grep -qx "title: Update under way" "$dialog" || fail "Ctrl+Q during programming did not ask"
picture 6-quit-question
xdotool key Escape
wait_for 10 test ! -f "$dialog" || fail "Escape did not answer the question"

kill -TERM "$updater"
wait_for 10 grep -qx "title: Update under way" "$dialog" || fail "SIGTERM during programming did not ask"
kill -0 "$updater" 2>/dev/null || fail "the app ended on SIGTERM during programming"
xdotool key Escape
wait_for 10 test ! -f "$dialog" || fail "Escape did not answer the question"
sleep 0.5
panel_says "statusLabel (visible): Programming..." || fail "the update did not go on"

# 5. The run ends; SIGTERM then quits at once, with the settings saved.
"$sim" ctl unplug a008 >/dev/null
expect 10 "statusLabel (visible): Error updating, try again."
expect 1 "progressSlider (hidden)"
kill -TERM "$updater"
wait_for 10 eval '! kill -0 "$updater" 2>/dev/null' || fail "SIGTERM did not end the idle app"
status=0
wait "$updater" || status=$?
updater=""
[ "$status" -eq 0 ] || fail "the app ended on SIGTERM with status $status"
grep -q 'windowstate' "$HOME/.config/VRXStatus/VRX Updater.settings" 2>/dev/null || fail "no settings saved"

# 6. Quiet.
[ ! -s "$app_stdout" ] || fail "the app wrote on standard output: $(head -c 300 "$app_stdout")"
echo "keyboard end to end: $(( $(now_ms) - began )) ms" | tee "$artefacts/figures.txt"
echo "keyboard end to end: passed"
