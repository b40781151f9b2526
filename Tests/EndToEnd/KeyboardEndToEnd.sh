#!/usr/bin/env bash
# End to end from the keyboard alone: xdotool key events and no pointer, in
# the real window against the demo set, with pictures of the screen. (The
# window's fixed size is a window test's: without a window manager the X
# server now and then keeps an outside size the app is never told of.)
#  1. the activated window has UPDATE focused, with its ring; Tab keeps it;
#  2. F10 opens the File menu, Down and Return choose About, Escape closes
#     the About box; Alt+F opens the menu and Escape closes it; Ctrl+O opens
#     the file dialog and Escape closes it;
#  3. Space starts the update; Ctrl+Q asks, Escape keeps updating; SIGTERM
#     asks again, Escape keeps updating;
#  4. the unit is unplugged, the run ends, and SIGTERM quits the idle app
#     cleanly with its settings saved;
#  5. the app wrote nothing on standard output the whole time.
#   KeyboardEndToEnd.sh APP SIMULATOR SCREEN_GRAB UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/EndToEndSupport.sh"
app=$1
e2e_begin "$2" "$3" "$4" "$5"

e2e_start_app "$app"
expect 20 "deviceLabel (visible): 1 of 2 units needs updating."
# The pointer is kept out of the way: where it rests over an open menu it
# would pick the item under it.
xdotool mousemove 0 0

# 1. Activated, the window hands the focus to UPDATE.
xdotool windowfocus --sync "$(app_window)"
expect 10 "keyboard focus: updateAllButton"
picture 1-update-focused
xdotool key Tab
sleep 0.3
expect 1 "keyboard focus: updateAllButton"

# 2. The File menu, the About box and the file dialog.
# A key sent while the window is still taking the focus (a window that was
# just closed gave it back) may go nowhere: the key is pressed again then.
press_to_open_menu() {
    local attempt
    for attempt in 1 2 3; do
        xdotool windowfocus --sync "$(app_window)"
        sleep 0.2
        xdotool key "$1"
        ! wait_for 3 menu_is_open || return 0
    done
    return 1
}
press_to_open_menu F10 || fail "F10 did not open the File menu"
picture 2-menu-from-f10
xdotool key --delay 100 Down Down Down Down Down Down Down Return
wait_for 10 grep -qx "title: About VRX Updater" "$dialog" || fail "Down and Return on the menu did not open the About box"
picture 3-about
# The About box takes the focus as it opens; a key sent before it has it is
# pressed again.
closed=no
for attempt in 1 2 3; do
    sleep 0.2
    xdotool key Escape
    if wait_for 3 test ! -f "$dialog"; then closed=yes; break; fi
done
[ "$closed" = yes ] || fail "Escape did not close the About box"

press_to_open_menu alt+f || fail "Alt+F did not open the File menu"
xdotool key Escape
wait_for 5 eval '! menu_is_open' || fail "Escape did not close the File menu"

xdotool windowfocus --sync "$(app_window)"
xdotool key ctrl+o
wait_for 10 grep -q "^title: Select an image for update..." "$dialog" || fail "Ctrl+O did not open the file dialog"
picture 4-file-dialog
# The report names the dialog as it opens; the keys go to it once its window
# is on the screen and has the focus (a window manager would give it that).
wait_for 10 eval 'chooser=$(xdotool search --onlyvisible --name "^Select an image for update" 2>/dev/null | tail -n 1); [ -n "$chooser" ]' \
    || fail "the file dialog's window is not on the screen"
closed=no
for attempt in 1 2 3; do
    xdotool windowfocus --sync "$chooser" 2>/dev/null || true
    sleep 0.2
    xdotool key Escape
    if wait_for 3 test ! -f "$dialog"; then closed=yes; break; fi
done
[ "$closed" = yes ] || fail "Escape did not close the file dialog"

# 3. Space presses UPDATE; quitting during the run asks.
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

# 4. The run ends; SIGTERM then quits at once, with the settings saved.
"$sim" ctl unplug a008 >/dev/null
expect 10 "statusLabel (visible): VRX-A008-0001: the unit went away while it was written."
expect 1 "progressSlider (hidden)"
kill -TERM "$updater"
wait_for 10 eval '! kill -0 "$updater" 2>/dev/null' || fail "SIGTERM did not end the idle app"
status=0
wait "$updater" || status=$?
updater=""
[ "$status" -eq 0 ] || fail "the app ended on SIGTERM with status $status"
grep -q 'windowstate' "$HOME/.config/VRXStatus/VRX Updater.settings" 2>/dev/null || fail "no settings saved"

# 5. Quiet.
[ ! -s "$app_stdout" ] || fail "the app wrote on standard output: $(head -c 300 "$app_stdout")"
echo "keyboard end to end: $(( $(now_ms) - began )) ms" | tee "$artefacts/figures.txt"
echo "keyboard end to end: passed"
