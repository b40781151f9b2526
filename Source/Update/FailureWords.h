#pragma once

// What the panel, the command line and the history say when a unit's update
// fails: which unit, what happened, what the unit is left with, and what to
// do. One place words them, so that every front end says the same.

#include <string>

namespace FailureWords
{
enum class Stage
{
    BeforeWriting,   // no byte of the unit's firmware was touched yet
    Erasing,         // its firmware was being erased
    Written,         // programming or finalising: its own firmware is gone
};

struct Failure
{
    std::string uid;        // empty when no unit can be named
    std::string reason;     // what happened, as the journal keeps it: "the erase failed (status 00400000)"
    Stage stage = Stage::BeforeWriting;
    bool unitGone = false;  // the unit went away (pulled, or its connection lost)
    bool unitBack = false;  // ...and a scan lists it again: plugging it back in is done
    bool stoppedByUser = false;
    std::string fileName;   // the file being installed; empty for the carried firmware
};

struct Words
{
    std::string status;     // "VRX-A008-0001: the erase failed (status 00400000)."
    std::string advice;     // "Power-cycle the unit, then press UPDATE again."
};

Words For (const Failure& failure);

// The device line while a unit is at work: the unit's UID, which the client's
// message holds, and never the raw code of a call that failed meanwhile
// ("error: e00002c0"): a status read that fails is asked again, so the line
// says that in words.
std::string DeviceLine (const std::string& clientMessage, const std::string& uid);
}
