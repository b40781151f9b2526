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

// The same for text that must hold one JSON object (a unit, faults): a list
// or a plain value is refused as well.
juce::String ParseObject (const juce::String& text, juce::var& result);

// True for a JSON object: juce::var::isObject() is also true for a list.
bool IsObject (const juce::var& value);
}
