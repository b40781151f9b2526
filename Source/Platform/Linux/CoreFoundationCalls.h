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

// The mode the unit-access code adds its sources in (the only mode there is).
extern const CFStringRef kCFRunLoopDefaultMode;

// Reference counting. CFRelease frees the object when the last reference goes;
// CFRetain returns its argument.
CFTypeRef CFRetain (CFTypeRef object);
void CFRelease (CFTypeRef object);

// Same type and same content (texts, bytes, dictionary entries); identity for
// run loops and sources. Null on either side gives false.
Boolean CFEqual (CFTypeRef a, CFTypeRef b);

CFTypeID CFGetTypeID (CFTypeRef object);
CFTypeID CFStringGetTypeID();
CFTypeID CFDataGetTypeID();
CFTypeID CFDictionaryGetTypeID();

// Strings. CFStringGetLength counts UTF-16 units. CFStringGetCStringPtr gives
// the string's own NUL-terminated text when it is already in `encoding`, else
// null. CFStringGetCString copies the text with its NUL into `buffer`; false
// (buffer content undefined) when it does not fit or cannot be converted.
CFStringRef CFStringCreateWithCString (CFAllocatorRef allocator, const char* text, CFStringEncoding encoding);
CFIndex CFStringGetLength (CFStringRef string);
const char* CFStringGetCStringPtr (CFStringRef string, CFStringEncoding encoding);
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
// message loop it is that loop: a source added there is watched by JUCE
// (juce::LinuxEventLoop::registerFdCallback) and performs on the message
// thread. On any other thread the sources wait for PumpRunLoopSources
// (Platform/RunLoopPump.h). Adding a source twice is harmless.
CFRunLoopRef CFRunLoopGetCurrent();
void CFRunLoopAddSource (CFRunLoopRef loop, CFRunLoopSourceRef source, CFStringRef mode);
void CFRunLoopRemoveSource (CFRunLoopRef loop, CFRunLoopSourceRef source, CFStringRef mode);
// From any thread: a PumpRunLoopSources waiting on `loop` returns now (or the
// next one at once, when none waits yet). The loop's thread must still run.
void CFRunLoopWakeUp (CFRunLoopRef loop);
