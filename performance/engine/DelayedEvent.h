#pragma once

#include "ParamPackage.h"

#include "../../framework/DlistNode.h"

class MultiKeyPackage;

/** An entry of the note engine's time-ordered list of pending events: a key package waiting for
    its chord-detection window, or a delayed release. Deleting an event unlinks it. */
class DelayedEvent : public DlistNode<DelayedEvent, 0>
{
public:
    DelayedEvent() noexcept = default;
    virtual ~DelayedEvent() = default;

    DelayedEvent (const DelayedEvent&) = delete;
    DelayedEvent& operator= (const DelayedEvent&) = delete;

    /** When the event fires (engine time). */
    virtual EngineTime dueTime() const noexcept = 0;

    /** The key package behind this event, or null for a release. */
    virtual MultiKeyPackage* asKeyPackage() noexcept { return nullptr; }
};
