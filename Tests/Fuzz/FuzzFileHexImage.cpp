// Fuzzes the file reader: any bytes, as the contents of a file in memory opened
// by path, so that every input goes through fopen and formatted input.

#include "FuzzProgrammingPass.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// One memory file for the whole run, rewritten for every input.
int MemoryFile()
{
    static const int fd = memfd_create ("vrx-fuzz-hex", 0);
    FUZZ_CHECK (fd >= 0);
    return fd;
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const int fd = MemoryFile();
    FUZZ_CHECK (ftruncate (fd, 0) == 0);
    FUZZ_CHECK (size == 0 || pwrite (fd, data, size, 0) == ssize_t (size));

    const std::string path = "/proc/self/fd/" + std::to_string (fd);
    const auto image = HexImage::LoadFile (path.c_str());
    FuzzPass::Check (*image);
    return 0;
}
