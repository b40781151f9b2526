#pragma once

// `--dry-run`: what update, factory-reset or tb3-upgrade would do to each
// unit, judged from the scan by the rules the run follows, without starting
// a run or opening a unit for writing.

#include "CommandLine/CommandArguments.h"
#include "CommandLine/JsonReport.h"
#include "Update/UpdateEngine.h"

#include <ostream>

namespace DryRun
{
// Says the plan (into `report` for --json, else as lines on `out`) and
// returns the exit status the run would end with. The engine has its mode,
// file and scan; `only` is the unit named or chosen, empty for every unit.
int Plan (UpdateEngine& engine, const CommandArguments& arguments, const std::string& only, JsonReport* report,
          std::ostream& out);
}
