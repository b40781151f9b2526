#!/usr/bin/env bash
# The Ansible module of contrib/ansible as a fleet runs it, on localhost over
# the local connection, through the example playbook, against two simulated
# units that need updating: check mode (of each mode, and with a file) plans
# and writes nothing; the first run updates the unit it names and reports
# changed; a second run finds it awaiting its power-cycle and changes nothing;
# a unit whose erase fails fails the task with VRXUpdater's words; and
# ansible-doc reads its documentation. Everything
# the runs make (the daemon, Ansible's own files, the history) stays in one
# temporary folder, removed at the end however the test ends.
#   AnsibleModuleTest.sh APP SIMULATOR MAKE_TEST_IMAGE ANSIBLE_PLAYBOOK PLAYBOOK UNIT_FILE
set -uo pipefail
app=$1 sim=$2 make_image=$3 ansible_playbook=$4 playbook=$5 units=$6
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
daemon=""
cleanup() {
    [ -z "$daemon" ] || kill "$daemon" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM   # so that the clean-up runs when the test is stopped
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

mkdir -p "$work/home" "$work/ansible/tmp"
export HOME=$work/home XDG_STATE_HOME=$work/state VRX_UNIT_SOCKET=$work/units.sock
# Ansible's configuration, temporary files and interpreter of our own: nothing
# read from /etc/ansible or left in ~/.ansible.
: >"$work/ansible.cfg"
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp \
       ANSIBLE_REMOTE_TEMP=$work/ansible/tmp ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 \
       ANSIBLE_STDOUT_CALLBACK=minimal ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0

"$sim" serve --units "$units" --quiet &
daemon=$!
for _ in $(seq 500); do "$sim" ctl list >/dev/null 2>&1 && break; sleep 0.01; done
"$sim" ctl list >/dev/null 2>&1 || { echo "the simulator did not answer"; exit 1; }
"$make_image" "$work/a008.hex" 0xA008 1 0x02000104 3000 || exit 1

# play NAME STATUS ANSIBLE_PLAYBOOK_OPTION...: runs the example playbook,
# which must exit with STATUS; its report in $work/NAME.out.
play() {
    local name=$1 status=$2; shift 2
    "$ansible_playbook" -c local -i localhost, "$playbook" -e "vrx_updater=$app" "$@" \
        >"$work/$name.out" 2>"$work/$name.err"
    local got=$?
    [ "$got" = "$status" ] || fail "$name: ansible-playbook exited $got, not $status: $(cat "$work/$name.err")"
}
# expect NAME PATTERN: the module's result in the report matches the pattern.
expect() {
    local said
    said=$("$here/task_result.py" "$work/$1.out" 2>&1)
    [[ "$said" == $2 ]] || fail "$1: the task said '$said', not '$2'"
}
# units_are STATES: each unit's state, and whether it received any data
# (KEY=STATE/0 or /1), as the simulator tells them.
units_are() {
    local states
    states=$("$sim" ctl list --json | /usr/bin/python3 -c \
        'import json, sys; print(" ".join("%s=%s/%d" % (u["key"], u["state"], u["bytesReceived"] > 0) for u in json.load(sys.stdin)))')
    [ "$states" = "$1" ] || fail "after $2 the units are '$states', not '$1'"
}

# Its documentation reads, as ansible-doc shows it.
"$(dirname "$ansible_playbook")/ansible-doc" -M "$(dirname "$playbook")/library" vrx_units >"$work/doc.out" 2>&1 \
    || fail "ansible-doc cannot read the module's documentation: $(cat "$work/doc.out")"

# Check mode plans each mode and writes nothing.
a=VRX-A008-0001 b=VRX-A008-0002
play check 0 --check
expect check "CHANGED changed=True units=$a:would update,$b:would update facts=$a:update,$b:update msg="
play check-file 0 --check -e vrx_unit=$b -e "vrx_file=$work/a008.hex"
expect check-file "CHANGED changed=True units=$b:would update facts=* msg="
grep -q '"imageInstalled": "a008.hex"' "$work/check-file.out" || fail "check-file: the plan does not name the file"
play check-reset 0 --check -e vrx_mode=factory-reset -e vrx_unit=$a
expect check-reset "CHANGED changed=True units=$a:would reset facts=* msg="
units_are "a=idle/0 b=idle/0" "check mode"

# The first run updates the unit it names, and only that one.
play first 0 -e vrx_unit=$a
expect first "CHANGED changed=True units=$a:updated facts=$a:awaiting power-cycle,$b:update msg="
grep -q "Power-cycle it to run the new firmware" "$work/first.out" || fail "first: the playbook does not ask for a power-cycle"
units_are "a=finalised/1 b=idle/0" "the first run"

# A second run leaves the unit that awaits its power-cycle alone.
play second 0 -e vrx_unit=$a
expect second "SUCCESS changed=False units=$a:awaiting power-cycle facts=* msg="
grep -q "Power-cycle it to run the new firmware" "$work/second.out" || fail "second: the playbook no longer asks for the power-cycle"

# A command the module cannot carry out names the module's option, not VRXUpdater's.
play no-unit 2 -e vrx_mode=factory-reset
expect no-unit "FAILED! changed=False units= facts=* msg=factory-reset: name the unit to reset with unit: UID (see VRXUpdater list)"
units_are "a=finalised/1 b=idle/0" "the second run"

# A unit whose erase fails fails the task with VRXUpdater's words for it.
"$sim" ctl set-faults b --erase-error 0x00400000 >/dev/null || fail "ctl set-faults b"
play failing 2
expect failing "FAILED! changed=True units=$a:awaiting power-cycle,$b:failed facts=* msg=$b failed: the erase failed (status 00400000)."
units_are "a=finalised/1 b=erase-failed/0" "the failing run"

[ ! -e "$HOME/.ansible" ] || fail "Ansible left files in the home folder"
[ "$failures" = 0 ]
