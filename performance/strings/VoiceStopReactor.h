#pragma once

#include "../../framework/LinkedWeakPtr.h"

namespace qrm
{
/** What a sampler voice tells the object it plays for when it ends by itself. A voice keeps a
    LinkedWeakPtr to its reactor, so a reactor that dies first is simply never called. */
class VoiceStopReactor : public LinkedWeakPtr<VoiceStopReactor>::Master
{
public:
    ~VoiceStopReactor() override = default;

    /** The voice has ended (audio thread). */
    virtual void onVoiceStop() noexcept {}

    /** A level in decibels the voice may ask for; -60 by default. */
    virtual double stopLevelDb() const noexcept { return -60.0; }

    /** A notification without effect by default. */
    virtual void onVoiceNotify() noexcept {}
};
} // namespace qrm
