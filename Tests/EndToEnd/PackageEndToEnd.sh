#!/usr/bin/env bash
# End to end: firmware packages in the real window, through File > Open...
# with the pointer and keys (xdotool) and pictures of the screen:
#  1. a package for the demo set's 0xA008 unit is asked about with its
#     version, signer and notes, installed, and after the power-cycle the
#     unit is said to run the package's version;
#  2. a package for 0xA116 units is refused on the 0xA008 unit with its
#     words, and the unit is not touched.
#   PackageEndToEnd.sh APP SIMULATOR SCREEN_GRAB VRX_PACKAGE DEVELOPMENT_KEY UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/EndToEndSupport.sh"
app=$1 package_tool=$4 key=$5
e2e_begin "$2" "$3" "$6" "$7"

"$sim" make-image "$work/a008.hex" --device-id 0xA008 --revision-class 1 --version 2.0.2.1 --bytes 20000
"$package_tool" create --image "$work/a008.hex" --fits 0xA008:0-1 --version 2.0.2.1 \
    --notes $'Faster erase.\nFixes the fan curve.' --secret-key "$key" --output "$work/a008.vrxfw" >/dev/null
"$sim" make-image "$work/a116.hex" --device-id 0xA116 --revision-class 2 --version 2.0.2.1 --bytes 20000
"$package_tool" create --image "$work/a116.hex" --fits 0xA116 --version 2.0.2.1 \
    --secret-key "$key" --output "$work/a116.vrxfw" >/dev/null

"$sim" ctl unplug a116 >/dev/null
e2e_start_app "$app"
expect 20 "deviceLabel (visible): 1 unit needs updating."

# 1. A package that fits.
choose_from_file_menu 2
pick_file "$work/a008.vrxfw" 1-file-dialog
expect 10 "deviceLabel (visible): Unit will update to provided file."
picture 2-package-armed
click_update
wait_for 10 grep -qF "message: Install VRX firmware 2.0.2 (build 1) from a008.vrxfw on VRX-A008-0001 (now 1.0.0 (build 7))? Signed by key 404A443F810D7700. Its firmware is erased first." \
    "$dialog" || fail "UPDATE did not ask about the package: $(cat "$dialog" 2>/dev/null)"
grep -qF "Faster erase." "$dialog" || fail "the question does not give the notes: $(cat "$dialog")"
picture 3-package-question
click_in_dialog button Install
expect 30 'deviceLabel (visible): 1 of 1 unit updated.\n'
picture 4-package-installed
"$sim" ctl power-cycle a008 >/dev/null
expect 10 "VRX-A008-0001 now runs 2.0.2 (build 1) from a008.vrxfw."
picture 5-package-verified

# 2. A package for another unit: refused before anything is erased.
choose_from_file_menu 2
pick_file "$work/a116.vrxfw" 6-file-dialog-again
expect 10 "deviceLabel (visible): Unit will update to provided file."
before=$("$sim" ctl list | grep '^a008 ')
click_update
expect 10 "a116.vrxfw fits 0xA116 units; VRX-A008-0001 is an 0xA008 unit."
picture 7-package-refused
after=$("$sim" ctl list | grep '^a008 ')
[ "$after" = "$before" ] || fail "the unit was touched: before $before, after $after"
unit_listing a008 | grep -q '"firmware":"0x02000201"' || fail "the unit lost its firmware: $(unit_listing a008)"

kill -INT "$updater"
wait "$updater" || fail "the app did not quit cleanly"
updater=""
echo "package end to end: passed"
