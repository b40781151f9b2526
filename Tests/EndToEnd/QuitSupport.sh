# Sourced after EndToEndSupport.sh by the scripts that quit the app in each
# row of a table: fresh units for each row (the simulator started anew from
# $unit_file), whether the app has ended, and the atoms of a window
# manager's close request, which one would have made before the app started
# (a holder keeps them for the whole script).
#   hold_close_atoms CLOSE_WINDOW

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

fresh_units() {
    if [ -n "$simulator" ]; then
        kill "$simulator" 2>/dev/null || true
        wait "$simulator" || true
        simulator=""
    fi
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
