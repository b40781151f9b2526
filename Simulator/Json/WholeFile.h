#pragma once

#include <cstddef>
#include <string>

// Reads a whole regular file of at most `maxSize` bytes into `bytes`. Returns an
// error text naming the file and the system's reason (a folder, no such file,
// no permission, too large), empty on success.
std::string ReadWholeFile (const std::string& path, size_t maxSize, std::string& bytes);
