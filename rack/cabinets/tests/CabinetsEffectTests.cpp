/*
 * Checks the Cabinets effect by rendering noise through it and comparing the result with
 * references built beside it: a direct convolution, a set of doubling convolvers, or a second run
 * with other settings. A test fills SlotSetting values, Hosted turns them into parameter values on
 * a prepared effect, and render returns both output channels. Parameter changes show up in the
 * output and in the model's counters at the next render, so tests set first, render, then read.
 * Signal history stays in the effect between renders, which the tail, reset and glide tests rely
 * on. The state tests save and load the response names through a TSVSerializer.
 */
#include "Cabinets.h"
#include "RackTestHost.h"
#include "dsp/LagrangeRateConverter.h"
#include "RackEffectChecks.h"
#include "TSVSerializer.h"

#include "AllocationCounter.h"
#include "TestSignals.h"

#include <vesk/SingleThreadAccumulatingConvolver.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace EffectRack;

namespace
{
// One slot's settings in normalised units. The tests fill it by position, so the field order must
// stay as it is; trailing fields left out keep the defaults, and { true, 5 } means response 5, not
// inverted, no delay, centred.
struct SlotSetting
{
    bool on = false;
    int type = 0;
    bool phase = false;
    float delay = 0.0f;   ///< normalised (10 ms at 1)
    // Maps to 30 * level - 24 dB, so the default 0.5 is -9 dB and 1 is +6 dB.
    float level = 0.5f;
    // The left gain is 2 - 2 * pan and the right 2 * pan, so 0.5 leaves both sides at 1 and either
    // end doubles one side and silences the other.
    float pan = 0.5f;
};

// Aims at the middle of the index's 1/512 wide step, so float rounding cannot tip it into a
// neighbour: index 3 gives 3.5 / 512, about 0.0068.
float typeValue (int index) { return ((float) index + 0.5f) / 512.0f; }

/** A host with one prepared Cabinets instance. */
struct Hosted
{
    // The rate given here decides the kernel and buffer lengths that the tests later read from the
    // model.
    explicit Hosted (double rate, int instance = 1)
    {
        fx = static_cast<Cabinets*> (host.addEffect (new Cabinets (instance), instance));
        host.prepareHost (rate, 512);
    }

    // Writes all six parameters, so a field left out of the braces returns to its default instead
    // of keeping what an earlier call set.
    void set (int slot, const SlotSetting& s)
    {
        host.setEffectParam (*fx, Cabinets::onParam[slot], s.on ? 1.0f : 0.0f);
        host.setEffectParam (*fx, Cabinets::typeParam[slot], typeValue (s.type));
        host.setEffectParam (*fx, Cabinets::phaseParam[slot], s.phase ? 1.0f : 0.0f);
        host.setEffectParam (*fx, Cabinets::delayParam[slot], s.delay);
        host.setEffectParam (*fx, Cabinets::levelParam[slot], s.level);
        host.setEffectParam (*fx, Cabinets::panParam[slot], s.pan);
    }

    // Takes the channels by value because the effect works in place; the caller's input stays
    // intact for comparison. Both must have the same length, since only the left one's size is
    // passed on. A second call continues from the signal history of the first.
    std::pair<std::vector<float>, std::vector<float>> render (std::vector<float> left, std::vector<float> right, int block = 16)
    {
        RackTestHost::renderStandalone (*fx, left.data(), right.data(), (int) left.size(), host.getScratch(), {}, block);
        return { left, right };
    }

    RackTestHost host;
    Cabinets* fx = nullptr;
};

/** The mixed kernels built from the library alone (conversion, delay, normalisation, gains). */
std::pair<std::vector<double>, std::vector<double>> expectedKernels (const CabinetEffectModelSharedData& lib, double rate,
                                                                    const std::vector<SlotSetting>& slots, unsigned length,
                                                                    unsigned kernelLength)
{
    std::vector<double> left (length, 0.0), right (length, 0.0);
    for (const auto& s : slots)
    {
        if (! s.on)
            continue;
        const auto& e = lib.entry (s.type);
        std::vector<float> k (kernelLength);
        convertLagrange (e.samples.data(), (unsigned) e.samples.size(), e.rate, rate, k.data(), kernelLength);
        // The delay is cut to whole frames: 0.25 is 2.5 ms, which is 120 frames at 48 kHz and 110
        // (from 110.25) at 44.1 kHz.
        const auto offset = (unsigned) ((double) (10.0f * s.delay) * rate / 1000.0);
        // Dividing by the root of the mean square evens out the loudness of the responses. The
        // rate ratio makes up for the changed number of taps: a 96 kHz response at 48 kHz has half
        // as many, so each counts twice.
        const double norm = 1.0 / std::sqrt ((double) e.meanSquare) * (e.rate / rate) / 128.0;
        // Level 0.7 gives 30 * 0.7 - 24 = -3 dB, a factor of about 0.708; an inverted slot only
        // changes the sign.
        const double gain = std::pow (10.0, (30.0 * s.level - 24.0) / 20.0) * (s.phase ? -1.0 : 1.0);
        // The second condition keeps a delayed response inside the mixed buffer. With the model's
        // lengths at 48 kHz the longest delay ends at 480 + 4096 = 4576 of 4591, so nothing is
        // cut.
        for (unsigned i = 0; i < kernelLength && offset + i < length; ++i)
        {
            // Slots add up in the same two kernels. A pan of 0.2 weights the left by 1.6 and the
            // right by 0.4.
            left[offset + i] += k[i] * norm * gain * (2.0 - 2.0 * s.pan);
            right[offset + i] += k[i] * norm * gain * 2.0 * s.pan;
        }
    }
    return { left, right };
}

// Plain causal convolution, summed in double to keep the reference's own rounding far under the
// tolerance. Input before frame 0 counts as silence, and the result is as long as x, so the tail
// after the last input frame is dropped.
std::vector<double> convolve (const std::vector<float>& x, const std::vector<double>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t j = 0; j <= n && j < h.size(); ++j)
            y[n] += h[j] * x[n - j];
    return y;
}
} // namespace

TEST (Cabinets, OutputEqualsDirectConvolutionOfTheMixedSlotKernels)
{
    // Covers a delayed slot, an inverted one, one that is off and must add nothing, and one at the
    // longest delay and highest level.
    const std::vector<SlotSetting> slots {
        { true, 3, false, 0.25f, 0.7f, 0.2f },
        { true, 40, true, 0.0f, 0.4f, 0.9f },
        { false, 10, false, 0.5f, 0.9f, 0.5f },
        { true, 46, false, 1.0f, 1.0f, 0.5f },
    };
    // The built-in responses are at 96 kHz, so the three rates cover a plain copy, a conversion by
    // exactly two and one by a fractional ratio. Blocks of 37 do not line up with 16-frame steps.
    for (double rate : { 96000.0, 48000.0, 44100.0 })
        for (int block : { 16, 37 })
        {
            Hosted h (rate);
            for (int k = 0; k < 4; ++k)
                h.set (k, slots[(size_t) k]);
            // Each side gets its own noise, so swapped or mixed channels would show as an error.
            const auto inL = gvn::test::uniformNoise (2400, 11, 0.8f), inR = gvn::test::uniformNoise (2400, 12, 0.8f);
            const auto [outL, outR] = h.render (inL, inR, block);

            const auto& m = h.fx->getModel();
            // The first term is the longest delay, 10 ms, in frames: 441 at 44.1 kHz.
            EXPECT_EQ (m.bufferLength, (unsigned) (rate / 100.0) + m.kernelLength + 15);
            const auto [kL, kR] = expectedKernels (*h.fx->getLibrary(), rate, slots, m.bufferLength, m.kernelLength);
            const auto yL = convolve (inL, kL), yR = convolve (inR, kR);
            double worst = 0.0, peak = 0.0;
            for (size_t n = 0; n < yL.size(); ++n)
            {
                worst = std::max ({ worst, std::abs (outL[n] - yL[n]), std::abs (outR[n] - yR[n]) });
                peak = std::max ({ peak, std::abs (yL[n]), std::abs (yR[n]) });
            }
            // The tolerance below is relative to the peak, so the reference must carry a real
            // signal for it to mean anything.
            EXPECT_GT (peak, 0.05);
            EXPECT_LT (worst, 2e-5 * peak) << rate << " Hz, blocks of " << block;
        }
}

// The output the cabinets played with the doubling convolvers (one per slot and side, chunk by
// chunk, the slot's delay inside its kernel), rebuilt here from the kit's doubling convolver: the
// effect sounds the same to float rounding (-100 dB of the peak) over three kernel lengths, with
// every slot's schedule phase in play, at 48 and 96 kHz, in 16-frame and odd calls.
TEST (Cabinets, SoundsAsTheDoublingConvolversPlayedIt)
{
    const std::vector<SlotSetting> slots {
        { true, 3, false, 0.25f, 0.7f, 0.2f },
        { true, 40, true, 0.0f, 0.4f, 0.9f },
        { true, 21, false, 0.6f, 0.9f, 0.5f },
        { true, 46, false, 1.0f, 1.0f, 0.35f },
    };
    for (double rate : { 48000.0, 96000.0 })
        for (int block : { 16, 37 })
        {
            Hosted h (rate);
            for (int k = 0; k < 4; ++k)
                h.set (k, slots[(size_t) k]);
            const auto& m = h.fx->getModel();
            // Long enough for the late parts of the kernels to act on a full history; at 48 kHz it
            // is 3 * 4096 + 1000 = 13288 frames.
            const size_t total = 3 * m.kernelSize + 1000;
            const auto inL = gvn::test::uniformNoise (total, 31, 0.8f), inR = gvn::test::uniformNoise (total, 32, 0.8f);
            const auto [outL, outR] = h.render (inL, inR, block);

            std::vector<float> refL (total, 0.0f), refR (total, 0.0f), kernel (m.bufferLength), y (total);
            for (const auto& s : slots)
            {
                // The kernel comes from the effect's own builder, with the delay in milliseconds,
                // so this test judges the convolution and mixing. The kernel's content is checked
                // against the library in the test above.
                h.fx->buildSlotKernel (s.type, 10.0f * s.delay, kernel.data());
                const float dB = 30.0f * s.level - 24.0f;
                const float gain = (float) std::pow (10.0, (double) dB * 0.05) * (s.phase ? -1.0f : 1.0f);
                for (int side = 0; side < 2; ++side)
                {
                    // A new convolver for each slot and side starts with an empty history, so no
                    // signal carries over from the previous pass.
                    vesk::SingleThreadAccumulatingConvolver c;
                    unsigned size = 16;
                    // Doubles up to the first power of two that holds the whole buffer: 4591 gives
                    // 8192.
                    while (size < m.bufferLength)
                        size *= 2;
                    c.init (16, size);
                    c.set_kernel (kernel.data(), m.bufferLength);
                    const auto& in = side == 0 ? inL : inR;
                    // Feeds 16 frames a call, the block size given to init. A remainder shorter
                    // than that is not processed and stays 0 in y.
                    for (size_t pos = 0; pos + 16 <= total; pos += 16)
                        c.process_online (in.data() + pos, y.data() + pos);
                    // Level, phase and pan are plain factors, so applying them after the
                    // convolution equals having them in the kernel.
                    const float g = side == 0 ? (2.0f - 2.0f * s.pan) * gain : 2.0f * s.pan * gain;
                    auto& ref = side == 0 ? refL : refR;
                    for (size_t n = 0; n < total; ++n)
                        ref[n] += g * y[n];
                }
            }
            double worst = 0.0, peak = 0.0;
            // Stops short of the frames the reference may not have: of 13288 only 13280 are
            // filled, and the last n compared is 13272.
            for (size_t n = 0; n + 16 <= total; ++n)
            {
                worst = std::max ({ worst, (double) std::abs (outL[n] - refL[n]), (double) std::abs (outR[n] - refR[n]) });
                peak = std::max ({ peak, (double) std::abs (refL[n]), (double) std::abs (refR[n]) });
            }
            EXPECT_GT (peak, 0.05);
            std::printf ("TMPDB %f %d %f\n", rate, block, 20.0 * std::log10 (worst / peak));
            EXPECT_LT (worst, 1e-5 * peak) << rate << " Hz, blocks of " << block << ": " << 20.0 * std::log10 (worst / peak) << " dB";
        }
}

TEST (Cabinets, SizesAndValueTexts)
{
    Hosted h (48000.0);
    EXPECT_EQ (h.fx->getModel().bufferLength, 4591u);   // 480 + 4096 + 15
    // Matches a built-in response of 8192 samples at 96 kHz brought down to 48 kHz.
    EXPECT_EQ (h.fx->getModel().kernelSize, 4096u);      // the response alone: the delay is a ring

    // The expected texts follow the gain formulas: level 0.5 is 30 * 0.5 - 24 = -9 dB, and pan
    // 0.25 is shown on a scale from -1 to 1 as 2 * 0.25 - 1 = -0.5.
    auto text = [&] (int local, float v) { return h.fx->param (local).textFunction (ParamNormalizedValue { v, 1 }); };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (text (Cabinets::delayParam[k], 0.5f), "5.00 ms");
        EXPECT_EQ (text (Cabinets::levelParam[k], 0.5f), "-9.0 db");
        EXPECT_EQ (text (Cabinets::levelParam[k], 1.0f), "6.0 db");
        EXPECT_EQ (text (Cabinets::panParam[k], 0.25f), "-0.5");
    }
}

TEST (Cabinets, DefaultsPassTheAudioAndSwitchingOffClearsTheTail)
{
    Hosted h (48000.0);
    const auto in = gvn::test::uniformNoise (512, 3, 0.7f);
    // No slot is on by default, and the comparison is exact: the input must come through bit for
    // bit, not merely at unity gain.
    auto [l, r] = h.render (in, in);
    EXPECT_EQ (l, in);
    EXPECT_EQ (r, in);

    h.set (0, { true, 0 });
    // Fills the convolution history, so that there is a tail to be cleared.
    h.render (in, in);
    h.host.setEffectParam (*h.fx, Cabinets::onParam[0], 0.0f);
    std::tie (l, r) = h.render (in, in);
    // The first call (16 frames) cross-fades to the untouched input.
    EXPECT_EQ (std::vector<float> (l.begin() + 16, l.end()), std::vector<float> (in.begin() + 16, in.end()));
    std::tie (l, r) = h.render (in, in);
    EXPECT_EQ (l, in);

    // On again over silence: nothing of the old signal comes back.
    h.host.setEffectParam (*h.fx, Cabinets::onParam[0], 1.0f);
    std::tie (l, r) = h.render (std::vector<float> (512, 0.0f), std::vector<float> (512, 0.0f));
    // Exact zeros: a history that had merely faded or been paused would fail here.
    EXPECT_EQ (l, std::vector<float> (512, 0.0f));
}

TEST (Cabinets, PanPhaseAndCancellation)
{
    const auto in = gvn::test::uniformNoise (1024, 4, 0.7f);
    auto run = [&] (const std::vector<SlotSetting>& slots)
    {
        // A new host for each run, so the runs differ in their settings alone and share no
        // history.
        Hosted h (48000.0);
        for (size_t k = 0; k < slots.size(); ++k)
            h.set ((int) k, slots[k]);
        return h.render (in, in);
    };
    const auto plain = run ({ { true, 5 } });
    const auto inverted = run ({ { true, 5, true } });
    const auto hardLeft = run ({ { true, 5, false, 0.0f, 0.5f, 0.0f } });
    const auto hardRight = run ({ { true, 5, false, 0.0f, 0.5f, 1.0f } });
    // Same response, delay and level with opposite phase, so the two slots must sum to silence.
    const auto cancelled = run ({ { true, 20, false, 0.3f }, { true, 20, true, 0.3f } });
    double energy = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        EXPECT_NEAR (inverted.first[i], -plain.first[i], 1e-6f);
        EXPECT_NEAR (hardLeft.first[i], 2.0f * plain.first[i], 1e-5f);
        // The gain on the far side is exactly 0, so no tolerance is needed.
        EXPECT_EQ (hardLeft.second[i], 0.0f);
        EXPECT_EQ (hardRight.first[i], 0.0f);
        EXPECT_NEAR (hardRight.second[i], 2.0f * plain.second[i], 1e-5f);
        EXPECT_NEAR (cancelled.first[i], 0.0f, 1e-7f);
        energy += plain.first[i] * plain.first[i];
    }
    // Silence would pass every comparison in the loop, so the plain run must have real energy.
    EXPECT_GT (energy, 1.0);
}

TEST (Cabinets, OnlyResponseChangesRebuildKernels)
{
    Hosted h (48000.0);
    h.set (0, { true, 7 });
    const auto in = gvn::test::uniformNoise (64, 9);
    h.render (in, in);
    // A reference to the live model: the counters read below move on with each render.
    const auto& m = h.fx->getModel();
    EXPECT_EQ (m.kernelBuilds, 1);   // the slot that is on
    const int remixes = m.remixes;

    h.render (in, in);
    EXPECT_EQ (m.remixes, remixes);   // nothing changed

    // 0.9 differs from the current value of each of these, so every pass is a real change and
    // costs one remix, four in all, while the response kernel is reused.
    for (int local : { Cabinets::levelParam[0], Cabinets::panParam[0], Cabinets::phaseParam[0], Cabinets::delayParam[0] })
    {
        h.host.setEffectParam (*h.fx, local, 0.9f);
        h.render (in, in);
    }
    EXPECT_EQ (m.kernelBuilds, 1);
    EXPECT_EQ (m.remixes, remixes + 4);

    h.host.setEffectParam (*h.fx, Cabinets::typeParam[0], typeValue (9));
    h.render (in, in);
    h.host.setEffectParam (*h.fx, Cabinets::onParam[1], 1.0f);
    h.render (in, in);
    // One build from the start, one for the new type and one for slot 1 coming on.
    EXPECT_EQ (m.kernelBuilds, 3);
}

// A change inside a run moves from the old setting's output to the new one's linearly over the
// call it arrives in: exactly the blend of two runs that kept either setting all along.
TEST (Cabinets, ChangesGlideOverOneCall)
{
    struct Case
    {
        const char* name;
        SlotSetting before, after;
    };
    const Case cases[] {
        { "level", { true, 14, false, 0.2f, 0.1f, 0.5f }, { true, 14, false, 0.2f, 1.0f, 0.5f } },
        { "pan", { true, 14, false, 0.2f, 0.6f, 0.0f }, { true, 14, false, 0.2f, 0.6f, 1.0f } },
        { "phase", { true, 14, false, 0.2f, 0.6f, 0.5f }, { true, 14, true, 0.2f, 0.6f, 0.5f } },
        { "delay", { true, 14, false, 0.0f, 0.6f, 0.5f }, { true, 14, false, 1.0f, 0.6f, 0.5f } },
    };
    // 1024 is a whole number of 32-frame calls, so the change arrives exactly at the start of a
    // call.
    const int block = 32, switchAt = 1024, total = 1600;
    const auto inL = gvn::test::uniformNoise ((size_t) total, 21, 0.8f), inR = gvn::test::uniformNoise ((size_t) total, 22, 0.8f);
    for (const auto& c : cases)
    {
        // Both halves run on one instance, so the changed setting meets the history collected
        // before the switch. With change false it gives the old setting throughout.
        auto run = [&] (bool change)
        {
            Hosted h (48000.0);
            h.set (0, c.before);
            auto l = inL, r = inR;
            RackTestHost::renderStandalone (*h.fx, l.data(), r.data(), switchAt, h.host.getScratch(), {}, block);
            if (change)
                h.set (0, c.after);
            RackTestHost::renderStandalone (*h.fx, l.data() + switchAt, r.data() + switchAt, total - switchAt, h.host.getScratch(), {}, block);
            return std::pair { l, r };
        };
        auto runAfter = [&]
        {
            Hosted h (48000.0);
            h.set (0, c.after);
            return h.render (inL, inR, block);
        };
        const auto before = run (false), changed = run (true), after = runAfter();
        double worst = 0.0, peak = 0.0;
        for (int n = 0; n < total; ++n)
        {
            // The weight of the new setting: 0 before the switch, 1/32 at frame 1024, and 1 from
            // frame 1055, the last of that call. From there the output must equal the run that had
            // the new setting all along, even for a longer delay.
            const float f = n < switchAt ? 0.0f : std::min (1.0f, (float) (n - switchAt + 1) / (float) block);
            for (int side = 0; side < 2; ++side)
            {
                const auto& b = side == 0 ? before.first : before.second;
                const auto& a = side == 0 ? after.first : after.second;
                const auto& y = side == 0 ? changed.first : changed.second;
                const double expected = b[(size_t) n] + ((double) a[(size_t) n] - b[(size_t) n]) * f;
                worst = std::max (worst, std::abs (y[(size_t) n] - expected));
                peak = std::max (peak, std::abs (expected));
            }
        }
        EXPECT_GT (peak, 0.05) << c.name;
        EXPECT_LT (worst, 1e-5 * peak) << c.name;
    }
}

TEST (Cabinets, RebuildAndRemixAllocateNothing)
{
    Hosted h (48000.0);
    for (int k = 0; k < 4; ++k)
        h.set (k, { true, 10 * k + 1 });
    auto left = gvn::test::uniformNoise (256, 1), right = gvn::test::uniformNoise (256, 2);
    // Builds the first four kernels before counting starts.
    h.render (left, right);

    gvn::test::AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        // Each pass changes the level of one slot, the delay of the next and the type of the one
        // after, so every call has to both remix and rebuild. The types i * 3 reach at most 57,
        // inside the built-in range, and never repeat a slot's current one.
        h.fx->getParamHost()->parameter (h.fx->getParamIndex (Cabinets::levelParam[i % 4])).value.store ((float) i / 20.0f);
        h.fx->getParamHost()->parameter (h.fx->getParamIndex (Cabinets::delayParam[(i + 1) % 4])).value.store ((float) i / 20.0f);
        h.fx->getParamHost()->parameter (h.fx->getParamIndex (Cabinets::typeParam[(i + 2) % 4])).value.store (typeValue (i * 3));
        // Renders straight into the existing buffers, because Hosted::render copies vectors and
        // would itself be counted.
        RackTestHost::renderStandalone (*h.fx, left.data(), right.data(), 256, h.host.getScratch(), {});
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GE (h.fx->getModel().kernelBuilds, 24);   // four, then a response change per call
}

TEST (Cabinets, PropertyChecks)
{
    const checks::EffectUnderTest cabinets { [] { return new Cabinets(); } };
    EXPECT_TRUE (checks::staysFiniteAndBounded (cabinets, 50.0f));

    // Reset forgets the signal history, with slots on.
    Hosted used (48000.0), fresh (48000.0);
    used.set (0, { true, 12, false, 0.2f });
    fresh.set (0, { true, 12, false, 0.2f });
    used.render (gvn::test::uniformNoise (4096, 5), gvn::test::uniformNoise (4096, 6));
    // Must clear the signal but keep the parameters: the comparison with the fresh instance starts
    // at frame 0 and has the same slot on.
    used.fx->reset();
    const auto probe = gvn::test::uniformNoise (1024, 7);
    const auto a = used.render (probe, probe), b = fresh.render (probe, probe);
    for (size_t i = 0; i < probe.size(); ++i)
        ASSERT_NEAR (a.first[i], b.first[i], 1e-5f) << i;
}

//==============================================================================
TEST (CabinetsState, TwoInstancesKeepTheirOwnNames)
{
    // Lives outside the block, so the second pair of effects can learn the types only from what
    // was saved.
    TSVSerializer state;
    {
        RackTestHost host;
        auto* one = static_cast<Cabinets*> (host.addEffect (new Cabinets (1), 1));
        auto* two = static_cast<Cabinets*> (host.addEffect (new Cabinets (2), 2));
        host.prepareHost (48000.0, 512);
        for (int k = 0; k < 4; ++k)
        {
            host.setEffectParam (*one, Cabinets::typeParam[k], typeValue (10 + k));
            host.setEffectParam (*two, Cabinets::typeParam[k], typeValue (50 + k));
        }
        // Breaks the regular 10 + k pattern, so a mix-up between slots shows. Slot index 2 is
        // saved under a key ending in 3.
        host.setEffectParam (*one, Cabinets::typeParam[2], typeValue (57));
        one->saveExtraState (state);
        two->saveExtraState (state);
    }
    EXPECT_EQ (state.getString ("GVNAmpCabinet1PresetType3"), "Vform1");
    EXPECT_EQ (state.getString ("GVNAmpCabinet2PresetType1"), "Solo103");
    EXPECT_EQ (state.getString ("GVNAmpCabinetPresetType1"), "Solo103");   // shared keys: the last saved

    RackTestHost host;
    auto* one = static_cast<Cabinets*> (host.addEffect (new Cabinets (1), 1));
    auto* two = static_cast<Cabinets*> (host.addEffect (new Cabinets (2), 2));
    // The shared keys now hold the second instance's names, so the first gets its types back only
    // if its own keys take precedence.
    one->loadExtraState (state);
    two->loadExtraState (state);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (one->paramChoice (Cabinets::typeParam[k]), k == 2 ? 57 : 10 + k) << k;
        EXPECT_EQ (two->paramChoice (Cabinets::typeParam[k]), 50 + k) << k;
    }
}

TEST (CabinetsState, LegacyKeysMissingKeysAndUnknownNames)
{
    RackTestHost host;
    auto* one = static_cast<Cabinets*> (host.addEffect (new Cabinets (1), 1));
    auto* two = static_cast<Cabinets*> (host.addEffect (new Cabinets (2), 2));
    for (int k = 0; k < 4; ++k)
    {
        // Starts from 30, which none of the loads below should give, so a slot left untouched by
        // loading is noticed.
        host.setEffectParam (*one, Cabinets::typeParam[k], typeValue (30));
        host.setEffectParam (*two, Cabinets::typeParam[k], typeValue (30));
    }

    // A state of an earlier version: only the shared keys; names that are not in the library
    // (or look like paths) select entry 0.
    TSVSerializer legacy;
    legacy.setString ("GVNAmpCabinetPresetType1", "German_far_414");
    legacy.setString ("GVNAmpCabinetPresetType2", "../../user_cab_dsp/evil");
    legacy.setString ("GVNAmpCabinetPresetType3", "vform1");   // names match case-sensitively
    legacy.setString ("GVNAmpCabinetPresetType4", "Metal_far_17");
    one->loadExtraState (legacy);
    two->loadExtraState (legacy);
    for (auto* fx : { one, two })
    {
        EXPECT_EQ (fx->paramChoice (Cabinets::typeParam[0]), 31);
        EXPECT_EQ (fx->paramChoice (Cabinets::typeParam[1]), 0);
        EXPECT_EQ (fx->paramChoice (Cabinets::typeParam[2]), 0);
        EXPECT_EQ (fx->paramChoice (Cabinets::typeParam[3]), 41);
    }

    // No keys at all: entry 0 everywhere.
    host.setEffectParam (*one, Cabinets::typeParam[0], typeValue (30));
    // Slots 0 and 3 stood at 30 and 41, so missing keys must actively select entry 0 and not leave
    // the slot alone.
    one->loadExtraState (TSVSerializer {});
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (one->paramChoice (Cabinets::typeParam[k]), 0);

    // A type step beyond the library is saved as the last entry's name.
    host.setEffectParam (*one, Cabinets::typeParam[0], typeValue (300));
    TSVSerializer saved;
    // The parameter has 512 steps, more than the library has entries here, so 300 falls back to
    // the last one. Vform98 is the last built-in response, so this expects the user folder to add
    // none.
    one->saveExtraState (saved);
    EXPECT_EQ (saved.getString ("GVNAmpCabinet1PresetType1"), "Vform98");
}
