#!/usr/bin/env bash
# End to end: quitting the real window while four units with old firmware,
# VRX-A008-0001 to VRX-A008-0004 (u1 to u4), are programmed side by side
# (--side-by-side: every unit of the run at once), in four of the ways a
# person or the system ends a program: the window manager's close request
# (sent by close-window, since Xvfb has no window manager), Ctrl+Q in the
# focused window and SIGTERM each ask "Update under way" in the words for a
# unit at work (they name no unit); "Quit anyway" names the four at work
# ("Quitting once VRX-A008-0001, VRX-A008-0002, VRX-A008-0003 and
# VRX-A008-0004 are done."), the app waits for all four and quits with
# status 0. A SIGKILL asks nothing: no unit stays held, the app started
# again says the updates of VRX-A008-0001 and 3 other units were
# interrupted, the history has
# all four interrupted, and UPDATE brings the four to the whole image side
# by side. Either way no unit is left half written: each holds the whole
# image of the carried firmware, and the history has each one updated,
# awaiting its power-cycle. Each row starts from fresh units and a fresh app.
#   QuitSideBySideEndToEnd.sh APP SIMULATOR SCREEN_GRAB CLOSE_WINDOW UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/EndToEndSupport.sh"
source "$(dirname "$0")/TwoUnitMoments.sh"
source "$(dirname "$0")/QuitSupport.sh"
app=$1 close_window=$4 unit_file=$5
e2e_begin "$2" "$3" "$5" "$6"

rows=(close ctrl-q sigterm sigkill)
units=(u1 u2 u3 u4)
at_work="VRX-A008-0001, VRX-A008-0002, VRX-A008-0003 and VRX-A008-0004"

hold_close_atoms "$close_window"
all_units_are() {
    local unit
    for unit in "${units[@]}"; do unit_is "$unit" "$1" || return 1; done
}
device_line_matches() { grep -qE "^deviceLabel \(visible\): $1" "$report" 2>/dev/null; }
row_fail() { fail "row $row ($way): $*; the units: $("$sim" ctl list)"; }

# After a SIGKILL, which asks nothing: the app started again names the four
# interrupted updates, in the history too, and UPDATE brings all four to the
# whole image side by side.
restart_after_kill() {
    wait_for 5 app_gone || row_fail "the app outlived SIGKILL"
    wait "$updater" || true
    updater=""
    ! "$sim" ctl list | grep -q "held-by" || row_fail "a unit is still held by the killed app"
    picture "$name-killed"
    rm -f "$report" "$dialog"
    e2e_start_app "$app" --side-by-side
    expect 20 "deviceLabel (visible): The updates of VRX-A008-0001 and 3 other units were interrupted on "
    panel_says " Update them now." || row_fail "the interrupted updates are not offered in words"
    picture "$name-restarted"
    local unit
    for unit in "${units[@]}"; do
        history_says "VRX-A008-000${unit#u}  .*  interrupted" \
            || row_fail "the history does not name the interrupted update of $unit: $("$app" history)"
    done
    click_update
    wait_for 20 device_line_matches "Programming 4 units\.\.\.$" || row_fail "the restarted run did not update side by side"
    expect 60 'deviceLabel (visible): 4 of 4 units updated.\n'
    ask_to_quit close
    wait_for 10 app_gone || row_fail "the app did not quit after the run"
    wait "$updater" || true
    updater=""
}

# The question, "Quit anyway", and the app waiting for the four at work.
quit_anyway_lets_all_finish() {
    wait_for 5 test -f "$dialog" || row_fail "quitting did not ask"
    grep -qx "title: Update under way" "$dialog" || row_fail "not the quit question: $(cat "$dialog")"
    # The words for units at work (not those for a run between two units).
    grep -q "^message: A VRX unit is being updated. " "$dialog" || row_fail "not the words for units at work: $(cat "$dialog")"
    app_gone && row_fail "the app quit while asking"
    picture "$name-question"
    click_in_dialog button "Quit anyway"
    wait_for 5 panel_says "statusLabel (visible): Quitting once $at_work are done." \
        || row_fail "no \"Quitting once $at_work are done.\""
    app_gone && row_fail "the app did not wait for the units at work"
    picture "$name-quitting-once"
    wait_for 30 app_gone || row_fail "the app did not quit within 30 s"
    status=0
    wait "$updater" || status=$?
    updater=""
    [ "$status" -eq 0 ] || row_fail "the app quit with status $status"
}

row=0
for way in "${rows[@]}"; do
    row=$(( row + 1 ))
    name="$row-$way"
    row_began=$(now_ms)
    fresh_units
    rm -f "$report" "$dialog"
    export XDG_STATE_HOME=$work/state-$row
    xdotool mousemove 0 0
    e2e_start_app "$app" --side-by-side
    expect 20 "deviceLabel (visible): 4 of 4 units need updating."
    click_update
    wait_for 15 all_units_are programming || row_fail "the four units were never seen programmed at once"
    ask_to_quit "$way"
    if [ "$way" = sigkill ]; then restart_after_kill; else quit_anyway_lets_all_finish; fi

    # Each unit whole: finalised with the carried firmware, all four alike.
    whole=$(unit_field u1 crc)
    for unit in "${units[@]}"; do
        [ "$(unit_field "$unit" state)" = finalised ] && [ "$(unit_field "$unit" crc)" = "$whole" ] \
            && [ "$(unit_field "$unit" after-power-cycle)" = 0x02000103 ] \
            || row_fail "$unit is not whole"
        history_says "VRX-A008-000${unit#u}  .*  updated  awaiting power-cycle" \
            || row_fail "$unit is not in the history as awaiting its power-cycle: $("$app" history)"
    done
    echo "row $row ($way): passed in $(( $(now_ms) - row_began )) ms"
done

echo "quit side by side end to end: $(( $(now_ms) - began )) ms" | tee "$artefacts/figures.txt"
echo "quit side by side end to end: passed"
