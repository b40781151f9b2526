# Sourced after EndToEndSupport.sh by the scripts that end the app at each
# moment of a run of two units, u1 then u2: what the units and the history
# say, and `reach MOMENT`, which waits until the run is at that moment.
#   erase, programming, finalise: u1 is being erased, programmed, finalised
#   between: u1 is finished and recorded, u2 not yet started
#   after:   both are updated and the window says so

history_says() { "$app" history 2>/dev/null | grep -q -- "$1"; }
units_are() { [ "$("$sim" ctl list | sed -n 's/^\(u[12]\) .* state=\([a-z]*\) .*/\1=\2/p' | tr '\n' ' ')" = "$1 " ]; }
unit_is() { "$sim" ctl list | grep -q "^$1 .* state=$2 "; }
unit_field() { "$sim" ctl list | sed -n "s/^$1 .* $2=\([^ ]*\) .*/\1/p"; }

reach() {
    case $1 in
        erase)       wait_for 10 unit_is u1 erasing ;;
        programming) wait_for 10 unit_is u1 programming ;;
        finalise)    wait_for 15 unit_is u1 finalising ;;
        # Between units as the app sees it too: u1's end is in its journal.
        between)     wait_for 15 units_are "u1=finalised u2=idle" \
                         && wait_for 5 history_says "VRX-A008-0001  .*  updated" \
                         && units_are "u1=finalised u2=idle" ;;
        after)       wait_for 20 panel_says 'deviceLabel (visible): 2 of 2 units updated.\n' ;;
        *)           fail "no moment '$1'" ;;
    esac
}
