#pragma once

#include "../../framework/LinkedWeakPtr.h"

namespace qrm
{
/** The object told when a voice it started has ended by itself (a pluck record).

    A voice holds a LinkedWeakPtr to its owner: when the owner dies first the link empties and
    nobody is told. Audio thread only. */
class VoiceStopReactor : public LinkedWeakPtr<VoiceStopReactor>::Master
{
public:
    ~VoiceStopReactor() override = default;

    /** Called once, on the audio thread inside HSampler::render, when a voice that still links to
        this object ends. The voice clears its link just before the call, so the object may
        delete itself; it must not start or release voices from here. */
    virtual void onVoiceStop() = 0;
};
} // namespace qrm
