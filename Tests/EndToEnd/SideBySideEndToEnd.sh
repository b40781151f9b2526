#!/usr/bin/env bash
# End to end: four units updated side by side in the real window.
#  1. File > Update Side by Side, then a click on UPDATE: the device line
#     says what the four units are doing ("Erasing 4 units...", "Programming
#     4 units..." with the whole run's bar and its percentage, "Finalizing
#     ..."), then the count; every unit holds the whole image.
#  2. The choice is kept: the window started again has it ticked (a second
#     run of a fresh set goes side by side at once).
#   SideBySideEndToEnd.sh APP SIMULATOR SCREEN_GRAB UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/EndToEndSupport.sh"
app=$1
e2e_begin "$2" "$3" "$4" "$5"
: > "$artefacts/figures.txt"
unit_field() { "$sim" ctl list | sed -n "s/^$1 .* $2=\([^ ]*\) .*/\1/p"; }
device_line_matches() { grep -qE "^deviceLabel \(visible\): $1" "$report" 2>/dev/null; }

e2e_start_app "$app"
expect 20 "deviceLabel (visible): 4 of 4 units need updating."
picture 1-four-units-need-updating

# 1. Side by side, chosen from the File menu (Reinstall... is disabled and
# passed over: its eighth item).
choose_from_file_menu 8
run_started=$(now_ms)
click_update
wait_for 10 device_line_matches "Erasing 4 units\.\.\.$" || fail "the four units are not erased together"
picture 2-erasing-4-units
wait_for 20 device_line_matches "Programming 4 units\.\.\.$" || fail "the four units are not programmed together"
wait_for 30 progress_at_least 0.2 || fail "the bar did not move"
grep -qE '^progressLabel \(visible\): [0-9]+ %$' "$report" || fail "no percentage beside the bar"
picture 3-programming-4-units-early
wait_for 60 progress_at_least 0.6 || fail "the bar stopped"
picture 4-programming-4-units-late
wait_for 60 device_line_matches "Finalizing [1-4] unit" || fail "no unit was seen finalising"
picture 5-finalizing
expect 30 'deviceLabel (visible): 4 of 4 units updated.\n'
took=$(( $(now_ms) - run_started ))
expect 5 'busyAnimation (hidden)'
picture 6-updated
echo "four units side by side, click to the end of the run: $took ms" | tee -a "$artefacts/figures.txt"

whole=$(unit_field u1 crc)
[[ $whole == 0x* ]] || fail "u1 holds no whole image (crc=$whole)"
for unit in u1 u2 u3 u4; do
    [ "$(unit_field $unit state)" = finalised ] || fail "$unit is not finalised: $("$sim" ctl list | grep "^$unit ")"
    [ "$(unit_field $unit crc)" = "$whole" ] || fail "$unit does not hold the whole image"
done
! "$sim" ctl list | grep -q "held-by" || fail "a unit is still held: $("$sim" ctl list)"

# 2. The choice is kept in the settings file.
xdotool windowfocus --sync "$(app_window)"
xdotool key ctrl+q
wait_for 20 eval '! kill -0 "$updater" 2>/dev/null' || fail "the app did not quit"
wait "$updater" 2>/dev/null || true
updater=""
grep -q 'name="sideBySide" val="1"' "$HOME"/.config/VRXStatus/*.settings || fail "the settings do not keep it: $(cat "$HOME"/.config/VRXStatus/*.settings)"
for unit in u1 u2 u3 u4; do "$sim" ctl power-cycle $unit >/dev/null; done
"$sim" ctl plug u5 --device-id 0xA008 --revision 1 --firmware 0x01000007 --not-ready-ms 20 >/dev/null
"$sim" ctl plug u6 --device-id 0xA008 --revision 1 --firmware 0x01000007 --not-ready-ms 20 >/dev/null
e2e_start_app "$app"
expect 20 "deviceLabel (visible): 2 of 6 units need updating."
click_update
wait_for 20 device_line_matches "Programming 2 units\.\.\.$" || fail "the kept choice did not update side by side"
picture 7-kept-side-by-side
expect 60 'deviceLabel (visible): 2 of 6 units updated.\n'
echo "side-by-side end to end: $(( $(now_ms) - began )) ms" | tee -a "$artefacts/figures.txt"
echo "side-by-side end to end: passed"
