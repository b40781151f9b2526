# Sourced after EndToEndSupport.sh by the scripts that end the app in each
# row of a table: fresh units for each row (the simulator started anew from
# $unit_file), whether the app has ended, the ways of asking it to quit, and
# the atoms of a window manager's close request, which one would have made
# before the app started (a holder keeps them for the whole script).
#   hold_close_atoms CLOSE_WINDOW
#   ask_to_quit close|ctrl-q|sigint|sigterm|sighup|sigkill
#       (with $close_window set, and row_fail defined by the script)

holder=""
quit_cleanup() {
    [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
    e2e_cleanup
}
hold_close_atoms() {
    trap quit_cleanup EXIT
    "$1" --hold-atoms "$work/atoms-made" &
    holder=$!
    wait_for 10 test -f "$work/atoms-made" || fail "the window manager's atoms were not made"
}

stop_simulator() {
    [ -z "$simulator" ] || { kill "$simulator" 2>/dev/null || true; wait "$simulator" 2>/dev/null || true; }
    simulator=""
}
fresh_units() {
    stop_simulator
    "$sim" serve --units "$unit_file" --quiet &
    simulator=$!
    wait_for 10 "$sim" ctl list >/dev/null 2>&1 || fail "the simulator did not answer"
}

# The app has ended once its process is gone or left for this shell to collect.
app_gone() {
    local state
    state=$(cut -d ' ' -f 3 "/proc/$updater/stat" 2>/dev/null) || return 0
    [ "$state" = Z ]
}

# A click on UPDATE counts as taken as soon as u1 leaves idle, whatever the
# report says by then.
update_took_the_click() { ! panel_says "updateAllButton: enabled" || [ -f "$dialog" ] || ! unit_is u1 idle; }

ask_to_quit() {
    case $1 in
        close)   "$close_window" "$(app_window)" || row_fail "the window could not be asked to close" ;;
        ctrl-q)  xdotool windowfocus --sync "$(app_window)"
                 xdotool key ctrl+q ;;
        sigint)  kill -INT "$updater" ;;
        sigterm) kill -TERM "$updater" ;;
        sighup)  kill -HUP "$updater" ;;
        sigkill) kill -KILL "$updater" ;;
        *)       fail "no way to quit called '$1'" ;;
    esac
}
