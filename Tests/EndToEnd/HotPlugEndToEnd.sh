#!/usr/bin/env bash
# End to end: units plugged and pulled while the real window updates one.
#  1. The demo set with a008 pulled and an old 0xA016 unit "x" plugged in:
#     UPDATE, and while x is programmed a008 comes back. x is updated once,
#     a008 is left for the next run, and the count is of the units the run set
#     out with: "1 of 2 units updated."; a008 is offered as the run ends.
#  2. x power-cycled, a008 updated (its history no longer kept), and pulled
#     while it is programmed: the failure stays on the screen when the
#     summary of the units left follows, and UPDATE, offered again with the
#     keyboard focus, sits below the summary, the quiet line, the failure and
#     its advice.
#   HotPlugEndToEnd.sh APP SIMULATOR SCREEN_GRAB UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/EndToEndSupport.sh"
app=$1
e2e_begin "$2" "$3" "$4" "$5"
: > "$artefacts/figures.txt"
# The history of updates inside the work folder, where step 2 spoils it.
export XDG_STATE_HOME=$HOME/.local/state

"$sim" ctl plug x --device-id 0xA016 --revision 1 --firmware 0x02000102 --not-ready-ms 20 >/dev/null
"$sim" ctl unplug a008 >/dev/null
e2e_start_app "$app"
expect 20 "deviceLabel (visible): 1 of 2 units needs updating."
picture 1-x-needs-updating

# 1. a008 comes back while x is programmed.
click_update
expect 10 "statusLabel (visible): Programming..."
wait_for 30 progress_at_least 0.1 || fail "the bar did not move"
echo "window resident memory while programming: $(sed -n 's/^VmRSS: *//p' "/proc/$updater/status")" >> "$artefacts/figures.txt"
"$sim" ctl plug a008 >/dev/null
picture 2-a008-plugged-during-the-run
# The run's end offers a008 at once: the summary counts it, the run's count
# moves to the status line, and the request to power-cycle x stays.
expect 90 "deviceLabel (visible): 1 of 3 units needs updating."
expect 1 "statusLabel (visible): 1 of 2 units updated."
expect 1 "messageLabel (visible): Power-cycle x to start its new firmware."
expect 1 "updateAllButton: enabled, visible"
picture 3-x-updated-once-a008-offered
unit_line() { "$sim" ctl list | grep "^$1 "; }
unit_line x | grep -q " state=finalised " || fail "x is not finalised: $(unit_line x)"
unit_line a008 | grep -q " bytes=0 " || fail "a008 was written: $(unit_line a008)"
! unit_line a116 | grep -q "held-by" || fail "a116 is still held: $(unit_line a116)"

# 2. a008 pulled while it is programmed, with a history that cannot be kept
# (its file has become a folder): the quiet line says so beside the failure,
# its advice and the summary, with UPDATE offered below all four.
"$sim" ctl power-cycle x >/dev/null
expect 10 "deviceLabel (visible): 1 of 3 units needs updating."
history="$XDG_STATE_HOME/VRX Updater/history.jsonl"
[ -f "$history" ] || fail "no history of the first run at $history"
rm "$history"
mkdir "$history"
click_update
expect 10 "statusLabel (visible): Programming..."
wait_for 30 progress_at_least 0.1 || fail "the bar did not move"
"$sim" ctl unplug a008 >/dev/null
expect 10 'deviceLabel (visible): 2 of 2 units are up to date.\n'
expect 5 "statusLabel (visible): VRX-A008-0001: the unit went away while it was written."
panel_says "messageLabel (visible): It will start its factory firmware: plug it back in, then press UPDATE." \
    || fail "the failure does not say what to do"
panel_says "busyAnimation (hidden)" || fail "the spinner still turns after the failure"
picture 4-failure-stays-in-view

"$sim" ctl plug a008 >/dev/null
expect 10 "deviceLabel (visible): 1 of 3 units needs updating."
panel_says "statusLabel (visible): VRX-A008-0001: the unit went away while it was written." || fail "the failure went with the summary"
panel_says "messageLabel (visible): Press UPDATE to update it again." \
    || fail "the advice to plug the unit back in stayed once it was back"
panel_says "updateAllButton: enabled, visible" || fail "UPDATE is not offered again"
xdotool windowfocus --sync "$(app_window)"
expect 10 "keyboard focus: updateAllButton"
picture 5-update-offered-again-beside-four-lines
echo "hot-plug end to end: $(( $(now_ms) - began )) ms" | tee -a "$artefacts/figures.txt"
echo "hot-plug end to end: passed"
