#pragma once

// SHA-256 of a file, for the journal's record of what a file install wrote.

#include <optional>
#include <string>

struct FileDigest
{
    long long bytes = 0;
    std::string sha256;   // 64 lowercase hex digits
};

// The file's size and SHA-256; nullopt when it cannot be read to its end.
std::optional<FileDigest> DigestOfFile (const std::string& path);

// The SHA-256 of `bytes`, in lowercase hex.
std::string Sha256Hex (const std::string& bytes);
