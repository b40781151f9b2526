# Shared by the end-to-end scripts (sourced): a work folder with its own HOME,
# unit socket and panel report; the simulator and the app as background
# processes; polling helpers; the pointer and keys through xdotool; pictures
# of the screen through screen-grab into the artefact folder.
#   e2e_begin SIMULATOR SCREEN_GRAB UNIT_FILE ARTEFACT_FOLDER
#   e2e_start_app APP [OPTION...] sets $updater; the app's standard output goes to $app_stdout

[ -n "${DISPLAY:-}" ] || { echo "needs a display (run under xvfb-run)"; exit 1; }
command -v xdotool >/dev/null || { echo "needs xdotool (scripts/setup installs it)"; exit 1; }

now_ms() { date +%s%3N; }

e2e_begin() {
    sim=$1 grab=$2 units=$3 artefacts=$4
    work=$(mktemp -d)
    mkdir -p "$artefacts" "$work/home" "$work/report"
    rm -f "$artefacts"/*.png
    export HOME=$work/home
    export VRX_UNIT_SOCKET=$work/units.sock
    export VRX_UPDATER_PANEL_REPORT=$work/report
    report=$work/report/panel.txt
    dialog=$work/report/dialog.txt
    simulator="" updater=""
    trap e2e_cleanup EXIT
    trap 'exit 1' INT TERM   # so that the clean-up runs when the test is stopped
    began=$(now_ms)

    "$sim" serve --units "$units" --quiet &
    simulator=$!
    wait_for 10 "$sim" ctl list >/dev/null 2>&1 || { echo "the simulator did not answer"; exit 1; }
}

e2e_cleanup() {
    [ -z "$updater" ] || kill -9 "$updater" 2>/dev/null || true
    [ -z "$simulator" ] || kill "$simulator" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}

# The report's first summary comes before the panel has its window; the app is
# ready for the pointer once the report gives the button's place on the screen.
# (Until then it gives the button's place in the panel: 150 136, or 150 162
# below words that stay in view.) Its first pixels follow a little later; a
# picture taken before them would be black.
panel_placed() { [ -f "$report" ] && ! grep -qE "^updateAllButton on screen: 150 (136|162) " "$report"; }
window_drawn() { "$grab" --drawn "$work/first-pixels.png" "$(app_window)" 2>/dev/null; }
e2e_start_app() {
    app_stdout=$work/app-stdout.txt
    "$@" >"$app_stdout" &
    updater=$!
    wait_for 30 panel_placed || fail "the app's window did not come up"
    wait_for 10 window_drawn || fail "the app's window was not drawn"
}

# The app's main window as it is now: JUCE may replace a window's X window
# while it sets it up, so it is looked up each time, the newest match last.
app_window() {
    local found
    wait_for 10 eval 'found=$(xdotool search --onlyvisible --name "^VRX Updater\$" 2>/dev/null | tail -n 1); [ -n "$found" ]' \
        || fail "no main window on the screen"
    echo "$found"
}

# Polls (every 20 ms, up to the given seconds) until the command succeeds.
wait_for() {
    local seconds=$1; shift
    local deadline=$(( $(now_ms) + seconds * 1000 ))
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.02
    done
}

panel_says() { grep -qF -- "$1" "$report" 2>/dev/null; }
fail() {
    echo "FAILED: $*"
    echo "the panel said:"; cat "$report" 2>/dev/null || true
    [ ! -f "$dialog" ] || { echo "a dialog said:"; cat "$dialog"; }
    "$grab" "$artefacts/failure.png" 2>/dev/null || true
    exit 1
}
expect() { local seconds=$1 text=$2; wait_for "$seconds" panel_says "$text" || fail "no \"$text\" within $seconds s"; }
picture() { "$grab" "$artefacts/$1.png" || fail "no screen picture"; }
progress() { sed -n 's/^progressSlider (visible): //p' "$report" 2>/dev/null; }
progress_at_least() { local p; p=$(progress); [ -n "$p" ] && awk -v p="$p" -v m="$1" 'BEGIN { exit !(p >= m) }'; }
unit_listing() { "$sim" ctl list --json | tr -d ' \r\n' | grep -o "{\"key\":\"$1\"[^{}]*"; }

# Types a path into File > Open...'s name field and opens it; $2 names the
# picture of the dialog.
pick_file() {
    wait_for 10 grep -q "^title: Select an image for update..." "$dialog" || fail "no file dialog"
    picture "$2"
    click_in_dialog field ".*"
    xdotool key ctrl+a
    xdotool type --delay 5 "$1"
    xdotool key Return
    sleep 0.3
    xdotool key Return
    wait_for 10 test ! -f "$dialog" || fail "the file dialog did not close"
}

# Clicks the middle of UPDATE, two pixels below its top edge, where the lines
# above it lie over it, once: a click the window does not take is a fault.
# Once taken, UPDATE is hidden or disabled for the run, or a question is open.
update_took_the_click() { ! panel_says "updateAllButton: enabled" || [ -f "$dialog" ]; }
click_update() {
    local x y w h
    read -r x y w h < <(sed -n 's/^updateAllButton on screen: //p' "$report")
    [ -n "${h:-}" ] || fail "the report gives no place for UPDATE"
    xdotool mousemove --sync $(( x + w / 2 )) $(( y + 2 )) click 1
    wait_for 10 update_took_the_click || fail "UPDATE did not take the click"
}

# Clicks a dialog's button or text field by its name or text, at the centre
# the report gives for it.
click_in_dialog() {
    local kind=$1 name=$2 x y
    local attempt
    for attempt in 1 2 3; do
        read -r x y < <(sed -n "s/^$kind \([0-9-]*\) \([0-9-]*\): $name\$/\1 \2/p" "$dialog" | head -n 1)
        if [ -z "${y:-}" ]; then
            [ "$attempt" -gt 1 ] || fail "the dialog has no $kind \"$name\""
            return 0
        fi
        xdotool mousemove --sync "$x" "$y" click 1
        # A button that a slow dialog, still laying itself out, has not
        # taken is clicked again where it stands now; once taken the dialog
        # is gone or shows other words.
        [ "$kind" = button ] || return 0
        ! wait_for 5 dialog_button_gone "$kind" "$name" "$x" "$y" || return 0
        kill -0 "$updater" 2>/dev/null || return 0
    done
}
dialog_button_gone() { ! grep -qx -- "$1 $3 $4: $2" "$dialog" 2>/dev/null; }

# Opens the window's File menu with a click, once the menu's own window is on
# the screen.
menu_is_open() { xdotool search --onlyvisible --name '^menu$' >/dev/null 2>&1; }
open_file_menu() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    local attempt
    for attempt in 1 2 3; do
        eval "$(xdotool getwindowgeometry --shell "$(app_window)")"
        xdotool mousemove --sync $(( X + 20 )) $(( Y + 10 )) click 1
        ! wait_for 3 menu_is_open || break
    done
    menu_is_open || fail "the File menu did not open"
    sleep 0.2
}

# Opens the File menu and picks its Nth item with the arrow keys (1: Standard
# Update, 2: Open..., 3: TB3 Upgrade, 4: Factory Reset, then Reinstall...
# while a unit awaits its power-cycle (the arrow keys pass over it while it
# is disabled), History..., Save Support Report..., About, Update Side by
# Side and Quit; in the file and factory-reset modes with several units
# attached the units come after Factory Reset).
choose_from_file_menu() {
    open_file_menu
    xdotool key --delay 100 $(for _ in $(seq "$1"); do printf 'Down '; done) Return
    wait_for 10 eval '! menu_is_open' || fail "the File menu did not close"
}

# Opens the File menu with a click and clicks its Nth item with the pointer,
# as a person does (one of the first four, above the menu's first separator:
# JUCE's menu draws its items 22 pixels tall below a 2-pixel edge).
click_file_menu_item() {
    local X Y WIDTH HEIGHT SCREEN WINDOW menu
    open_file_menu
    menu=$(xdotool search --onlyvisible --name '^menu$' | tail -n 1)
    eval "$(xdotool getwindowgeometry --shell "$menu")"
    xdotool mousemove --sync $(( X + 40 )) $(( Y + 2 + 22 * ($1 - 1) + 11 ))
    sleep 0.2
    xdotool click 1
    wait_for 10 eval '! menu_is_open' || fail "the File menu did not close"
}
