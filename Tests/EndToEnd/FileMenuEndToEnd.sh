#!/usr/bin/env bash
# End to end: every item of the File menu in the real window, chosen with the
# pointer and the arrow keys through xdotool, with pictures of the screen.
#  1. "Open...": a damaged file picked in the dialog is named with what is
#     wrong with it; then a good file (an image for the demo set's 0xA008
#     unit carrying firmware 2.0.1 build 9), asked about first, updates the
#     one unit, which runs that firmware after a power-cycle;
#  2. "About VRX Updater" opens the About box, a window of its own over the
#     main window; its close button closes it;
#  3. "Factory Reset", chosen with the pointer, leaves UPDATE with the
#     keyboard focus and asks first: "Cancel" leaves the unit alone, "Reset"
#     erases it, and it comes back at 1.0.0 build 7;
#  4. "TB3 Upgrade" with the demo set: the summary counts one unit, the
#     question names it, and only it is written: the 0xA008 unit comes back as
#     an 0xA108 unit at 2.0.1 build 3, the 0xA116 unit is not touched;
#  5. with both units attached, "Factory Reset" and then a file work on the
#     unit chosen in the File menu, the second one, and leave the first alone;
#  6. a file that unit refuses as it finalises: the long failure and its
#     advice stand whole above UPDATE, offered again;
#  7. "History..." lists the runs in a window of its own, closed by its
#     close button.
#   FileMenuEndToEnd.sh APP SIMULATOR SCREEN_GRAB MAKE_TEST_IMAGE CLOSE_WINDOW UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/EndToEndSupport.sh"
app=$1 make_image=$4 close_window=$5
e2e_begin "$2" "$3" "$6" "$7"

# A window manager would have made the atoms of its close request before the
# app started; the holder keeps them for the whole script.
holder=""
file_menu_cleanup() {
    [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
    e2e_cleanup
}
trap file_menu_cleanup EXIT
"$close_window" --hold-atoms "$work/atoms-made" &
holder=$!
wait_for 10 test -f "$work/atoms-made" || fail "the window manager's atoms were not made"

"$make_image" "$work/damaged.mcs" 0xA008 1 0x02000109 20000 damaged
"$make_image" "$work/update.mcs" 0xA008 1 0x02000109 20000

# One unit: the file update, the reset and the upgrade each take one.
"$sim" ctl unplug a116 >/dev/null
e2e_start_app "$app"
expect 20 "deviceLabel (visible): 1 unit needs updating."

# 1. Open...
choose_from_file_menu 2
pick_file "$work/damaged.mcs" 1-file-dialog
expect 10 "deviceLabel (visible): damaged.mcs: bad checksum on line 3"
picture 2-damaged-file

choose_from_file_menu 2
pick_file "$work/update.mcs" 3-file-dialog-again
expect 10 "deviceLabel (visible): Unit will update to provided file."
picture 4-file-armed
click_update
wait_for 10 grep -q "^message: Install update.mcs on VRX-A008-0001 (now 1.0.0 (build 7))? Its firmware is erased first. update.mcs does not say which units it fits: if it is not made for VRX-A008-0001 (0xA008), the unit is left with its factory firmware.$" \
    "$dialog" || fail "UPDATE did not ask before installing the file"
picture 4b-file-question
click_in_dialog button Install
expect 30 'deviceLabel (visible): 1 of 1 unit updated.\n'
picture 5-file-updated
"$sim" ctl power-cycle a008 >/dev/null
expect 10 "deviceLabel (visible): VRX-A008-0001 is up to date."
unit_listing a008 | grep -q '"firmware":"0x02000109"' || fail "the unit does not run the file's firmware: $(unit_listing a008)"

# 2. About (no unit awaits its power-cycle: Reinstall... is disabled and passed over):
# a window of its own over the main window, closed by its title bar's close
# button (the request a window manager sends for it).
choose_from_file_menu 7
wait_for 10 grep -qx "title: About VRX Updater" "$dialog" || fail "no About box"
sleep 0.2
picture 6-about
about=$(xdotool search --onlyvisible --name "^About VRX Updater\$" 2>/dev/null | tail -n 1)
[ -n "$about" ] || fail "the About box is not a window of its own"
"$close_window" "$about" || fail "the About box could not be asked to close"
wait_for 10 test ! -f "$dialog" || fail "the About box did not close"

# 3. Factory Reset, chosen with the pointer: UPDATE has the keyboard focus
# again; asked first; Cancel leaves the unit alone, Reset resets it.
click_file_menu_item 4
expect 10 "deviceLabel (visible): Unit will be restored to factory default."
expect 10 "keyboard focus: updateAllButton"
click_update
wait_for 10 grep -q "^message: Reset VRX-A008-0001 to factory default? Its firmware is erased.$" "$dialog" \
    || fail "UPDATE did not ask before the factory reset"
picture 7-reset-question
click_in_dialog button Cancel
wait_for 10 test ! -f "$dialog" || fail "Cancel did not close the question"
"$sim" ctl list | grep -q '^a008 .* state=idle ' || fail "Cancel touched the unit: $("$sim" ctl list)"
expect 10 "deviceLabel (visible): Unit will be restored to factory default."
click_update
wait_for 10 grep -q "^button .*: Reset$" "$dialog" || fail "UPDATE did not ask again"
click_in_dialog button Reset
expect 30 'deviceLabel (visible): 1 of 1 unit reset.\n'
picture 8-reset
"$sim" ctl power-cycle a008 >/dev/null
# Beside "VRX-A008-0001 now runs 1.0.0 (build 7)." the summary names its unit.
expect 10 "deviceLabel (visible): VRX-A008-0001 needs updating."
unit_listing a008 | grep -q '"firmware":"0x01000007"' || fail "the unit is not at factory firmware: $(unit_listing a008)"

# 4. TB3 Upgrade, with the demo set's 0xA116 unit back: it runs 2.0.1 build 3
# already and is left alone.
"$sim" ctl plug a116 >/dev/null
expect 10 "deviceLabel (visible): 1 of 2 units needs updating."
choose_from_file_menu 3
expect 10 "deviceLabel (visible): 1 of 2 units can be upgraded."
click_update
wait_for 10 grep -q "^message: Upgrade VRX-A008-0001 (now 1.0.0 (build 7)) to an 0xA108 unit with firmware 2.0.1 (build 3)?$" \
    "$dialog" || fail "UPDATE did not ask before the TB3 upgrade"
picture 9-tb3-question
click_in_dialog button Upgrade
expect 10 "statusLabel (visible): Programming..."
picture 9b-tb3-programming
expect 120 'deviceLabel (visible): 1 of 2 units updated.\n'
"$sim" ctl list | grep -q '^a116 .*  state=idle  bytes=0  ' || fail "the TB3 upgrade wrote to the up-to-date unit: $("$sim" ctl list)"
"$sim" ctl power-cycle a008 >/dev/null
expect 10 'deviceLabel (visible): 2 of 2 units are up to date.\n'
listing=$(unit_listing a008)
echo "$listing" | grep -q '"deviceId":"0xA108"' && echo "$listing" | grep -q '"firmware":"0x02000103"' \
    || fail "the unit did not come back as an upgraded 0xA108 unit: $listing"
picture 10-tb3-upgraded

# 5. Two units: the one-unit modes work on the unit chosen in the File menu
# (its units follow the modes: 5 is the first, 6 the second).
choose_from_file_menu 4
expect 10 "deviceLabel (visible): VRX-A008-0001 will be restored to factory default."
expect 10 "statusLabel (visible): 2 units found: choose another in the File menu."
choose_from_file_menu 6
expect 10 "deviceLabel (visible): VRX-A116-0002 will be restored to factory default."
picture 11-second-unit-chosen
click_update
wait_for 10 grep -q "^message: Reset VRX-A116-0002 to factory default? Its firmware is erased.$" "$dialog" \
    || fail "UPDATE did not ask about the unit chosen"
click_in_dialog button Reset
expect 30 'deviceLabel (visible): 1 of 1 unit reset.\n'
"$sim" ctl list | grep -q '^a116 .*  state=erased  ' || fail "the chosen unit was not reset: $("$sim" ctl list)"
"$sim" ctl list | grep -q '^a008 .*  state=idle  ' || fail "the other unit was touched: $("$sim" ctl list)"

"$make_image" "$work/a116.mcs" 0xA116 2 0x02000109 20000
choose_from_file_menu 2
pick_file "$work/a116.mcs" 12-file-dialog-two-units
expect 10 "deviceLabel (visible): VRX-A116-0002 will update to provided file."
click_update
wait_for 10 grep -q "^message: Install a116.mcs on VRX-A116-0002 " "$dialog" || fail "UPDATE did not ask about the file"
click_in_dialog button Install
expect 30 'deviceLabel (visible): 1 of 1 unit updated.\n'
picture 13-file-on-the-second-unit
"$sim" ctl list | grep -q '^a008 .*  state=idle  ' || fail "the file went to the other unit: $("$sim" ctl list)"
"$sim" ctl power-cycle a116 >/dev/null
unit_listing a116 | grep -q '"firmware":"0x02000109"' || fail "the chosen unit does not run the file's firmware: $(unit_listing a116)"

# 6. A file the unit refuses as it finalises: the long failure and its advice
# wrap whole above UPDATE, offered again with the carried firmware.
"$make_image" "$work/tiny.hex" 0xA116 2 0x02000109 2000
"$sim" ctl set-faults a116 --finalise-fails >/dev/null
choose_from_file_menu 2
pick_file "$work/tiny.hex" 14-file-dialog-tiny
expect 10 "will update to provided file."
panel_says "deviceLabel (visible): VRX-A116-0002 will update to provided file." || choose_from_file_menu 6
expect 10 "deviceLabel (visible): VRX-A116-0002 will update to provided file."
click_update
wait_for 10 grep -q "^message: Install tiny.hex on VRX-A116-0002 " "$dialog" || fail "UPDATE did not ask about tiny.hex"
click_in_dialog button Install
expect 60 "statusLabel (visible): tiny.hex failed on VRX-A116-0002: the unit did not accept the firmware when finalizing: error ("
expect 1 "messageLabel (visible): It will start its factory firmware: press UPDATE to install 2.0.1 (build 3) on it."
expect 10 "deviceLabel (visible): 1 of 2 units needs updating."
expect 1 "updateAllButton: enabled, visible"
panel_says "statusLabel (visible): tiny.hex failed on VRX-A116-0002: " || fail "the failure went with the summary"
sleep 0.3   # the report is written as the panel changes; the screen follows a moment later
picture 15-long-failure

# 7. File > History...: the runs of this script, in a window of its own.
choose_from_file_menu 5
history_window() { xdotool search --onlyvisible --name "^History of updates\$" 2>/dev/null | tail -n 1; }
wait_for 10 eval '[ -n "$(history_window)" ]' || fail "File > History... opened no window"
sleep 0.3
picture 16-history
"$close_window" "$(history_window)" || fail "the history window could not be asked to close"
wait_for 10 eval '[ -z "$(history_window)" ]' || fail "the history window did not close"

kill -INT "$updater"
wait "$updater" || fail "the app did not quit cleanly"
updater=""
echo "file menu end to end: $(( $(now_ms) - began )) ms" | tee "$artefacts/figures.txt"
echo "file menu end to end: passed"
