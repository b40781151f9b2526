#pragma once

#include <string>
#include <vector>

// The commands of vrx-unit-sim. Each takes the arguments after its own name
// and returns the process exit code.
int RunServe (const std::vector<std::string>& arguments);
int RunCtl (const std::vector<std::string>& arguments);
int RunMakeImage (const std::vector<std::string>& arguments);
