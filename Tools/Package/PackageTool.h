#pragma once

#include <ostream>
#include <string>
#include <vector>

// vrx-package's commands (keygen, create, verify, show), given the arguments
// after the program's name; returns the exit status (0 done, 1 refused or
// failed, 2 a command line that cannot be carried out).
int RunPackageTool (const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
