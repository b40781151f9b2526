#pragma once

// How the update engine talks to whoever shows it: the window's panel, or a
// command line. Called on the engine's thread.

#include "Update/RunPlan.h"
#include "Update/UpdateView.h"

class UpdatePresenter
{
public:
    virtual ~UpdatePresenter() = default;

    // What to show now; called after every change.
    virtual void Show (const UpdateView& view) = 0;

    // A run has ended, however it ended: every unit of its plan with its outcome.
    virtual void RunEnded (const RunPlan& plan) { (void) plan; }
};
