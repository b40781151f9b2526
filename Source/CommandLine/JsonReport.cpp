/*
 * Builds one JSON object field by field and prints it. The constructor lays down the fields that
 * belong to the command, Set and Rewrite replace their values, Refuse turns the document into an
 * error, and Print puts in the exit status last. A command's set of fields is therefore fixed
 * before any work starts, as long as callers set names that are already there.
 */
#include "CommandLine/JsonReport.h"

JsonReport::JsonReport (const std::string& command, bool dryRun) : document (new juce::DynamicObject())
{
    document->setProperty ("command", command.empty() ? juce::var() : juce::var (juce::String (command)));
    document->setProperty ("exitStatus", 0);
    document->setProperty ("error", juce::var());
    if (command == "list")
    {
        document->setProperty ("summary", juce::String());
        document->setProperty ("powerCycleNeeded", false);
        document->setProperty ("units", juce::Array<juce::var>());
    }
    else if (command == "history")
    {
        document->setProperty ("file", juce::var());
        document->setProperty ("order", "newest first");
        document->setProperty ("entries", juce::Array<juce::var>());
    }
    else if (command == "help")
        document->setProperty ("help", juce::var());
    else if (command == "version")
    {
        document->setProperty ("version", juce::var());
        document->setProperty ("firmware", juce::var());
    }
    else if (command == "report")
    {
        for (const char* field : { "made", "program", "system", "unitService" })
            document->setProperty (field, juce::var());
        document->setProperty ("summary", juce::String());
        document->setProperty ("units", juce::Array<juce::var>());
        for (const char* field : { "history", "settings" })
            document->setProperty (field, juce::var());
    }
    else if (! command.empty())
    {
        // Every other command word, known or not, gets the fields of a run; an empty command gets
        // just the three set at the top.
        document->setProperty ("summary", juce::String());
        document->setProperty ("problem", juce::String());
        document->setProperty ("powerCycleNeeded", false);
        document->setProperty ("dryRun", dryRun);
        document->setProperty ("units", juce::Array<juce::var>());
    }
}

void JsonReport::Set (const char* field, const juce::var& value)
{
    document->setProperty (field, value);
}

juce::var JsonReport::Get (const char* field) const
{
    return document->getProperty (field);
}

void JsonReport::Rewrite (const std::function<juce::var (const juce::var&)>& change)
{
    // This is a copy, because setProperty below changes the object's own set while the loop runs.
    const juce::NamedValueSet fields = document->getProperties();
    for (const auto& field : fields)
        document->setProperty (field.name, change (field.value));
}

void JsonReport::Refuse (const std::string& error)
{
    document->setProperty ("error", juce::String (error));
    // Documents laid out without a summary, such as history or version, do not gain one here.
    if (document->hasProperty ("summary"))
        document->setProperty ("summary", juce::String (error));
}

void JsonReport::Print (std::ostream& out, int exitStatus)
{
    // This replaces the 0 from the constructor, so the status given here is the one that is
    // printed.
    document->setProperty ("exitStatus", exitStatus);
    out << juce::JSON::toString (juce::var (document.get()), juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::multiLine))
        << '\n';
}
