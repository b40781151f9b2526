#pragma once

// The objects behind the CoreFoundation references of this layer. A reference
// is a pointer to one of these; each starts with one reference.

#include "Platform/Linux/CoreFoundationCalls.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class CFKind : CFTypeID
{
    String = 1,
    Data,
    Dictionary,
    RunLoop,
    RunLoopSource
};

// Every object is known to the registry of live objects from its
// construction to its destruction, so that a release of a freed or unknown
// object aborts and a test can count what it left behind.
struct VrxCFObject
{
    explicit VrxCFObject (CFKind k);
    virtual ~VrxCFObject();

    VrxCFObject (const VrxCFObject&) = delete;
    VrxCFObject& operator= (const VrxCFObject&) = delete;

    // Constants and run loops: never freed, never counted as left behind.
    void MakeImmortal();

    const CFKind kind;
    std::atomic<int> references { 1 };
    bool immortal = false;
};

struct VrxCFString final : VrxCFObject
{
    explicit VrxCFString (std::string text) : VrxCFObject (CFKind::String), utf8 (std::move (text)) {}
    std::string utf8;
};

struct VrxCFData final : VrxCFObject
{
    explicit VrxCFData (std::vector<uint8_t> b) : VrxCFObject (CFKind::Data), bytes (std::move (b)) {}
    std::vector<uint8_t> bytes;
};

struct VrxCFDictionary final : VrxCFObject
{
    VrxCFDictionary() : VrxCFObject (CFKind::Dictionary) {}
    ~VrxCFDictionary() override;
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;   // each side holds a reference
};

// What a run loop performs. A notification port's source (version 1) is a
// readable file descriptor and what to do when it is ready; a version-0
// source has no descriptor (-1) and performs once signalled. Owned by whoever
// made it; run loops hold a reference while it is added.
struct VrxCFRunLoopSource final : VrxCFObject
{
    VrxCFRunLoopSource (int descriptor, std::function<void()> performAction)
        : VrxCFObject (CFKind::RunLoopSource), fd (descriptor), perform (std::move (performAction)) {}
    ~VrxCFRunLoopSource() override
    {
        if (releaseInfo)
            releaseInfo();
    }

    bool IsVersionZero() const { return fd < 0; }

    int fd;
    std::function<void()> perform;   // emptied when the owner goes
    std::function<void()> releaseInfo;
    std::atomic<bool> signalled { false };
    std::atomic<bool> valid { true };  // false once invalidated, from any thread
};

namespace CFObjects
{
const VrxCFObject* ObjectOf (CFTypeRef reference);

// Whether `reference` is an object alive now (or immortal).
bool IsKnown (CFTypeRef reference);

CFStringRef MakeString (std::string utf8);
CFDataRef MakeData (std::vector<uint8_t> bytes);

// Stores `value` under the key `name`, taking over the caller's reference to `value`.
void Put (CFMutableDictionaryRef dictionary, const char* name, CFTypeRef value);

// The text of a string; null for anything else.
const std::string* TextOf (CFTypeRef reference);
}
