/*
 * Passes the selected loop from the message thread to the audio thread's player through one shared
 * record, and restores the plug-in's parameters when the preview ends. Loop data and flags change
 * under a spin lock, while the model is read before the lock is taken, so a slow read does not
 * cost the player blocks. The lock is not recursive: a method that holds it must release it before
 * calling another that takes it.
 */
#include "LoopPreview.h"

#include "AudioPlugin.h"
#include "LoopCollectionModel.h"

#include <sched.h>

LoopPreviewState::ScopedLock::ScopedLock (LoopPreviewState& s) noexcept : state (s)
{
    for (int attempt = 0;; ++attempt)
    {
        // A failed exchange writes the current value, 1, into `expected`. Without this reset the
        // next try would swap 1 for 1 and enter a lock someone else holds.
        std::int32_t expected = 0;
        if (state.lock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
            return;
        if (attempt >= 20)
            ::sched_yield();
    }
}

LoopPreviewController::LoopPreviewController() : state (std::make_unique<LoopPreviewState>()) {}

LoopPreviewController::~LoopPreviewController() = default;

void LoopPreviewController::resetUndrivenParameters (LoopPreviewState& s, AudioPlugin& plugin)
{
    for (const char* name : { "slide cc", "vib. cc", "muting cc", "picking cc" })
    {
        const auto index = plugin.findParameter (name);
        if (index >= 0)
            plugin.setParameterValue (index, true, true, plugin.parameter (index).defaultValue.load());
    }

    for (int i = 0; i < s.events.getNumEvents(); ++i)
        if (s.events.getEventPointer (i)->message.isPitchWheel())
            return;
    s.events.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0.0);
}

void LoopPreviewController::prepareSelectedLoop (LoopCollectionModel& model, AudioPlugin& plugin)
{
    // Declared before the lock, so the old events swapped into it are freed only after the lock is
    // released.
    juce::MidiMessageSequence events;
    std::int16_t ticks = 0;
    TSVSerializer settings;
    std::int8_t stars = 0;
    float bpm = 0.0f;
    if (! model.getSelectedLoopContent (events, ticks, settings) || ! model.readSelectedLoop (stars, bpm))
        return;

    LoopPreviewState::ScopedLock hold (*state);
    state->stopPending = true;
    state->restartPending = true;
    state->events.swapWith (events);
    state->ticksPerQuarter = ticks;
    state->bpm = bpm;

    if (! state->parametersSaved)
    {
        state->savedParameters.clear();
        plugin.saveParametersTo (state->savedParameters, -1);
        state->parametersSaved = true;
    }

    // Defaults go first so that the loop's own settings, loaded next, win.
    resetUndrivenParameters (*state, plugin);
    if (settings.size() > 0)
        plugin.loadParametersFrom (settings, -1);
}

void LoopPreviewController::startPreview (LoopCollectionModel& model, AudioPlugin& plugin)
{
    {
        // The inner scope frees the lock before prepareSelectedLoop takes it again; holding it
        // across that call would spin forever.
        LoopPreviewState::ScopedLock hold (*state);
        state->playing = true;
    }
    if (model.selectedLoop().isNotEmpty())
        prepareSelectedLoop (model, plugin);
}

void LoopPreviewController::stopPreview (AudioPlugin& plugin)
{
    {
        LoopPreviewState::ScopedLock hold (*state);
        state->playing = false;
        state->stopPending = true;
    }
    if (state->parametersSaved)
    {
        plugin.loadParametersFrom (state->savedParameters, -1);
        state->parametersSaved = false;
        state->savedParameters.clear();
    }
}

void LoopPreviewController::clearLoop()
{
    LoopPreviewState::ScopedLock hold (*state);
    state->restartPending = true;
    state->stopPending = true;
    juce::MidiMessageSequence().swapWith (state->events);
    state->ticksPerQuarter = 0;
    state->bpm = 0.0f;
}

void LoopPreviewController::setSyncToHost (bool sync, LoopCollectionModel& model)
{
    {
        LoopPreviewState::ScopedLock hold (*state);
        state->syncToHost = sync;
    }
    if (model.selectedLoop().isNotEmpty())
    {
        std::int8_t stars = 0;
        float bpm = 120.0f;
        // Replaces whatever a failed read left in bpm.
        if (! model.readSelectedLoop (stars, bpm))
            bpm = 120.0f;
        LoopPreviewState::ScopedLock hold (*state);
        state->bpm = bpm;
    }
}
