// CoreFoundation objects for systems without it: strings, byte strings,
// dictionaries and their reference counts.

#include "Platform/Linux/CFObjects.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace
{
// A Mac crashes on a NULL where these calls need an object; here the process
// aborts with the call's name, so that a test finds the misuse.
void RequireObject (const void* reference, const char* call)
{
    if (reference != nullptr)
        return;
    std::fprintf (stderr, "%s: NULL argument\n", call);
    std::abort();
}

std::atomic<bool> cStringPointersWithheld { false };

// The objects alive now: counted ones, and immortal ones. Never destroyed, so
// that objects freed during the program's exit still find it.
struct LiveObjects
{
    // Guards both sets and isn't recursive. The code below holds it just for the set operation
    // itself, so retains, releases and destructors must not run while it is held.
    std::mutex lock;
    std::unordered_set<const void*> counted;
    std::unordered_set<const void*> immortal;
};

LiveObjects& Live()
{
    // Made on first use, so objects built during static initialisation find it too.
    static LiveObjects* const live = new LiveObjects();
    return *live;
}

// A release or retain of an object that is not alive crashes a Mac sooner
// or later; here it aborts at once.
void RequireKnown (CFTypeRef reference, const char* call)
{
    // The lookup compares addresses and never reads the object, so it works for a pointer to freed
    // memory. That is why callers run it before they look at the object's fields.
    if (CFObjects::IsKnown (reference))
        return;
    std::fprintf (stderr, "%s: %p is no live object (freed, or never made)\n", call, reference);
    std::abort();
}

bool IsAscii (const std::string& text)
{
    // Plain char may be signed: without the cast, a byte such as 0xC3 would be negative and pass
    // as ASCII. Empty text counts as ASCII.
    for (const char c : text)
        if (static_cast<unsigned char> (c) >= 0x80)
            return false;
    return true;
}

bool IsByteEncoding (CFStringEncoding encoding)
{
    return encoding == kCFStringEncodingMacRoman || encoding == kCFStringEncodingASCII;
}

// Whether the text can be handed out as it is stored (UTF-8) in `encoding`.
bool StoredAs (const std::string& text, CFStringEncoding encoding)
{
    if (encoding == kCFStringEncodingUTF8)
        return true;
    // ASCII characters have the same bytes in UTF-8, Mac Roman and ASCII, so such text needs no
    // conversion. An encoding other than these three is refused even for ASCII text.
    return IsByteEncoding (encoding) && IsAscii (text);
}

// Texts in a byte encoding other than ASCII are taken in only as far as they
// are ASCII; anything else is refused.
bool ReadableAs (const char* text, CFStringEncoding encoding)
{
    return encoding == kCFStringEncodingUTF8 || (IsByteEncoding (encoding) && IsAscii (text));
}

// Counts the UTF-16 units without decoding. Continuation bytes (10xxxxxx) add nothing and each
// lead byte adds the units of its whole character: C3 A9 gives 1, F0 9F 98 80 gives 2.
CFIndex Utf16Length (const std::string& utf8)
{
    CFIndex units = 0;
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        const auto byte = static_cast<unsigned char> (utf8[i]);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;   // four-byte sequences need a surrogate pair
    }
    return units;
}

// The kind is checked before the downcast, so null or an object of another kind gives null instead
// of a bad cast. The registry is not asked, so a non-null reference must be alive. DataOf and
// DictionaryOf work the same way.
const VrxCFString* StringOf (CFTypeRef reference)
{
    const VrxCFObject* object = CFObjects::ObjectOf (reference);
    return object != nullptr && object->kind == CFKind::String ? static_cast<const VrxCFString*> (object) : nullptr;
}

const VrxCFData* DataOf (CFTypeRef reference)
{
    const VrxCFObject* object = CFObjects::ObjectOf (reference);
    return object != nullptr && object->kind == CFKind::Data ? static_cast<const VrxCFData*> (object) : nullptr;
}

const VrxCFDictionary* DictionaryOf (CFTypeRef reference)
{
    const VrxCFObject* object = CFObjects::ObjectOf (reference);
    return object != nullptr && object->kind == CFKind::Dictionary ? static_cast<const VrxCFDictionary*> (object)
                                                                    : nullptr;
}

bool DictionariesEqual (const VrxCFDictionary& a, const VrxCFDictionary& b)
{
    if (a.entries.size() != b.entries.size())
        return false;
    for (const auto& [key, value] : a.entries)
        if (! CFEqual (value, CFDictionaryGetValue (&b, key)))
            return false;
    return true;
}
}

VrxCFObject::VrxCFObject (CFKind k) : kind (k)
{
    LiveObjects& live = Live();
    const std::lock_guard<std::mutex> guard (live.lock);
    live.counted.insert (this);
}

// Runs after the derived destructor, so a dictionary has already released its entries, each taking
// the lock in turn, before the lock is taken here.
VrxCFObject::~VrxCFObject()
{
    LiveObjects& live = Live();
    const std::lock_guard<std::mutex> guard (live.lock);
    live.counted.erase (this);
    live.immortal.erase (this);
}

// Moves the object between the sets, so it stays known to retain and release but leaves the live
// count. The flag is a plain bool, read without the lock, so set it before other threads can reach
// the object.
void VrxCFObject::MakeImmortal()
{
    immortal = true;
    LiveObjects& live = Live();
    const std::lock_guard<std::mutex> guard (live.lock);
    live.counted.erase (this);
    live.immortal.insert (this);
}

size_t VrxLiveCFObjectCount()
{
    LiveObjects& live = Live();
    const std::lock_guard<std::mutex> guard (live.lock);
    return live.counted.size();
}

VrxCFDictionary::~VrxCFDictionary()
{
    for (auto& [key, value] : entries)
    {
        CFRelease (key);
        CFRelease (value);
    }
}

namespace CFObjects
{
// References travel as untyped pointers, so this cast is right only while VrxCFObject sits at the
// start of each object type. Null stays null.
const VrxCFObject* ObjectOf (CFTypeRef reference)
{
    return static_cast<const VrxCFObject*> (reference);
}

bool IsKnown (CFTypeRef reference)
{
    LiveObjects& live = Live();
    const std::lock_guard<std::mutex> guard (live.lock);
    return live.counted.count (reference) != 0 || live.immortal.count (reference) != 0;
}

CFStringRef MakeString (std::string utf8)
{
    return new VrxCFString (std::move (utf8));
}

CFDataRef MakeData (std::vector<uint8_t> bytes)
{
    return new VrxCFData (std::move (bytes));
}

// The dictionary retains both key and value, so the two releases leave it as their holder. If the
// name is already present, the entry keeps its old key and the new one is freed here. A null value
// aborts in CFRelease.
void Put (CFMutableDictionaryRef dictionary, const char* name, CFTypeRef value)
{
    CFStringRef key = MakeString (name);
    CFDictionarySetValue (dictionary, key, value);
    CFRelease (key);
    CFRelease (value);
}

const std::string* TextOf (CFTypeRef reference)
{
    const VrxCFString* string = StringOf (reference);
    return string != nullptr ? &string->utf8 : nullptr;
}
}

CFStringRef VrxConstantString (const char* text)
{
    // Interned for the life of the process, as the compiler's constants are.
    static std::mutex& lock = *new std::mutex;
    static auto& constants = *new std::map<std::string, std::unique_ptr<VrxCFString>>;
    const std::lock_guard<std::mutex> guard (lock);
    // The lookup creates an empty slot for a new text. The string is made and marked immortal
    // under the lock, so no other thread gets it half prepared.
    auto& slot = constants[text];
    if (slot == nullptr)
    {
        slot = std::make_unique<VrxCFString> (text);
        slot->MakeImmortal();
    }
    return slot.get();
}

CFTypeRef CFRetain (CFTypeRef reference)
{
    RequireObject (reference, "CFRetain");
    RequireKnown (reference, "CFRetain");
    // Relaxed order is enough: the caller already holds a reference, so the object cannot go away
    // during the increment.
    if (const VrxCFObject* object = CFObjects::ObjectOf (reference); object != nullptr && ! object->immortal)
        const_cast<VrxCFObject*> (object)->references.fetch_add (1, std::memory_order_relaxed);
    return reference;
}

void CFRelease (CFTypeRef reference)
{
    RequireObject (reference, "CFRelease");
    RequireKnown (reference, "CFRelease");
    const VrxCFObject* object = CFObjects::ObjectOf (reference);
    if (object == nullptr || object->immortal)
        return;
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // Acquire-release order makes what other threads did before their releases visible to the
    // thread that deletes.
    if (const_cast<VrxCFObject*> (object)->references.fetch_sub (1, std::memory_order_acq_rel) == 1)
        delete object;
}

Boolean CFEqual (CFTypeRef a, CFTypeRef b)
{
    RequireObject (a, "CFEqual");
    RequireObject (b, "CFEqual");
    const VrxCFObject* left = CFObjects::ObjectOf (a);
    const VrxCFObject* right = CFObjects::ObjectOf (b);
    // Kinds must match before the switch, since its cases dereference both downcasts without a
    // null check.
    if (left == nullptr || right == nullptr || left->kind != right->kind)
        return false;
    if (left == right)
        return true;
    switch (left->kind)
    {
        case CFKind::String: return StringOf (a)->utf8 == StringOf (b)->utf8;
        case CFKind::Data: return DataOf (a)->bytes == DataOf (b)->bytes;
        case CFKind::Dictionary: return DictionariesEqual (*DictionaryOf (a), *DictionaryOf (b));
        // Identical objects have returned true above, so two run loops or sources that get here
        // are different ones.
        case CFKind::RunLoop:
        case CFKind::RunLoopSource: return false;
    }
    return false;
}

CFTypeID CFGetTypeID (CFTypeRef reference)
{
    RequireObject (reference, "CFGetTypeID");
    return CFTypeID (CFObjects::ObjectOf (reference)->kind);
}

CFTypeID CFStringGetTypeID()
{
    return CFTypeID (CFKind::String);
}

CFTypeID CFDataGetTypeID()
{
    return CFTypeID (CFKind::Data);
}

CFTypeID CFDictionaryGetTypeID()
{
    return CFTypeID (CFKind::Dictionary);
}

CFStringRef CFStringCreateWithCString (CFAllocatorRef, const char* text, CFStringEncoding encoding)
{
    // Null must be caught first, because the ASCII check builds a std::string from the text.
    if (text == nullptr || ! ReadableAs (text, encoding))
        return nullptr;
    return CFObjects::MakeString (text);
}

CFIndex CFStringGetLength (CFStringRef string)
{
    const VrxCFString* s = StringOf (string);
    return s != nullptr ? Utf16Length (s->utf8) : 0;
}

// The switch is process-wide: it affects every thread until it is set back to false.
void VrxWithholdCStringPointers (bool withhold)
{
    cStringPointersWithheld.store (withhold);
}

const char* CFStringGetCStringPtr (CFStringRef string, CFStringEncoding encoding)
{
    const VrxCFString* s = StringOf (string);
    if (s == nullptr || cStringPointersWithheld.load() || ! StoredAs (s->utf8, encoding))
        return nullptr;
    // Points into the string object, so it is valid only while the caller keeps that object alive.
    return s->utf8.c_str();
}

Boolean CFStringGetCString (CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    const VrxCFString* s = StringOf (string);
    if (s == nullptr || buffer == nullptr || bufferSize <= 0 || ! StoredAs (s->utf8, encoding))
        return false;
    // The NUL needs room too: "abc" has size 3, so a buffer of 3 is refused and one of 4 is
    // enough.
    if (CFIndex (s->utf8.size()) >= bufferSize)
        return false;
    std::memcpy (buffer, s->utf8.c_str(), s->utf8.size() + 1);
    return true;
}

CFDataRef CFDataCreate (CFAllocatorRef, const UInt8* bytes, CFIndex length)
{
    // Null bytes with length 0 are accepted and give an empty data object.
    if (length < 0 || (bytes == nullptr && length > 0))
        return nullptr;
    return CFObjects::MakeData (std::vector<uint8_t> (bytes, bytes + length));
}

CFIndex CFDataGetLength (CFDataRef data)
{
    const VrxCFData* d = DataOf (data);
    return d != nullptr ? CFIndex (d->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr (CFDataRef data)
{
    const VrxCFData* d = DataOf (data);
    // Borrowed from the data object. For empty data it may be null, so go by the length.
    return d != nullptr ? d->bytes.data() : nullptr;
}

void CFDataGetBytes (CFDataRef data, CFRange range, UInt8* buffer)
{
    const VrxCFData* d = DataOf (data);
    // Negatives are refused before the casts, which would turn them into huge sizes. With 8 bytes,
    // location 6 and length 2 reach 8 and pass, while length 3 reaches 9 and leaves the buffer
    // untouched.
    if (d == nullptr || buffer == nullptr || range.location < 0 || range.length < 0
        || size_t (range.location) + size_t (range.length) > d->bytes.size())
        return;
    std::memcpy (buffer, d->bytes.data() + range.location, size_t (range.length));
}

CFMutableDictionaryRef VrxCFDictionaryCreateMutable()
{
    return new VrxCFDictionary();
}

CFIndex CFDictionaryGetCount (CFDictionaryRef dictionary)
{
    const VrxCFDictionary* d = DictionaryOf (dictionary);
    return d != nullptr ? CFIndex (d->entries.size()) : 0;
}

const void* CFDictionaryGetValue (CFDictionaryRef dictionary, const void* key)
{
    RequireObject (dictionary, "CFDictionaryGetValue");
    const VrxCFDictionary* d = DictionaryOf (dictionary);
    if (d == nullptr)
        return nullptr;
    if (key == nullptr)
        return nullptr;
    // A linear search by content, so a different string object with the same text finds the entry.
    // The value returned is borrowed from the dictionary.
    for (const auto& [entryKey, value] : d->entries)
        if (CFEqual (entryKey, key))
            return value;
    return nullptr;
}

void CFDictionarySetValue (CFMutableDictionaryRef dictionary, const void* key, const void* value)
{
    VrxCFDictionary* d = dictionary;
    if (d == nullptr || key == nullptr || value == nullptr)
        return;
    // Retain before the release below: if the same object is set again and the dictionary holds
    // its last reference, releasing first would free it.
    CFRetain (value);
    for (auto& entry : d->entries)
        if (CFEqual (entry.first, key))
        {
            CFRelease (entry.second);
            entry.second = value;
            return;
        }
    // Only a new entry retains its key; the value's reference was already taken above.
    d->entries.emplace_back (CFRetain (key), value);
}
