#pragma once

// The one JSON document a command with --json prints at the end, whatever
// way it ended: a run, a refusal, a unit service that cannot be reached, a
// signal. It holds every field of its command from the start (`units` an
// empty list, `error` null...), so that a script reads the same fields on
// every path; `error` says why the command did not run.

#include <juce_core/juce_core.h>

#include <functional>
#include <ostream>
#include <string>

class JsonReport final
{
public:
    // `command` as typed ("list", "update"...); empty for a word that is no
    // command, which the document names as null.
    JsonReport (const std::string& command, bool dryRun);

    void Set (const char* field, const juce::var& value);
    juce::var Get (const char* field) const;

    // Every field passed through `change` (the support report writes the
    // home folder `~` with it).
    void Rewrite (const std::function<juce::var (const juce::var&)>& change);

    // The command did not run: `error` and the summary say why.
    void Refuse (const std::string& error);

    // The document, with the exit status, on one line per field.
    void Print (std::ostream& out, int exitStatus);

private:
    juce::DynamicObject::Ptr document;
};
