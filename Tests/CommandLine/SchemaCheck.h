#pragma once

// The published JSON schemas (schema/*.schema.json) applied to what the
// program wrote: its --json documents and the lines of its history file. One
// checker (Debian's python3 with python3-jsonschema, serving many checks per
// start) answers every check of a test program, and ends with it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SchemaCheck
{
// The schema of the document `VRXUpdater ARGUMENTS... --json` prints: the
// command's own, or the no-command document's for a command line without one
// that cannot be carried out.
std::string SchemaOf (const std::vector<std::string>& arguments);

// `text` is exactly one JSON value that `schema` accepts ("list.schema.json",
// or a JSON pointer into one: "command-line.schema.json#/$defs/noCommand").
testing::AssertionResult Matches (const std::string& schema, const std::string& text);

// Every line of the history file at `path` is a journal line the schema
// accepts; a file that does not exist has none.
testing::AssertionResult JournalLines (const std::string& path);
}
