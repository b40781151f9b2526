#pragma once

// The application's fixed identity: its name (window title and settings file
// name), its version, and the same version as one number that stamps the
// settings file's format.
namespace ApplicationInfo
{
inline constexpr const char* name = "VRX Updater";
inline constexpr const char* version = "2.0.6";

// Major, minor and patch in one byte each, most significant first: 131078.
inline constexpr int versionNumber = (2 << 16) | (0 << 8) | 6;
}
