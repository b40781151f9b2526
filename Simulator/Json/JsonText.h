#pragma once

#include <juce_core/juce_core.h>

// Every JSON text the simulator reads (unit files, its saved state, `ctl`
// arguments and replies) goes through here before JUCE's parser, which trusts
// its input: it recurses once per nesting level and lets integers wrap.
namespace JsonText
{
inline constexpr size_t maxSize = 1024 * 1024;   // bytes of UTF-8
inline constexpr int maxDepth = 64;              // nested lists and objects

// Parses `text` into `result`; refuses text over `maxSize`, deeper than
// `maxDepth` and integers beyond 64-bit range. Returns an error text, empty
// on success.
juce::String Parse (const juce::String& text, juce::var& result);

// The same for bytes from outside (a file, a socket, the command line), which
// must also be UTF-8 without NUL bytes.
juce::String Parse (const std::string& bytes, juce::var& result);

// The same for bytes that must hold one JSON object (a unit, faults): a list
// or a plain value is refused as well.
juce::String ParseObject (const std::string& bytes, juce::var& result);

// The bytes as text when they are well-formed UTF-8 without NUL bytes; false
// otherwise. JUCE's own conversion reads past the end of some malformed
// sequences, so no outside bytes reach it unchecked.
bool ToText (const std::string& bytes, juce::String& text);

// True for a JSON object: juce::var::isObject() is also true for a list.
bool IsObject (const juce::var& value);
}
