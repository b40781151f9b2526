/*
 * Wraps an UpdateEngine by reference and forwards to its fields, so a test can put the engine into
 * a chosen state and then look at the outcome. It keeps no copy, so the engine must outlive it.
 */
#pragma once

// The engine's update state, as the tests read and set it.

#include "Update/UpdateEngine.h"

class UpdateEngineTestAccess final
{
public:
    explicit UpdateEngineTestAccess (UpdateEngine& engineToReach) : engine (engineToReach) {}

    // Dereferences the engine's pointer, so the engine must hold a client by then.
    Halvo_VRX_UpdateClientLibrary& client() { return *engine.client; }
    EngineState engineState() const { return engine.engineState; }
    UpdateMode updateMode() const { return engine.updateMode; }
    void SetEngineState (EngineState state) { engine.engineState = state; }
    void SetUpdateMode (UpdateMode mode) { engine.updateMode = mode; }
    // Returned by reference, so a test can assign through it.
    bool& rescanRequested() { return engine.rescanRequested; }
    bool& bufferReady() { return engine.bufferReady; }
    std::unique_ptr<HexImage>& embeddedImage() { return engine.embeddedImage; }
    std::unique_ptr<HexImage>& fileImage() { return engine.fileImage; }
    uint32_t unitsDone() const { return engine.unitsDone; }
    uint32_t unitsExamined() const { return engine.unitsExamined; }
    double progress() const { return engine.progress; }

private:
    UpdateEngine& engine;
};
