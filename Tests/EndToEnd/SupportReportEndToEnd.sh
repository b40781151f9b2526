#!/usr/bin/env bash
# End to end: File > Save Support Report... in the real window, chosen with
# the pointer and the arrow keys through xdotool, with pictures of the screen.
#  1. the demo set's old unit is updated with UPDATE and power-cycled, so the
#     journal holds a run;
#  2. the menu item opens the save dialog, which offers "VRX Updater report
#     YYYY-MM-DD.json"; a path typed into its name field and Save save it;
#  3. the file is one document the report's schema accepts, with both units
#     and the run's record, and without the home folder anywhere in it.
#   SupportReportEndToEnd.sh APP SIMULATOR SCREEN_GRAB SCHEMA_CHECK SCHEMA_FOLDER UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/EndToEndSupport.sh"
app=$1 schema_check=$4 schema_folder=$5
e2e_begin "$2" "$3" "$6" "$7"

# 1. A run for the journal.
e2e_start_app "$app"
expect 20 "deviceLabel (visible): 1 of 2 units needs updating."
click_update
expect 60 'deviceLabel (visible): 1 of 2 units updated.\n'
"$sim" ctl power-cycle a008 >/dev/null
expect 10 'deviceLabel (visible): 2 of 2 units are up to date.\n'
picture 1-updated

# 2. The sixth item offered (Reinstall... is disabled and passed over).
choose_from_file_menu 6
wait_for 10 grep -q "^title: Save Support Report$" "$dialog" || fail "no save dialog"
grep -qE "^field .*: VRX Updater report [0-9]{4}-[0-9]{2}-[0-9]{2}\.json$" "$dialog" \
    || fail "the dialog does not offer the report's name: $(cat "$dialog")"
picture 2-save-dialog
saved="$work/saved/VRX report.json"
mkdir -p "$work/saved"
click_in_dialog field ".*"
xdotool key ctrl+a
xdotool type --delay 5 "$saved"
# Return takes the dialog to the typed folder, leaving the name; Save saves.
xdotool key Return
sleep 0.3
click_in_dialog button Save
wait_for 10 test ! -f "$dialog" || fail "the save dialog did not close"
wait_for 30 test -s "$saved" || fail "no report was written"
picture 3-saved

# 3. What it holds.
"$schema_check" "$schema_folder" report.schema.json <"$saved" >"$work/schema-check.txt" 2>&1 \
    || fail "the schema refuses the report: $(cat "$work/schema-check.txt")"
! grep -qF "$HOME" "$saved" || fail "the report names the home folder: $(grep -F "$HOME" "$saved")"
python3 - "$saved" <<'PYTHON' || fail "the report lacks the units or the run: $(cat "$saved")"
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
assert sorted(u["uid"] for u in report["units"]) == ["VRX-A008-0001", "VRX-A116-0002"], report["units"]
run = [e for e in report["history"]["entries"] if e["uid"] == "VRX-A008-0001"]
assert run and run[-1]["outcome"] == "updated" and run[-1]["source"] == "window", run
assert report["history"]["file"].startswith("~/"), report["history"]["file"]
PYTHON

kill -INT "$updater"
wait "$updater" || fail "the app did not quit cleanly"
updater=""
echo "support report end to end: passed"
