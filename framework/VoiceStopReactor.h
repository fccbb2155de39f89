#pragma once

#include "LinkedWeakPtr.h"

namespace qrm
{
/** The object a sampler voice plays for (a pluck record), told when the voice ends: by itself at
    the end of its sound, or when it is stolen for a new voice.

    A voice holds a LinkedWeakPtr to its owner: when the owner dies first the link empties and
    nobody is told. Audio thread only. One definition for the sampler and the performance engine. */
class VoiceStopReactor : public LinkedWeakPtr<VoiceStopReactor>::Master
{
public:
    ~VoiceStopReactor() override = default;

    /** Called once, on the audio thread inside HSampler::render or HSampler::startVoice, when a
        voice that still links to this object ends. The voice clears its link just before the
        call, so the object may delete itself; it must not start or release voices from here. */
    virtual void onVoiceStop() noexcept {}

    /** A level in decibels the voice may ask for; -60 by default. */
    virtual double stopLevelDb() const noexcept { return -60.0; }

    /** A notification without effect by default. */
    virtual void onVoiceNotify() noexcept {}
};
} // namespace qrm
