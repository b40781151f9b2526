#!/usr/bin/env bash
# End to end: the window's display goes away under it, on an X server of
# the script's own that it kills (SIGKILL, as a crash or a dropped remote
# session leaves it), at each moment of a run over two units with old
# firmware, u1 (VRX-A008-0001) then u2 (VRX-A008-0002):
#   erase, programming, finalise   u1 is at that stage
#   between                        u1 finalised, u2 not started (u2 answers
#                                  800 ms late, which holds the run there)
# and once with the session's SIGTERM to the app at the moment its display
# goes (the quit question then cannot be shown).
# The unit worker needs no display: u1 is finished (the whole image, the CRC
# of a completed run), u2 is left untouched, the history holds u1 awaiting
# its power-cycle and nothing of u2, and the app then ends with status 1 and
# one line on standard error that names u1, what it holds now and what to
# do, and u2 as not started.
#
# Then the end of a session, 20 times: SIGTERM to the idle window, the unit
# service and the X server at one moment. The app ends on its own, never by
# a signal (it used to die of SIGSEGV, its worker in a scan of the vanishing
# service while exit() destroyed what the scan used).
#   DisplayLostEndToEnd.sh APP SIMULATOR SCREEN_GRAB UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/EndToEndSupport.sh"
source "$(dirname "$0")/TwoUnitMoments.sh"
source "$(dirname "$0")/QuitSupport.sh"
app=$1 unit_file=$4
e2e_begin "$2" "$3" "$4" "$5"

xserver=""
lost_cleanup() {
    [ -z "$xserver" ] || kill -9 "$xserver" 2>/dev/null || true
    e2e_cleanup
}
trap lost_cleanup EXIT

# An X server of our own on a free display; DISPLAY points at it.
start_x() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xserver=$!
    wait_for 10 test -s "$work/display" || fail "the X server did not start"
    export DISPLAY=":$(head -n 1 "$work/display")"
}
# The app's exit status once it has ended (128 + N for a signal), in $status.
collect_app() {
    status=0
    wait "$updater" || status=$?
    updater=""
}
start_app() {
    app_stderr=$work/app-stderr.txt
    "$app" >/dev/null 2>"$app_stderr" &
    updater=$!
    wait_for 30 panel_placed || fail "the app's window did not come up"
}

update_took_the_click() { ! panel_says "updateAllButton: enabled" || ! unit_is u1 idle; }

rows=(
    # moment|the line on standard error, after "VRXUpdater: the connection to the display was lost"
    "after|; no update was under way."
    "erase| while VRX-A008-0001 was being updated: it was finished first and now holds 2.0.1 (build 3). Power-cycle VRX-A008-0001 to start its new firmware. VRX-A008-0002 was not started."
    "programming| while VRX-A008-0001 was being updated: it was finished first and now holds 2.0.1 (build 3). Power-cycle VRX-A008-0001 to start its new firmware. VRX-A008-0002 was not started."
    "programming+sigterm| while VRX-A008-0001 was being updated: it was finished first and now holds 2.0.1 (build 3). Power-cycle VRX-A008-0001 to start its new firmware. VRX-A008-0002 was not started."
    "finalise| while VRX-A008-0001 was being updated: it was finished first and now holds 2.0.1 (build 3). Power-cycle VRX-A008-0001 to start its new firmware. VRX-A008-0002 was not started."
    "between| between two units of an update; no unit was being written. Power-cycle VRX-A008-0001 to start its new firmware. VRX-A008-0002 was not started."
)

whole_crc=""
row=0
for line in "${rows[@]}"; do
    moment=${line%%|*}
    way=lost
    if [ "${moment#*+}" != "$moment" ]; then way=${moment#*+} moment=${moment%%+*}; fi
    words="VRXUpdater: the connection to the display was lost${line#*|}"
    row=$(( row + 1 ))
    row_fail() { fail "row $row ($moment): $*; the units: $("$sim" ctl list)"; }
    for attempt in 1 2 3; do
        fresh_units
        start_x
        rm -f "$report" "$dialog"
        export XDG_STATE_HOME=$work/state-$row-$attempt
        start_app
        expect 20 "deviceLabel (visible): 2 of 2 units need updating."
        [ "$moment" != between ] || "$sim" ctl set-faults u2 --slow-replies 800 >/dev/null
        click_update
        if reach "$moment"; then
            break
        fi
        [ "$attempt" -lt 3 ] || row_fail "the run did not reach the moment in three attempts"
        echo "row $row ($moment): the run passed the moment before it was seen; again" >&2
        kill -9 "$updater" "$xserver" 2>/dev/null || true
        wait "$updater" "$xserver" 2>/dev/null || true
        updater="" xserver=""
    done
    [ "$moment" != after ] || picture "$row-$moment"
    [ "$way" != sigterm ] || kill -TERM "$updater"
    kill -9 "$xserver"
    wait "$xserver" 2>/dev/null || true
    xserver=""
    wait_for 30 app_gone || row_fail "the app did not end within 30 s of losing its display"
    collect_app
    [ "$status" -eq 1 ] || row_fail "the app ended with status $status: $(cat "$app_stderr")"
    grep -qxF -- "$words" "$app_stderr" || row_fail "standard error does not say \"$words\": $(cat "$app_stderr")"
    [ "$moment" != between ] || "$sim" ctl clear-faults u2 >/dev/null

    [ -n "$whole_crc" ] || whole_crc=$(unit_field u1 crc)
    [ "$(unit_field u1 state)" = finalised ] && [ "$(unit_field u1 crc)" = "$whole_crc" ] || row_fail "u1 is not whole"
    history_says "VRX-A008-0001  .*  updated  awaiting power-cycle" || row_fail "u1 is not in the history: $("$app" history)"
    if [ "$moment" = after ]; then
        [ "$(unit_field u2 state)" = finalised ] || row_fail "u2 is not whole after a whole run"
    else
        [ "$(unit_field u2 state)" = idle ] && [ "$(unit_field u2 bytes)" = 0 ] || row_fail "u2 was touched"
        history_says "VRX-A008-0002  .* -> " && row_fail "the untouched u2 is in the history: $("$app" history)"
        history_says "interrupted" && row_fail "the history holds an interrupted update: $("$app" history)"
    fi
    echo "row $row ($moment, $way): passed"
done

# The end of a session: the window, its unit service and its display get
# SIGTERM at one moment.
for round in $(seq 20); do
    fresh_units
    start_x
    rm -f "$report" "$dialog"
    start_app
    expect 20 "deviceLabel (visible): 2 of 2 units need updating."
    kill -TERM "$updater" "$simulator" "$xserver"
    wait "$simulator" 2>/dev/null || true
    simulator=""
    wait_for 30 app_gone || fail "round $round: the app did not end within 30 s of the session's end"
    collect_app
    wait "$xserver" 2>/dev/null || true
    xserver=""
    [ "$status" -lt 128 ] || fail "round $round: the app died of signal $(( status - 128 )): $(cat "$app_stderr")"
    if grep -q "Sanitizer\|runtime error" "$app_stderr"; then fail "round $round: $(cat "$app_stderr")"; fi
done
echo "session's end: 20 rounds without a crash"
echo "display lost end to end: $(( $(now_ms) - began )) ms" | tee "$artefacts/figures.txt"
echo "display lost end to end: passed"
