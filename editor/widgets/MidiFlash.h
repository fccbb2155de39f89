#pragma once

#include <cmath>

/** A small envelope mixed into a widget that glows with the playing (the knobs, the logo meters,
    the dub light, the mixer lights). The widget's owner runs `flashStep` once per tick of its
    timer with the current input; the envelope decays, follows the input, and calls
    `applyFlash` only when the level to show changed, so a silent page repaints nothing.

    An intro attack (set `attacking`, `attackStep` and `peak`) makes the level rise on its own
    by `attackStep` per step until it reaches `peak`, unlimited in that phase; the displays clamp
    it. Message thread only. */
class MidiFlash
{
public:
    virtual ~MidiFlash() = default;

    float decay = 0.9f;        ///< factor applied to the envelope each step
    float envelope = 0.0f;     ///< decaying sum of the inputs
    float level = 0.0f;        ///< the level to show, 0..1 outside an attack
    float shownLevel = 0.01f;  ///< the level last handed to the widget
    bool attacking = false;    ///< rising on its own towards `peak`
    float attackStep = 0.0f;   ///< rise per step while attacking
    float peak = 1.0f;         ///< level at which the rise ends

    /** One tick with input x. A non-finite input counts as 0, so one bad reading cannot leave
        the envelope stuck at NaN. */
    void flashStep (float x)
    {
        if (! std::isfinite (x))
            x = 0.0f;

        if (attacking)
        {
            level += attackStep;
            envelope = level;
            if (level >= peak)
                attacking = false;
        }
        else
        {
            envelope = envelope * decay + x;
            level = envelope < 0.0f ? 0.0f : (envelope > 1.0f ? 1.0f : envelope);
        }

        if (level < 0.0005f)
            level = 0.0f;

        if (level != shownLevel || std::isnan (level) || std::isnan (shownLevel))
            applyFlash();

        shownLevel = level;
    }

    /** The value every flash widget shows for a level: the square root of the level limited to
        0..1, never below 0.001 (NaN counts as 0). */
    static float displayValue (float level) noexcept
    {
        if (! (level > 0.0f))
            return 0.001f;
        const float v = std::sqrt (level < 1.0f ? level : 1.0f);
        return v > 0.001f ? v : 0.001f;
    }

protected:
    /** Show `level`. */
    virtual void applyFlash() = 0;
};
