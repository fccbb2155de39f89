#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>

namespace EffectRack
{
/** The host position as the chain hands it to effects: the host block's copy advanced by the
    frames the chain has already processed in that host block.

    The chain runs per internal block (16 frames in the instrument), many times per host block;
    handing every internal block the host block's unchanged position would make a tempo-synced
    effect that aligns to the position repeat the same segment. While the host plays, each
    internal block's copy has time in samples and seconds and the ppq position moved on by the
    frames before it (ppq at the host tempo), and the last bar start follows the ppq when the
    time signature is usable. A stopped transport is handed on unchanged. Audio thread only. */
class BlockTransport
{
public:
    using Position = juce::AudioPlayHead::CurrentPositionInfo;

    /** The position copy a plug-in hands the chain, from JUCE's play-head answer: fields the host
        leaves out default to 120 bpm, 4/4, time 0, bar start 0, stopped. */
    static Position fromHost (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info) noexcept
    {
        Position p;
        p.bpm = 120.0;
        p.timeSigNumerator = 4;
        p.timeSigDenominator = 4;
        if (! info.hasValue())
            return p;

        p.bpm = info->getBpm().orFallback (120.0);
        if (const auto sig = info->getTimeSignature())
        {
            p.timeSigNumerator = sig->numerator;
            p.timeSigDenominator = sig->denominator;
        }
        p.timeInSamples = info->getTimeInSamples().orFallback (0);
        p.timeInSeconds = info->getTimeInSeconds().orFallback (0.0);
        p.ppqPosition = info->getPpqPosition().orFallback (0.0);
        p.ppqPositionOfLastBarStart = info->getPpqPositionOfLastBarStart().orFallback (0.0);
        p.editOriginTime = info->getEditOriginTime().orFallback (0.0);
        p.isPlaying = info->getIsPlaying();
        p.isRecording = info->getIsRecording();
        p.isLooping = info->getIsLooping();
        if (const auto loop = info->getLoopPoints())
        {
            p.ppqLoopStart = loop->ppqStart;
            p.ppqLoopEnd = loop->ppqEnd;
        }
        return p;
    }

    /** Starts a host block with its position; frames already processed go back to 0. */
    void beginHostBlock (const Position& hostPosition) noexcept
    {
        host = hostPosition;
        framesIntoHostBlock = 0;
        started = true;
    }

    /** Takes `position` as the host block's position when it differs from the current one
        (a new host block whose caller did not call beginHostBlock). */
    void follow (const Position& position) noexcept
    {
        if (! started || ! (position == host))
            beginHostBlock (position);
    }

    /** The position of the next internal block's first frame. */
    const Position& current (double sampleRate) noexcept
    {
        advanced = host;

        if (! host.isPlaying || framesIntoHostBlock == 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return advanced;

        const double seconds = (double) framesIntoHostBlock / sampleRate;
        advanced.timeInSamples = host.timeInSamples + framesIntoHostBlock;
        advanced.timeInSeconds = host.timeInSeconds + seconds;

        if (std::isfinite (host.bpm) && host.bpm > 0.0 && std::isfinite (host.ppqPosition))
        {
            advanced.ppqPosition = host.ppqPosition + seconds * host.bpm / 60.0;

            if (host.timeSigNumerator > 0 && host.timeSigDenominator > 0 && std::isfinite (host.ppqPositionOfLastBarStart))
            {
                const double barLength = 4.0 * host.timeSigNumerator / host.timeSigDenominator;
                const double barsMoved = std::floor ((advanced.ppqPosition - host.ppqPositionOfLastBarStart) / barLength);
                if (barsMoved > 0.0)
                    advanced.ppqPositionOfLastBarStart = host.ppqPositionOfLastBarStart + barsMoved * barLength;
            }
        }

        return advanced;
    }

    /** Counts the frames of an internal block as processed. */
    void advance (int numFrames) noexcept { framesIntoHostBlock += numFrames > 0 ? numFrames : 0; }

    /** Frames processed since the host block began. */
    int64_t getFramesIntoHostBlock() const noexcept { return framesIntoHostBlock; }

private:
    Position host;
    Position advanced;
    int64_t framesIntoHostBlock = 0;
    bool started = false;
};
} // namespace EffectRack
