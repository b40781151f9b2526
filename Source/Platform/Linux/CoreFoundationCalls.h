#pragma once

// The CoreFoundation subset the unit-access code uses, for systems without it.
// Objects are reference counted: a Create or Copy call hands out one reference
// that the caller gives back with CFRelease; a Get call hands out none. None of
// these calls blocks or talks to the simulator.

#include <cstddef>
#include <cstdint>

struct VrxCFObject;
struct VrxCFString;
struct VrxCFData;
struct VrxCFDictionary;
struct VrxCFRunLoop;
struct VrxCFRunLoopSource;
struct VrxCFAllocator;

typedef const void* CFTypeRef;
typedef const VrxCFString* CFStringRef;
typedef const VrxCFData* CFDataRef;
typedef const VrxCFDictionary* CFDictionaryRef;
typedef VrxCFDictionary* CFMutableDictionaryRef;
typedef VrxCFRunLoop* CFRunLoopRef;
typedef VrxCFRunLoopSource* CFRunLoopSourceRef;
typedef const VrxCFAllocator* CFAllocatorRef;

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef double CFTimeInterval;
typedef int32_t SInt32;
typedef unsigned char Boolean;
typedef unsigned char UInt8;
typedef uint32_t CFStringEncoding;

struct CFRange
{
    CFIndex location;
    CFIndex length;
};

inline CFRange CFRangeMake (CFIndex location, CFIndex length)
{
    return CFRange { location, length };
}

// Only the default allocator exists.
#define kCFAllocatorDefault (static_cast<CFAllocatorRef> (nullptr))

// Strings hold Unicode text. Mac Roman and ASCII conversions succeed for ASCII
// text only; UTF-8 always succeeds.
inline constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
inline constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

// A constant string: never freed; CFRelease on it does nothing. Equal texts
// give the same object.
CFStringRef VrxConstantString (const char* text);
#define CFSTR(text) VrxConstantString ("" text "")

// Run-loop modes are strings; a source runs only in the modes it was added in.
typedef CFStringRef CFRunLoopMode;
extern const CFStringRef kCFRunLoopDefaultMode;

// As on a Mac, CFRetain, CFRelease, CFEqual, CFGetTypeID and
// CFDictionaryGetValue (its dictionary) take no NULL: the process aborts.

// Reference counting. CFRelease frees the object when the last reference goes;
// CFRetain returns its argument. Either aborts for an object that is not
// alive (freed already, or never made by this layer).
CFTypeRef CFRetain (CFTypeRef object);
void CFRelease (CFTypeRef object);

// For tests: the objects alive now, constants and run loops aside.
size_t VrxLiveCFObjectCount();

// Same type and same content (texts, bytes, dictionary entries); identity for
// run loops and sources.
Boolean CFEqual (CFTypeRef a, CFTypeRef b);

CFTypeID CFGetTypeID (CFTypeRef object);
CFTypeID CFStringGetTypeID();
CFTypeID CFDataGetTypeID();
CFTypeID CFDictionaryGetTypeID();

// Strings. CFStringGetLength counts UTF-16 units. CFStringGetCStringPtr gives
// the string's own NUL-terminated text when it is already in `encoding`, else
// null; a Mac may give null for any string, and so does this layer while
// VrxWithholdCStringPointers (true) holds (for tests of the fallback). CFStringGetCString copies the text with its NUL into `buffer`; false
// (buffer content undefined) when it does not fit or cannot be converted.
CFStringRef CFStringCreateWithCString (CFAllocatorRef allocator, const char* text, CFStringEncoding encoding);
CFIndex CFStringGetLength (CFStringRef string);
const char* CFStringGetCStringPtr (CFStringRef string, CFStringEncoding encoding);
void VrxWithholdCStringPointers (bool withhold);
Boolean CFStringGetCString (CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

// Byte strings. CFDataGetBytes copies the bytes of `range`, which must lie
// within the data.
CFDataRef CFDataCreate (CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength (CFDataRef data);
const UInt8* CFDataGetBytePtr (CFDataRef data);
void CFDataGetBytes (CFDataRef data, CFRange range, UInt8* buffer);

// Dictionaries map keys to values, both CF objects, compared with CFEqual. The
// dictionary holds a reference to each; CFDictionaryGetValue gives none (null
// when the key is absent). CFDictionarySetValue replaces an existing entry.
CFMutableDictionaryRef VrxCFDictionaryCreateMutable();
CFIndex CFDictionaryGetCount (CFDictionaryRef dictionary);
const void* CFDictionaryGetValue (CFDictionaryRef dictionary, const void* key);
void CFDictionarySetValue (CFMutableDictionaryRef dictionary, const void* key, const void* value);

// Run loops. The current thread's run loop; on the thread that runs the JUCE
// message loop it is that loop: a notification port's source added there is
// watched by JUCE (juce::LinuxEventLoop::registerFdCallback) and performs on
// the message thread, whatever its mode. On any other thread the sources run
// inside CFRunLoopRunInMode (or, in tests, PumpRunLoopSources). Adding a
// source twice in one mode is harmless.
CFRunLoopRef CFRunLoopGetCurrent();
void CFRunLoopAddSource (CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopRemoveSource (CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode);

// Runs this thread's loop in `mode`, by Apple's rules: it returns
// kCFRunLoopRunFinished at once when the mode has no source,
// kCFRunLoopRunHandledSource after a source performed (when
// `returnAfterSourceHandled`), kCFRunLoopRunTimedOut when `seconds` have
// passed. A bare CFRunLoopWakeUp ends none of these: the loop goes back to
// its wait. Sources added in other modes neither run nor count.
enum : SInt32
{
    kCFRunLoopRunFinished = 1,
    kCFRunLoopRunStopped = 2,
    kCFRunLoopRunTimedOut = 3,
    kCFRunLoopRunHandledSource = 4
};
SInt32 CFRunLoopRunInMode (CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled);

// From any thread: the loop looks at its sources again (a version-0 source
// signalled before performs now). The loop's thread must still run.
void CFRunLoopWakeUp (CFRunLoopRef loop);

// Version-0 sources: performed by the loop once signalled (from any thread)
// and the loop woken. `info` is retained through the context's retain and
// released when the source is freed. Only version 0 is offered, and only
// `info`, `retain`, `release` and `perform` are used.
struct CFRunLoopSourceContext
{
    CFIndex version;
    void* info;
    const void* (*retain) (const void* info);
    void (*release) (const void* info);
    CFStringRef (*copyDescription) (const void* info);
    Boolean (*equal) (const void* info1, const void* info2);
    CFHashCode (*hash) (const void* info);
    void (*schedule) (void* info, CFRunLoopRef loop, CFRunLoopMode mode);
    void (*cancel) (void* info, CFRunLoopRef loop, CFRunLoopMode mode);
    void (*perform) (void* info);
};
CFRunLoopSourceRef CFRunLoopSourceCreate (CFAllocatorRef allocator, CFIndex order, CFRunLoopSourceContext* context);
void CFRunLoopSourceSignal (CFRunLoopSourceRef source);
// Takes the source off every loop; it never performs again.
void CFRunLoopSourceInvalidate (CFRunLoopSourceRef source);
