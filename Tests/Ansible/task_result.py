#!/usr/bin/python3
"""The vrx_units task's result on one line, from the report of a playbook run
with ansible-core's minimal callback (ANSIBLE_STDOUT_CALLBACK=minimal), where
each task's result is a JSON object after "HOST | STATUS => ":

  task_result.py REPORT
  SUCCESS|CHANGED|FAILED! changed=BOOL units=UID:OUTCOME,... facts=UID:NEEDS,... msg=TEXT
"""

import json
import re
import sys


def results(text):
    """Each task's status and result."""
    decoder = json.JSONDecoder()
    for start in re.finditer(r"^\S+ \| ([A-Z!]+) => ", text, re.MULTILINE):
        yield start.group(1), decoder.raw_decode(text, start.end())[0]


def main():
    with open(sys.argv[1], encoding="utf-8") as report:
        text = report.read()
    # The module's result is the one with VRXUpdater's exit status.
    found = [(status, result) for status, result in results(text) if "exit_status" in result]
    if not found:
        sys.exit("no vrx_units result in:\n" + text)
    status, result = found[0]
    units = ",".join("%s:%s" % (unit["uid"], unit["outcome"]) for unit in result.get("units", []))
    facts = ",".join("%s:%s" % (unit["uid"], unit["needs"]) for unit in result.get("ansible_facts", {}).get("vrx_units", []))
    print("%s changed=%s units=%s facts=%s msg=%s" % (status, result.get("changed", False), units, facts, result.get("msg", "")))


if __name__ == "__main__":
    main()
