#!/usr/bin/env bash
# End to end: quitting the real window at each moment of a run over two units
# with old firmware, u1 (VRX-A008-0001) then u2 (VRX-A008-0002), in each way a
# person or the system asks a program to quit: the window manager's close
# request (WM_DELETE_WINDOW, sent by close-window, since Xvfb has no window
# manager), Ctrl+Q in the focused window, and SIGINT, SIGTERM and SIGHUP.
# During a run every request asks "Update under way" and from then on no
# further unit is erased; "Quit anyway" lets a unit at work finish ("Quitting
# once VRX-... is done.") and then quits with status 0, or quits at once when
# no unit is at work. After the run the app quits at once, asking nothing.
# Whatever the moment, no unit is left half written: afterwards u1 holds the
# whole image (finalised, with the CRC of a completed run), and u2 is either
# untouched (idle, no bytes) or whole too, when the run was let go on to it.
# The history of updates holds every unit that was written, awaiting its
# power-cycle, and nothing of an untouched u2.
#
# A SIGKILL asks nothing and leaves what it leaves: the app is started again
# ("restart"), names an interrupted u1 first ("The update of VRX-A008-0001
# was interrupted on ... Update it now.") or says that a finished u1 awaits
# its power-cycle, and UPDATE then brings both units to the whole image.
#
# Each row starts from fresh units and a fresh app:
#   moment       where the run is when quitting is asked:
#                  erase, programming, finalise   u1 is at that stage
#                  between   u1 finalised, u2 not started yet (u2 answers
#                            800 ms late from before the press of UPDATE
#                            on, which holds the run there long enough)
#                  after     the run has ended
#   way          close, ctrl-q, sigint, sigterm, sighup or sigkill
#   answer       -       none is asked for (after the run)
#                quit    "Quit anyway" at once
#                late    "Quit anyway" only once u1 is finalised, when the
#                        run would long have started u2 had it not been held
#                keep    "Keep updating": the run goes on to u2; asked again
#                        the same way while u2 is programmed, "Quit anyway"
#                restart nothing is asked (a kill): the app is started again
#   quitting     the unit named in "Quitting once ... is done." after the
#                answer, or - where no unit is at work by then, or where a
#                short finalise may or may not have ended by then
#   u2           untouched or whole, afterwards
# The first row, after a complete run, gives the CRC of a whole unit.
#   QuitEndToEnd.sh APP SIMULATOR SCREEN_GRAB CLOSE_WINDOW UNIT_FILE ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/EndToEndSupport.sh"
source "$(dirname "$0")/TwoUnitMoments.sh"
source "$(dirname "$0")/QuitSupport.sh"
app=$1 close_window=$4 unit_file=$5
e2e_begin "$2" "$3" "$5" "$6"

rows=(
    # moment     way      answer  quitting       u2
    "after       close    -       -              whole"
    "after       sighup   -       -              whole"
    "erase       sigterm  quit    VRX-A008-0001  untouched"
    "erase       close    quit    VRX-A008-0001  untouched"
    "programming ctrl-q   quit    VRX-A008-0001  untouched"
    "programming sigint   quit    VRX-A008-0001  untouched"
    "finalise    sighup   late    -              untouched"
    "finalise    close    quit    -              untouched"
    "between     sigint   keep    VRX-A008-0002  whole"
    "between     close    quit    -              untouched"
    "between     sigterm  quit    -              untouched"
    "between     ctrl-q   quit    -              untouched"
    "programming sigkill  restart -              whole"
    "between     sigkill  restart -              whole"
)

hold_close_atoms "$close_window"

row_fail() { fail "row $row ($moment, $way, $answer): $*; the units: $("$sim" ctl list)"; }

expect_question() {
    wait_for 5 test -f "$dialog" || row_fail "quitting did not ask ($1)"
    grep -qx "title: Update under way" "$dialog" || row_fail "not the quit question: $(cat "$dialog")"
    app_gone && row_fail "the app quit while asking"
    true
}

# Waits for the app to end on its own and checks that it ended well.
expect_exit() {
    wait_for "$1" app_gone || row_fail "the app did not quit within $1 s"
    local status=0
    wait "$updater" || status=$?
    updater=""
    [ "$status" -eq 0 ] || row_fail "the app quit with status $status"
}

answer_quit_anyway() {
    local quitting=$1 name=$2
    click_in_dialog button "Quit anyway"
    if [ "$quitting" = - ]; then
        expect_exit 5
    else
        wait_for 5 panel_says "statusLabel (visible): Quitting once $quitting is done." \
            || row_fail "no \"Quitting once $quitting is done.\""
        app_gone && row_fail "the app did not wait for $quitting"
        picture "$name-quitting-once"
        expect_exit 20
    fi
}

whole_crc=""
expect_whole() {
    [ "$(unit_field "$1" state)" = finalised ] && [ "$(unit_field "$1" crc)" = "$whole_crc" ] \
        || row_fail "$1 is not whole (a whole unit's CRC is $whole_crc)"
}
expect_untouched() {
    [ "$(unit_field "$1" state)" = idle ] && [ "$(unit_field "$1" bytes)" = 0 ] || row_fail "$1 was touched"
}

row=0
for line in "${rows[@]}"; do
    read -r moment way answer quitting u2 <<<"$line"
    row=$(( row + 1 ))
    name="$row-$moment-$way"
    row_began=$(now_ms)

    # A moment lasts a second or so of the units' time; a machine busy
    # elsewhere may let the run pass it before the script sees it. That says
    # nothing of the app: the row starts again from fresh units, twice at
    # most. Every other check fails the row at once.
    for attempt in 1 2 3; do
        fresh_units
        rm -f "$report" "$dialog"
        # A history of its own for each row (and attempt).
        export XDG_STATE_HOME=$work/state-$row-$attempt
        # The pointer may still rest on UPDATE from the row before, and a click
        # there with --sync waits for a move that never comes.
        xdotool mousemove 0 0
        e2e_start_app "$app"
        expect 20 "deviceLabel (visible): 2 of 2 units need updating."
        if [ "$moment" = between ]; then
            "$sim" ctl set-faults u2 --slow-replies 800 >/dev/null || row_fail "u2 could not be slowed"
        fi
        click_update
        if reach "$moment"; then
            break
        fi
        [ "$attempt" -lt 3 ] || row_fail "the run did not reach the moment in three attempts"
        echo "row $row ($moment, $way, $answer): the run passed the moment before it was seen; again" >&2
        kill -9 "$updater" 2>/dev/null || true
        wait "$updater" 2>/dev/null || true
        updater=""
    done
    ask_to_quit "$way"

    case $answer in
        -)
            wait_for 5 app_gone || row_fail "the app did not quit at once after the run"
            [ ! -f "$dialog" ] || row_fail "the app asked after the run"
            expect_exit 1
            [ -n "$whole_crc" ] || whole_crc=$(unit_field u1 crc)
            ;;
        quit)
            expect_question "$way"
            [ "$moment" != between ] || "$sim" ctl clear-faults u2 >/dev/null
            [ "$quitting" != - ] || picture "$name-question"
            answer_quit_anyway "$quitting" "$name"
            ;;
        late)
            expect_question "$way"
            wait_for 10 unit_is u1 finalised || row_fail "u1 did not finish while the question was open"
            # Nothing shows a unit that does not start: a run goes on to its
            # next unit within some 50 ms, so a second is ample.
            sleep 1
            unit_is u2 idle || row_fail "u2 was started while the question was open"
            [ -f "$dialog" ] || row_fail "the question went away by itself"
            picture "$name-question"
            answer_quit_anyway "$quitting" "$name"
            ;;
        keep)
            expect_question "$way"
            "$sim" ctl clear-faults u2 >/dev/null
            picture "$name-question"
            click_in_dialog button "Keep updating"
            wait_for 5 test ! -f "$dialog" || row_fail "\"Keep updating\" did not close the question"
            wait_for 10 eval '! unit_is u2 idle' || row_fail "the run did not go on to u2"
            app_gone && row_fail "the app quit on \"Keep updating\""
            wait_for 10 unit_is u2 programming || row_fail "u2 was not programmed"
            ask_to_quit "$way"
            expect_question "$way, again"
            picture "$name-question-again"
            answer_quit_anyway "$quitting" "$name"
            ;;
        restart)
            wait_for 5 app_gone || row_fail "the app outlived SIGKILL"
            wait "$updater" || true
            updater=""
            "$sim" ctl clear-faults u2 >/dev/null
            rm -f "$report" "$dialog"
            e2e_start_app "$app"
            if [ "$moment" = between ]; then
                expect 20 "deviceLabel (visible): 1 of 2 units needs updating."
                expect 5 "statusLabel (visible): VRX-A008-0001 is awaiting its power-cycle."
                done_words="1 of 2 units updated."
            else
                expect 20 "deviceLabel (visible): The update of VRX-A008-0001 was interrupted on "
                done_words="2 of 2 units updated."
            fi
            picture "$name-restarted"
            history_says "VRX-A008-0001  .*  interrupted" || [ "$moment" = between ] \
                || row_fail "the history does not name the interrupted update: $("$app" history)"
            click_update
            wait_for 30 panel_says "deviceLabel (visible): $done_words" || row_fail "no \"$done_words\""
            ask_to_quit close
            expect_exit 5
            ;;
    esac

    # The history holds every unit written, never the untouched one.
    history_says "VRX-A008-0001  .*  updated  awaiting power-cycle" \
        || row_fail "u1 is not in the history as awaiting its power-cycle: $("$app" history)"
    if [ "$u2" = whole ]; then
        history_says "VRX-A008-0002  .*  updated  awaiting power-cycle" \
            || row_fail "u2 is not in the history as awaiting its power-cycle: $("$app" history)"
    else
        history_says "VRX-A008-0002  .* -> " && row_fail "the untouched u2 is in the history: $("$app" history)"
    fi

    [ -n "$whole_crc" ] || row_fail "no CRC of a whole unit: the table begins after a complete run"
    expect_whole u1
    if [ "$u2" = whole ]; then expect_whole u2; else expect_untouched u2; fi
    echo "row $row ($moment, $way, $answer): passed in $(( $(now_ms) - row_began )) ms"
done

echo "quit end to end: $(( $(now_ms) - began )) ms" | tee "$artefacts/figures.txt"
echo "quit end to end: passed"
