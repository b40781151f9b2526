#!/usr/bin/python
# -*- coding: utf-8 -*-
# Runs VRXUpdater's command line on a managed machine: its units as facts,
# and an update of them, planned only (--dry-run) in check mode.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: vrx_units
short_description: Updates the firmware of a machine's VRX units with VRXUpdater
description:
  - Runs C(VRXUpdater) on the managed machine, with C(--json), and reports what
    its document says.
  - Gathers the machine's units as the fact C(vrx_units) (C(VRXUpdater list --json)),
    as they stand after the task.
  - Updates them (C(VRXUpdater update --json), or C(tb3-upgrade), or
    C(factory-reset)). In check mode the run is only planned (C(--dry-run));
    nothing is written, and C(changed) says whether a real run would write a unit.
  - A unit that was updated runs its new firmware once power-cycled; until then
    VRXUpdater leaves it alone, so running the task again changes nothing.
options:
  program:
    description:
      - The VRXUpdater program, a path or a name looked up in the PATH.
    type: path
    default: VRXUpdater
  mode:
    description:
      - C(standard) brings every unit that needs it to the firmware the program
        carries (with C(file), one unit from an Intel HEX file).
      - C(tb3-upgrade) gives 0xA0xx units the 0xA1xx firmware.
      - C(factory-reset) restores one unit, named with C(unit), to factory default.
    type: str
    choices: [standard, tb3-upgrade, factory-reset]
    default: standard
  unit:
    description:
      - Only the unit with this device UID (C(--unit)); see the fact C(vrx_units).
    type: str
  file:
    description:
      - A firmware package (C(*.vrxfw)) or an Intel HEX file on the managed
        machine to program (C(--file)), in the C(standard) mode. A package is
        installed only on a unit it fits, signed by a key VRXUpdater trusts.
        With several units attached, C(unit) must name one.
    type: path
  allow_older:
    description:
      - Installs a package older than what the unit runs (C(--allow-older)).
    type: bool
    default: false
  reinstall:
    description:
      - Writes a unit again although it awaits its power-cycle (C(--reinstall)).
    type: bool
    default: false
  jobs:
    description:
      - How many units are updated at once (C(--jobs)), in the C(standard) and
        C(tb3-upgrade) modes; 1 updates them one after another.
    type: int
    default: 1
  list_only:
    description:
      - Only gathers the units as facts; no unit is written.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
notes:
  - The task fails with VRXUpdater's own words when its exit status is not 0
    (done) or 2 (nothing needed doing); they are the C(error) of a command that
    could not run, else the units that were not updated and why.
  - C(changed) is true only when a unit was written (updated, reset, or failed
    part-way, its firmware erased).
author:
  - VRX Updater developers
"""

EXAMPLES = r"""
- name: Bring every VRX unit to the firmware VRXUpdater carries
  vrx_units:
    program: /opt/vrx/VRXUpdater
  register: vrx

- name: Say which machines need a power-cycle
  ansible.builtin.debug:
    msg: "{{ vrx.summary }} Power-cycle {{ inventory_hostname }}."
  when: vrx.power_cycle_needed

- name: Program one unit from a file
  vrx_units:
    unit: VRX-A008-0001
    file: /srv/firmware/a008.hex

- name: Only list the units
  vrx_units:
    list_only: true

- name: Restore one unit to factory default
  vrx_units:
    mode: factory-reset
    unit: VRX-A116-0002
"""

RETURN = r"""
summary:
  description: The run's last words ("1 of 2 units updated.", "1 of 2 units would be updated." in check mode), or the list's summary.
  returned: always
  type: str
problem:
  description: The units that were not updated and why, a sentence each; empty when there are none.
  returned: when a run was made
  type: str
power_cycle_needed:
  description:
    - True when a unit of the machine awaits its power-cycle to run its new firmware, whether this
      run or an earlier one wrote it (also in check mode and with list_only).
  returned: always
  type: bool
units:
  description:
    - The units of the run, as VRXUpdater's C(units[]) gives them (C(uid), C(versionBefore),
      C(imageInstalled), C(outcome), C(error)...); in check mode, the plan
      (C(outcome) "would update", "up to date"...).
  returned: when a run was made
  type: list
  elements: dict
exit_status:
  description: VRXUpdater's exit status (0 done, 1 a unit failed, 2 nothing needed doing, 3 no units, 4 a unit in use, 64 a command line that cannot be carried out).
  returned: always
  type: int
ansible_facts:
  description: Facts about the machine's units.
  returned: always
  type: complex
  contains:
    vrx_units:
      description: Every unit and what it needs, as C(VRXUpdater list --json) gives them (C(uid), C(deviceId), C(firmware), C(needs)...).
      type: list
      elements: dict
"""

import json

from ansible.module_utils.basic import AnsibleModule

COMMANDS = {"standard": "update", "tb3-upgrade": "tb3-upgrade", "factory-reset": "factory-reset"}
# Outcomes that wrote a unit; "failed" is an update that stopped part-way.
WRITTEN = ("updated", "reset", "failed")
WOULD_WRITE = ("would update", "would reset")


def run_json(module, arguments):
    """VRXUpdater's exit status, its document (None when it printed none) and its standard error."""
    rc, out, err = module.run_command(arguments, check_rc=False)
    try:
        document = json.loads(out)
    except ValueError:
        document = None
    return rc, document if isinstance(document, dict) else None, err


def document_of(module, arguments):
    """The exit status and the document; the task fails when there is no document."""
    rc, document, err = run_json(module, arguments)
    if document is None:
        module.fail_json(msg="%s printed no JSON document (exit status %d): %s" % (arguments[0], rc, err.strip()),
                         exit_status=rc)
    return rc, document


def words_of(document):
    """Why a command did not do its work, in VRXUpdater's words; its option --unit is this module's unit."""
    words = document.get("error") or document.get("problem") or document.get("summary") or "no reason given"
    return words.replace("with --unit UID", "with unit: UID")


def main():
    module = AnsibleModule(
        argument_spec=dict(
            program=dict(type="path", default="VRXUpdater"),
            mode=dict(type="str", choices=list(COMMANDS), default="standard"),
            unit=dict(type="str"),
            file=dict(type="path"),
            reinstall=dict(type="bool", default=False),
            jobs=dict(type="int", default=1),
            allow_older=dict(type="bool", default=False),
            list_only=dict(type="bool", default=False),
        ),
        supports_check_mode=True,
    )
    params = module.params
    program = params["program"]
    if "/" not in program:
        program = module.get_bin_path(program, required=True)

    if params["list_only"]:
        rc, listing = document_of(module, [program, "list", "--json"])
        if listing.get("error"):
            module.fail_json(msg=words_of(listing), exit_status=rc, summary=listing.get("summary", ""))
        module.exit_json(changed=False, exit_status=rc, summary=listing.get("summary", ""),
                         power_cycle_needed=bool(listing.get("powerCycleNeeded")),
                         ansible_facts=dict(vrx_units=listing.get("units", [])))

    arguments = [program, COMMANDS[params["mode"]], "--json"]
    if params["unit"]:
        arguments += ["--unit", params["unit"]]
    if params["file"]:
        arguments += ["--file", params["file"]]
    if params["reinstall"]:
        arguments.append("--reinstall")
    if params["allow_older"]:
        arguments.append("--allow-older")
    if params["jobs"] != 1 and params["mode"] != "factory-reset":
        arguments += ["--jobs", str(params["jobs"])]
    if module.check_mode:
        arguments.append("--dry-run")
    rc, run = document_of(module, arguments)

    units = run.get("units", [])
    outcomes = WOULD_WRITE if module.check_mode else WRITTEN
    result = dict(
        changed=any(unit.get("outcome") in outcomes for unit in units),
        exit_status=rc,
        summary=run.get("summary", ""),
        problem=run.get("problem", ""),
        power_cycle_needed=bool(run.get("powerCycleNeeded")),
        units=units,
    )
    # The units as they stand after the run; a list that fails leaves the
    # run's result as it is, with no units.
    _, listing, _ = run_json(module, [program, "list", "--json"])
    result["ansible_facts"] = dict(vrx_units=(listing or {}).get("units", []))
    result["power_cycle_needed"] = result["power_cycle_needed"] or bool((listing or {}).get("powerCycleNeeded"))

    if rc not in (0, 2):
        module.fail_json(msg=words_of(run), **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
