#pragma once

// What the update engine wants shown: the panel's five lines, the UPDATE
// button, the busy spinner and the progress bar. The engine keeps one and
// hands it to its presenter after every change; a window shows it with
// widgets, a command line as text.

#include <cstdint>
#include <string>
#include <vector>

struct ViewLine
{
    std::string text;
    bool visible = false;

    bool operator== (const ViewLine& other) const { return text == other.text && visible == other.visible; }
    bool operator!= (const ViewLine& other) const { return ! (*this == other); }
};

// One unit at work in a run: its UID, its stage ("Erasing", "Programming",
// "Finalizing") and how much of its image it has been given, 0 to 1.
struct UnitAtWork
{
    std::string uid;
    std::string stage;
    double progress = 0.0;

    bool operator== (const UnitAtWork& other) const
    {
        return uid == other.uid && stage == other.stage && progress == other.progress;
    }
    bool operator!= (const UnitAtWork& other) const { return ! (*this == other); }
};

struct UpdateView
{
    ViewLine info;      // what a run installs: "Installs FW version 2.0.1 (build 3)", "Installing: x.mcs"...
    ViewLine device;    // the unit list's summary, the unit being updated, a run's count
    ViewLine version;   // empty, but during a run on a machine that may sleep: UpdateEngine::mayNotStayAwake
    ViewLine status;    // "Programming...", an error, a unit that was not updated
    ViewLine message;   // what the user is asked to do
    bool buttonEnabled = true;
    bool buttonVisible = true;
    bool busy = false;            // the spinner
    bool progressVisible = false;
    double progress = 0.0;        // 0 to 1
    uint64_t bytesSent = 0;       // to the units being programmed
    std::string unit;             // device UID of the unit at work (the first, of several); empty between runs
    std::vector<UnitAtWork> unitsAtWork;   // every unit at work, in the run's order; empty between runs

    bool operator== (const UpdateView& other) const
    {
        return info == other.info && device == other.device && version == other.version && status == other.status
            && message == other.message && buttonEnabled == other.buttonEnabled && buttonVisible == other.buttonVisible
            && busy == other.busy && progressVisible == other.progressVisible && progress == other.progress
            && bytesSent == other.bytesSent && unit == other.unit && unitsAtWork == other.unitsAtWork;
    }
    bool operator!= (const UpdateView& other) const { return ! (*this == other); }
};
