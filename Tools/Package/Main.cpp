// vrx-package: the maker's tool for firmware packages (see --help).

#include "Package/PackageTool.h"

#include <iostream>

int main (int argc, char** argv)
{
    return RunPackageTool (std::vector<std::string> (argv + 1, argv + argc), std::cout, std::cerr);
}
