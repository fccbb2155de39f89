#include "MakeLib.h"

#include "dyna/DynaStartupTables.h"
#include "GuitarNeckInfo.h"
#include "SampleCatalogue.h"
#include "StringModel.h"

#include <cmath>
#include <thread>

namespace MakeLib
{
const std::vector<SetPlan>& sets()
{
    static const std::vector<SetPlan> table {
        { "opn_solo_first_slow", Voice::open, true },
        { "mut_solo_first_slow", Voice::muted, true },
        { "pkn_solo_first_slow", Voice::picked, true },
        { "opn_solo_down_morph_slow", Voice::glideDown, false },
        { "mut_solo_down_morph_slow", Voice::glideDown, false },
        { "pkn_solo_down_morph_slow", Voice::glideDown, false },
        { "opn_solo_upper_morph_slow", Voice::glideUp, false },
        { "mut_solo_upper_morph_slow", Voice::glideUp, false },
        { "pkn_solo_upper_morph_slow", Voice::glideUp, false },
        { "opn_solo_same_morph_slow", Voice::legato, false },
        { "mut_solo_same_morph_slow", Voice::legato, false },
        { "pkn_solo_same_morph_slow", Voice::legato, false },
        { "opn_solo_empty_slow", Voice::legato, false },
        { "mut_solo_empty_slow", Voice::legato, false },
        { "pkn_solo_empty_slow", Voice::legato, false },
        { "idea00", Voice::open, false, true },
        { "ideaharm13", Voice::harmonic, false, true },
        { "pinchharm", Voice::pinchHarmonic, false, true },
        { "picktrmlo", Voice::tremolo, false, true },
        { "softviolinattack", Voice::swell, false, true },
        { "opnnormalrel", Voice::releaseOpen, false },
        { "mutnormalrel", Voice::releaseMuted, false },
        { "resonance", Voice::resonance, false },
        { "foreversolotail", Voice::tailSolo, false },
        { "foreverchordtail", Voice::tailChord, false },
    };
    return table;
}

const std::vector<int>& noiseNumbers()
{
    static const std::vector<int> numbers = [] {
        std::vector<int> n;
        for (int i = 0; i <= 33; ++i)   // pick noises 0-6, strum scrapes 7-33 (per string, up and down)
            n.push_back (i);
        for (int i = 60; i <= 65; ++i)  // hand and cluster noises
            n.push_back (i);
        for (int i = 89; i <= 127; ++i) // noise keys: fret squeaks and slides
            n.push_back (i);
        return n;
    }();
    return numbers;
}

const std::vector<SizePlan>& sizes()
{
    static const std::vector<SizePlan> table {
        // Plucks are always picked at velocity index 100 (releases at 110): one velocity layer
        // serves them all, and the size goes into length, which the sound needs.
        { "tiny", { 0, 12 }, { 64, 120 }, 2, 1, 0.05, 0.03, 0.05, 0.02, 0.05 },
        { "small", { 0, 7, 14, 21 }, { 120 }, 2, 1, 3.0, 1.2, 12.0, 0.12, 0.6 },
        { "large", { 0, 3, 6, 9, 12, 15, 18, 21, 24 }, { 50, 90, 127 }, 3, 3, 5.0, 2.5, 12.0, 0.4, 0.6 },
    };
    return table;
}

const SizePlan* sizeNamed (const juce::String& name)
{
    for (const auto& s : sizes())
        if (name == s.name)
            return &s;
    return nullptr;
}

int leadInFrames() { return (int) std::lround (leadInMs * StringModel::sampleRate / 1000.0); }

namespace
{
bool isTail (Voice v) { return v == Voice::resonance || v == Voice::tailSolo || v == Voice::tailChord; }
bool isStringTail (Voice v) { return v == Voice::tailSolo || v == Voice::tailChord; }
bool isRelease (Voice v) { return v == Voice::releaseOpen || v == Voice::releaseMuted; }

/** One sample to render. */
struct Job
{
    juce::String name;
    Voice voice;
    int note;
    int velocity;
    double seconds;
    std::uint32_t seed;
    int noiseNumber = -1;
    /** The core open pluck and the tails: the zone's one string (seed, top velocity, pluck length
        in frames with the lead-in) that they share, so they add up in phase. */
    bool coherent = false;
    std::uint32_t stringSeed = 0;
    int stringVelocity = 127;
    int openFrames = 0;
    int roundRobin = 0;
    std::vector<std::int32_t> frames;
};

// Recording levels. A real multi-sampled library is recorded with headroom, and the instrument's
// output stage (x4.31, about +12.7 dB) plus the pluck accents and gains assume it: a pluck written
// near full scale clips on a single note and heavily on every chord. So every sample is written
// at its own level below full scale:
//  - plucks: `pluckHeadroom` (-18 dB) times 0.25 + 0.6 v, v = velocity 0..1. The loudest layer
//    (v = 1) peaks at -19.4 dBFS in the file, the softest possible (v = 0) at -30.1 dBFS; the small
//    library's layers 64 and 120 sit at -23.2 and -19.8 dBFS. The ratio between layers (the
//    dynamics) is that of the formula. One loud note through the instrument then peaks near
//    -12 dBFS, which leaves room for seven strings strummed together and doubling: the demo
//    phrase peaks near -4 dBFS.
//  - tails: the same -18 dB times `tailLevel` (-27.1 dBFS peak), resonance times 0.3 (-28.5 dBFS),
//    since they sound with and after the plucks.
//  - pick clicks, strum scrapes, hand knocks and fret squeaks: -38 dBFS, about 18 dB under the
//    loudest pluck, as these noises sit well under the notes on a real guitar.
//  - release squeaks: -40 dBFS (open) and -44 dBFS (muted).
constexpr double pluckHeadroom = 0.12589254117941673;      // -18 dB
constexpr double noisePeak = 0.012589254117941673;         // -38 dBFS
constexpr double releaseOpenPeak = 0.01;                   // -40 dBFS
constexpr double releaseMutedPeak = 0.0063095734448019325; // -44 dBFS

double frequencyOf (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

/** T60 of a string's fundamental: low wound strings ring longest (20 s at B1, 18.5 s at E2,
    11.3 s at E4, 5.6 s at B5), as long as a recorded electric guitar's: with about half of that
    the demo's notes died twice as fast as recorded ones. */
double decayOf (int note) { return std::clamp (20.0 - (note - 35) * 0.3, 4.0, 20.0); }

/** Extra loss of the wound strings' highs, dB/s per kHz: on every wound string, and more again
    from D3 down to B1 (see highLossOf). */
constexpr double highLossWound = 24.0, highLossLowest = 16.0;

/** Stiffness of the wound strings as a part of 0.08 + 0.25 x (80 - note) / 45: the full value
    would put E2's 40th partial at 40.95 f0, and through the high-gain presets the clippers would
    make the stretched partials of keys 35-50 beat between their harmonics; at a tenth they stay
    -23 dB or less there, and a low note's partials still sit a little sharp. */
constexpr double woundStiffnessScale = 0.1;

/** T60 of the damped voices' fundamentals, and the fall that ends them (by 60 dB, exponential).
    A palm on a wound string takes most of its energy within a few cycles: 60 dB in 70 ms. The
    amplifiers of the high-gain presets lift whatever is left of a chug by 30 dB or more: at a
    T60 of 0.18 s each chug of sixteenths at 140 bpm still rings into the next pick and the line
    drones (3-8 dB from a chug's peak to the dip before the next, against 20 dB and more). */
constexpr double mutedDecaySeconds = 0.07, pickedDecaySeconds = 0.07, mutedFadeSeconds = 0.4;

/** Peak of the damped voices against the level formula's. */
constexpr double dampedPeak = 0.8;

/** Wound strings are stiff (see StringModel::Pluck::stiffness): their partials sit audibly sharp,
    more so the lower the note. The plain top strings are harmonic: real ones keep their partials
    within a few cents of the harmonics, and any spread there is what a high-gain chain (a drive
    pedal into a fully driven amplifier, which switches on the signal's sign) turns into lines
    between the harmonics: the note's shape drifts as its partials slip against each other, and
    so does where the clipper switches. With the wound strings' stiffness carried up to the top
    (B = 3.4e-5 at E4) keys 64 and 67 through the demo state at high gain measured -30.6 and
    -28.4 dB between their harmonics, and still about -27 dB at a real plain string's B (1.4e-5);
    harmonic, -56 and -61 dB. The stiffness falls to 0 over G#3 to B3. */
double stiffnessOf (int note)
{
    const double wound = woundStiffnessScale * (0.08 + 0.25 * std::clamp ((80.0 - note) / 45.0, 0.0, 1.0));
    return wound * std::clamp ((59.0 - note) / 7.0, 0.0, 1.0);
}

/** Loss of the upper partials in dB/s per kHz: the plain strings keep their highs for seconds
    (4), the wound strings lose them several times faster, the lower and heavier the string the
    more (a wound string's winding damps its upper partials). Through a high-gain chain the
    stiff wound strings' upper partials, stretched sharp of the harmonics, beat against each
    other in the clippers: the faster they fade, the sooner a low note sounds in tune. */
double highLossOf (int note)
{
    const double wound = std::clamp ((59.0 - note) / 7.0, 0.0, 1.0);
    return 4.0 + wound * (highLossWound + highLossLowest * std::clamp ((52.0 - note) / 17.0, 0.0, 1.0));
}

/** The pickup (coil and cable): a resonant low-pass every string sample goes through. */
constexpr double pickupHz = 3000.0, pickupQ = 1.0;

/** The pick lets go of the string over 0.8 ms: the onset rises, not a step from zero. */
constexpr double pickRampSeconds = 0.0008;

/** What every string sample shares: the pickup, the pick's onset, the string's loss of highs. */
void voiceString (StringModel::Pluck& p, int note)
{
    p.highLossPerKhz = highLossOf (note);
    p.pickupHz = pickupHz;
    p.pickupQ = pickupQ;
    p.pickRampSeconds = pickRampSeconds;
}

/** A noise as the pickup hears it (what it loses above the resonance is not made up for). */
std::vector<float> pickedUp (std::vector<float> x)
{
    StringModel::pickup (x, pickupHz, pickupQ);
    return x;
}

/** Tail level against the ringing part of a loud pluck: a little under it, so the two add up to
    a smooth decay where the pluck fades. */
constexpr double tailLevel = 0.6;

/** The pick click that tells the round robins of the core open pluck apart, against its string. */
constexpr double pickClickLevel = 0.1;

/** RMS over a pluck's first 0.3 s against its peak that the levels are set to (a typical value
    of the string model's plucks). */
constexpr double pluckRms = 0.24;

/** The span from the pick over which that loudness is measured: short, so that how fast a string
    loses its highs (the wound strings lose them within a few tenths of a second) does not read
    as a soft pluck and lift its pick. */
constexpr double loudnessSeconds = 0.12;

/** The most that gain may lift a pluck whose highs fall fast (a wound string's pick is a short
    bright spike over a duller body: lifted to the body's loudness, the spike stood 3 dB over an
    open plain string's). */
constexpr double maxLoudnessGain = 1.2;

/** RMS of x between two times in seconds (normalised samples). */
double rmsOf (const std::vector<float>& x, double from, double to)
{
    const auto a = (size_t) (from * StringModel::sampleRate), b = std::min (x.size(), (size_t) (to * StringModel::sampleRate));
    double s = 0;
    for (size_t i = a; i < b; ++i)
        s += (double) x[i] * x[i];
    return b > a ? std::sqrt (s / (double) (b - a)) : 0.0;
}

juce::String three (int v) { return juce::String (v).paddedLeft ('0', 3); }

std::vector<float> withLeadIn (const std::vector<float>& x)
{
    std::vector<float> out ((size_t) leadInFrames(), 0.0f);
    out.insert (out.end(), x.begin(), x.end());
    return out;
}

//==============================================================================
// The core open pluck and its tail. The voice plays its tail (layer 2) from 13.3 % of the pluck
// sample's length on, fading it in from the voice's start with its own curve; a tail frame m
// sounds with pluck frame m + D. Both are cut from one rendering S of the zone's string: the tail
// is S from D on, the pluck is S until the tail has taken over, faded by exactly what the tail
// gains. Pluck and tail then add up to S itself, with no cancellation where one hands over to the
// other (two separately excited strings had partials of fixed, often opposite phase, and the
// bands dipped by up to 11 dB there). Round robins differ in their pick click only.

/** The string the core open pluck and the tails of a note share. */
StringModel::Pluck coherentString (int note, std::uint32_t stringSeed, double seconds)
{
    StringModel::Pluck p;
    p.frequency = frequencyOf (note);
    p.seconds = seconds;
    p.seed = stringSeed;
    // Picked hard and bright; the highs then fall fast for the first tens of milliseconds. A note
    // picked again over a ringing one so rises above it in the highs, as on a real string, and the
    // pick does not leave the note's whole first second bright.
    p.brightness = 1.0;
    p.stiffness = stiffnessOf (note);
    p.decaySeconds = decayOf (note);
    p.fadeSeconds = 0.0;
    p.earlyDamping = 62.0;
    p.earlyDampingSeconds = 0.025;
    voiceString (p, note);
    return p;
}

/** The voice's tail hand-over for a pluck sample of n frames: where layer 2 enters (D) and its
    fade-in gain at source frame t of the voice (as the voice's reader computes them). */
struct TailHandOver
{
    std::int64_t entry = 0;
    std::int64_t fadeFrames = 0;
    double exponent = 1.0, gain = 1.0;   ///< the tail's own level in the voice

    explicit TailHandOver (std::int64_t n)
    {
        const auto& other = DynaOtherData::getInstance();
        entry = (((std::int64_t) ((float) n * other.tailStartFraction[0])) + 8) & ~std::int64_t (15);
        fadeFrames = ((std::int64_t) other.tailFadeFrames + 2) & ~std::int64_t (3);
        exponent = other.tailFadeExponent;
        gain = std::pow (10.0, other.tailGainDb / 20.0);
    }
    double fadeAt (std::int64_t t) const { return t >= fadeFrames ? 1.0 : std::pow ((double) t / (double) fadeFrames, exponent); }
};

/** The tail's own fade-in in its file (so a pluck of another set under it meets it gently). */
constexpr double tailFileFadeSeconds = 0.3;
double tailFileFade (std::int64_t m) { return std::min (1.0, (double) m / (tailFileFadeSeconds * StringModel::sampleRate)); }

/** The peak the core open pluck's string is written at (before the 24-bit scale), the pick click's
    room included: the tail uses it too. */
double coherentScale (const std::vector<float>& s, int velocity)
{
    const double v = velocity / 127.0;
    const double loudness = rmsOf (s, 0.0, loudnessSeconds);
    const double gain = loudness > 0.0 ? std::clamp (pluckRms / loudness, 0.5, maxLoudnessGain) : 1.0;
    return pluckHeadroom * (0.25 + 0.6 * v) * gain / (1.0 + pickClickLevel);
}

void renderCoherent (Job& job)
{
    using namespace StringModel;
    const int lead = leadInFrames();
    const std::int64_t n = job.openFrames;
    const TailHandOver hand (n);
    if (isStringTail (job.voice))
    {
        const double seconds = (double) (hand.entry - lead) / sampleRate + job.seconds;
        auto s = pluck (coherentString (job.note, job.stringSeed, std::max (seconds, 0.31)));
        const double scale = coherentScale (s, job.stringVelocity) / hand.gain;
        const int length = std::max (1, (int) (job.seconds * sampleRate));
        const int fade = std::max (1, (int) std::min (0.3 * length, 2.5 * sampleRate));
        std::vector<float> tail ((size_t) length);
        // The recording's own noise floor, 100 dB under the string's peak: a high string decays
        // below what 24 bits hold within the tail, and a tail that turns into digital silence
        // while the key is held is heard as the note stopping once an amplifier's gain lifts it.
        std::uint32_t noise = job.stringSeed * 2654435761u + 1u;
        double floorState = 0.0;
        const auto floorNoise = [&] {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            floorState += 0.3 * (((double) noise / 2147483648.0 - 1.0) - floorState);
            return 2.0e-5 * floorState;
        };
        for (int m = 0; m < length; ++m)
        {
            const std::int64_t i = m + hand.entry - lead;
            double e = tailFileFade (m);
            if (m >= length - fade)
            {
                const double t = (double) (m - (length - fade)) / fade;
                e *= std::pow (10.0, -3.0 * t) * (t > 0.98 ? (1.0 - t) / 0.02 : 1.0);
            }
            const double string = i >= 0 && i < (std::int64_t) s.size() ? s[(size_t) i] : 0.0;
            tail[(size_t) m] = (float) ((string + floorNoise()) * e);
        }
        job.frames = to24Bit (tail, std::min (1.0, scale));
        return;
    }

    const auto s = pluck (coherentString (job.note, job.stringSeed, (double) (n - lead) / sampleRate));
    const double scale = coherentScale (s, job.stringVelocity) * (0.25 + 0.6 * job.velocity / 127.0) / (0.25 + 0.6 * job.stringVelocity / 127.0);
    auto click = noise (NoiseKind::pickClick, 0.015, 2500.0 + 700.0 * job.roundRobin, job.seed);
    StringModel::pickup (click, pickupHz, pickupQ);
    std::vector<float> x ((size_t) n, 0.0f);
    for (std::int64_t t = lead; t < n; ++t)
    {
        const double handOver = t < hand.entry ? 1.0 : 1.0 - hand.fadeAt (t) * tailFileFade (t - hand.entry);
        double y = s[(size_t) (t - lead)] * handOver;
        if (t - lead < (std::int64_t) click.size())
            y += pickClickLevel * click[(size_t) (t - lead)];
        x[(size_t) t] = (float) y;
    }
    job.frames = to24Bit (x, std::min (1.0, scale));
}

void render (Job& job)
{
    using namespace StringModel;
    const double v = job.velocity / 127.0;
    const double peak = pluckHeadroom * (0.25 + 0.6 * v);
    if (job.coherent)
    {
        renderCoherent (job);
        return;
    }
    if (job.noiseNumber >= 0)
    {
        const int n = job.noiseNumber;
        const auto kind = n <= 6 ? NoiseKind::pickClick : n <= 33 ? NoiseKind::strumScrape : n <= 65 ? NoiseKind::bodyKnock
                                                                                                    : NoiseKind::fretSqueak;
        job.frames = to24Bit (withLeadIn (pickedUp (noise (kind, job.seconds, 700.0 + 90.0 * (n % 40), job.seed))), noisePeak);
        return;
    }
    if (isTail (job.voice))
    {
        // The string ringing on after the pick: the same string model, excited softly and faded
        // in, decaying at the string's own rate. The voice mixes it in from early in the pluck
        // and it carries the note once the pluck sample has faded; no fifth or other note in it.
        Pluck p;
        p.frequency = frequencyOf (job.note);
        p.seconds = job.seconds;
        p.seed = job.seed;
        p.decaySeconds = decayOf (job.note);
        p.stiffness = stiffnessOf (job.note);
        p.brightness = job.voice == Voice::resonance ? 0.05 : 0.15;
        p.pickPosition = 0.2;
        p.attackSeconds = std::min (0.25, 0.3 * job.seconds);
        p.fadeSeconds = 0.3 * job.seconds;
        voiceString (p, job.note);
        auto tail = pluck (p);
        // Level: `tailLevel` times the ringing of a loud open pluck of the same note, both measured
        // as RMS a little after their attacks (the tail's peak says nothing about its body).
        Pluck reference;
        reference.frequency = p.frequency, reference.seconds = 0.8, reference.seed = p.seed;
        reference.decaySeconds = p.decaySeconds, reference.stiffness = p.stiffness, reference.brightness = 0.9;
        voiceString (reference, job.note);
        const auto ring = pluck (reference);
        const double wanted = tailLevel * (job.voice == Voice::resonance ? 0.5 : 1.0) * rmsOf (ring, 0.4, 0.7)
                              * pluckHeadroom * (0.25 + 0.6 * 120.0 / 127.0);
        const double have = rmsOf (tail, std::min (0.3, 0.5 * job.seconds), std::min (0.6, job.seconds));
        // The resonance layer starts with the pluck, so it has the pluck's lead-in.
        job.frames = to24Bit (job.voice == Voice::resonance ? withLeadIn (tail) : tail, have > 0 ? std::min (0.5, wanted / have) : 0.0);
        return;
    }
    if (isRelease (job.voice))
    {
        // Softer the higher the note (0.4 dB a semitone above E2): a finger leaving a thin plain
        // string makes little noise, and at one level for every note the squeak after a high
        // note sat 30 dB above the note it ended.
        const double fall = std::pow (10.0, -0.02 * std::max (0, job.note - 40));
        job.frames = to24Bit (pickedUp (noise (NoiseKind::releaseSqueak, job.seconds, frequencyOf (job.note) * 4.0, job.seed)),
                              fall * (job.voice == Voice::releaseOpen ? releaseOpenPeak : releaseMutedPeak));
        return;
    }

    Pluck p;
    p.frequency = frequencyOf (job.note);
    p.seconds = job.seconds;
    p.seed = job.seed;
    p.brightness = 0.35 + 0.55 * v;   // harder plucks are brighter
    p.stiffness = stiffnessOf (job.note);
    p.decaySeconds = decayOf (job.note);
    // The end of every pluck is a slow fall the tail layer covers, never a cut.
    p.fadeSeconds = 0.5 * job.seconds;
    voiceString (p, job.note);
    switch (job.voice)
    {
        case Voice::open: break;
        // A palm on the strings damps them as a real muted string dies: 30-40 dB within about
        // 120 ms, an exponential fall with no tail for an amplifier's gain to lift back up.
        case Voice::muted:   // palm on the bridge: short and dull, the palm soaks up the highs
            p.decaySeconds = mutedDecaySeconds, p.brightness *= 0.35, p.body = 0.5, p.pickPosition = 0.2;
            p.lowpassHz = std::max (600.0, 4.0 * p.frequency);
            p.fadeSeconds = mutedFadeSeconds;
            break;
        // Picked close to the bridge, damped by the picking hand: the voice of the muting
        // controller's chugs. The hand on the strings soaks up the highs and leaves the thump of
        // the body (without the low-pass the chug lines kept -10 dB of their power at 80-300 Hz
        // dry, and -16 dB through the high-gain presets; a recorded one -2 to -6 dB).
        case Voice::picked:
            p.decaySeconds = pickedDecaySeconds, p.pickPosition = 0.06, p.brightness = std::min (1.0, p.brightness + 0.2);
            p.body = 0.5, p.lowpassHz = std::max (800.0, 6.0 * p.frequency);
            p.fadeSeconds = mutedFadeSeconds;
            break;
        case Voice::glideDown: p.glideSemitones = 2.0, p.glideSeconds = 0.06; break;
        case Voice::glideUp: p.glideSemitones = -2.0, p.glideSeconds = 0.06; break;
        case Voice::legato: p.brightness *= 0.6, p.attackSeconds = 0.004; break;
        case Voice::harmonic: p.touchHarmonic = 2, p.brightness *= 0.7, p.decaySeconds *= 1.2; break;
        // Picked off the third harmonic's node (a pick there would excite nothing that harmonic keeps).
        case Voice::pinchHarmonic: p.touchHarmonic = 3, p.pickPosition = 0.2, p.brightness = 0.95; break;
        case Voice::tremolo: p.decaySeconds = 0.4, p.brightness = std::min (1.0, p.brightness + 0.1); break;
        case Voice::swell: p.attackSeconds = std::min (0.25, job.seconds * 0.5), p.brightness *= 0.8; break;
        default: break;
    }
    // Level by loudness, not by peak: a noise excitation's peak varies from take to take, so
    // round robins normalised by their peaks would differ by up to 5 dB. The first `loudnessSeconds` are brought to
    // `pluckRms` of the peak the formula gives (peaks then stay within 0.5 to `maxLoudnessGain` times it).
    // A damped voice, gone within a tenth of a second, keeps the formula's peak: by its loudness
    // its quick fall would read as a soft note, and the gain would lift its pick up to 4 dB over
    // an open one's.
    auto x = pluck (p);
    const bool damped = job.voice == Voice::muted || job.voice == Voice::picked;
    const double loudness = rmsOf (x, 0.0, std::min (loudnessSeconds, job.seconds));
    const double gain = damped ? dampedPeak : loudness > 0.0 ? std::clamp (pluckRms / loudness, 0.5, maxLoudnessGain) : 1.0;
    job.frames = to24Bit (withLeadIn (x), peak * gain);
}

/** Zone i of the frets: recording fret, lowest and highest fret it covers. */
struct Zone { int fret, low, high; };
std::vector<Zone> zonesOf (const std::vector<int>& frets)
{
    std::vector<Zone> zones;
    for (size_t i = 0; i < frets.size(); ++i)
        zones.push_back ({ frets[i], i == 0 ? 0 : (frets[i - 1] + frets[i]) / 2 + 1,
                           i + 1 == frets.size() ? GuitarNeckInfo::numFrets : (frets[i] + frets[i + 1]) / 2 });
    return zones;
}

std::vector<Job> jobsOfSet (const SetPlan& set, int string, const SizePlan& size, std::uint32_t seed)
{
    std::vector<Job> jobs;
    const int open = GuitarNeckInfo::noteAt (string, 0, false);
    const auto zones = zonesOf (size.zoneFrets);
    const bool tail = isTail (set.voice);
    std::vector<int> velocities = size.velocities;
    if (tail || isRelease (set.voice))
        velocities = { 127 };   // one layer; the name then carries no velocity
    const int roundRobins = tail ? 1 : set.core ? size.roundRobins : size.otherRoundRobins;
    for (const auto& z : zones)
        for (int velocity : velocities)
            for (int rr = 0; rr < roundRobins; ++rr)
            {
                const int note = open + z.fret;
                // The string's tails last the size's whole length whatever the note, so a held note
                // rings until its note-off (ended at the string's T60 they stopped while the key
                // was held, which a high-gain amplifier lifted into hearing); the resonance, half
                // as long at most, lasts until the string has died away.
                const double seconds = isStringTail (set.voice)    ? size.tailSeconds
                                       : set.voice == Voice::resonance ? std::min (0.5 * size.tailSeconds, decayOf (note) + 0.5)
                                       : set.core                      ? size.coreSeconds
                                                                       : size.otherSeconds;
                Job job;
                job.name = "str" + juce::String (string) + "/" + set.name + "/fret_" + three (z.fret) + "_" + three (z.low)
                           + "_" + three (z.high) + "/rr_" + juce::String (rr)
                           + (velocities.size() > 1 ? "_vel_" + three (velocity) : juce::String()) + ".wav";
                job.voice = set.voice;
                job.note = note;
                job.velocity = velocity;
                job.seconds = seconds;
                job.seed = seed * 7919u + (std::uint32_t) (string * 131071 + z.fret * 8191 + velocity * 127 + rr * 17)
                           + (std::uint32_t) juce::String (set.name).hashCode();
                job.roundRobin = rr;
                if (isStringTail (set.voice) || (set.core && set.voice == Voice::open))
                {
                    job.coherent = true;
                    job.stringSeed = seed * 7919u + (std::uint32_t) (string * 131071 + z.fret * 8191);
                    job.stringVelocity = size.velocities.back();
                    job.openFrames = leadInFrames() + (int) (size.openSeconds * StringModel::sampleRate);
                    if (! isStringTail (set.voice))
                        job.seconds = (double) job.openFrames / StringModel::sampleRate;
                }
                jobs.push_back (std::move (job));
            }
    return jobs;
}

/** The technique sets a pluck asks for as its preferred set, which the sampler reads on layer 0
    whatever the string: zones by MIDI note over the whole neck ("spec/<set>/pitch_KKK_LLL_HHH"),
    each recorded on its own note. */
std::vector<Job> specJobs (const SetPlan& set, const SizePlan& size, std::uint32_t seed)
{
    std::vector<Job> jobs;
    const int lowest = GuitarNeckInfo::noteAt (GuitarNeckInfo::numStrings, 0, false);
    const int highest = GuitarNeckInfo::noteAt (1, GuitarNeckInfo::numFrets, false);
    constexpr int step = 4;
    for (int key = lowest; key - step / 2 <= highest; key += step)
        for (int rr = 0; rr < size.otherRoundRobins; ++rr)
        {
            const int low = key == lowest ? 0 : key - step / 2;
            const int high = key + step - step / 2 - 1 >= highest ? 127 : key + step - step / 2 - 1;
            Job job;
            job.name = "spec/" + juce::String (set.name) + "/pitch_" + three (key) + "_" + three (low) + "_" + three (high) + "/rr_"
                       + juce::String (rr) + ".wav";
            job.voice = set.voice;
            job.note = key;
            job.velocity = size.velocities.back();
            job.seconds = size.otherSeconds;
            job.seed = seed * 7919u + (std::uint32_t) (key * 8191 + rr * 17) + (std::uint32_t) juce::String (set.name).hashCode();
            job.roundRobin = rr;
            jobs.push_back (std::move (job));
        }
    return jobs;
}

std::vector<Job> noiseJobs (const SizePlan& size, std::uint32_t seed)
{
    std::vector<Job> jobs;
    for (int n : noiseNumbers())
    {
        Job job;
        job.name = "fx/noise/pitch_" + three (n) + "/rr_0.wav";
        job.voice = Voice::open;
        job.note = n;
        job.velocity = 127;
        job.seconds = size.noiseSeconds * (n >= 60 && n <= 65 ? 0.6 : 1.0);
        job.seed = seed * 31u + (std::uint32_t) n * 977u + 5u;
        job.noiseNumber = n;
        jobs.push_back (std::move (job));
    }
    return jobs;
}

void renderAll (std::vector<Job>& jobs, int threads)
{
    threads = std::max (1, std::min (threads, (int) jobs.size()));
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back ([&, t] {
            for (size_t i = (size_t) t; i < jobs.size(); i += (size_t) threads)
                render (jobs[i]);
        });
    for (size_t i = 0; i < jobs.size(); i += (size_t) threads)
        render (jobs[i]);
    for (auto& w : workers)
        w.join();
}
} // namespace

juce::Array<juce::File> libraryFiles (const Options& options)
{
    juce::Array<juce::File> files;
    const bool packed = options.catalogue == SampleLibraryWriter::Catalogue::packed;
    files.add (options.out.getChildFile (packed ? SampleCatalogue::packedName : SampleCatalogue::xmlName));
    auto add = [&] (const juce::String& merge) { files.add (options.out.getChildFile (packed ? merge.replace (".wav", ".qrmw") : merge)); };
    add ("samples/noise.wav");
    for (const auto& set : sets())
    {
        if (set.spec)
            add ("samples/" + juce::String (set.name) + ".wav");
        else
            for (int s = 1; s <= GuitarNeckInfo::numStrings; ++s)
                add ("samples/" + juce::String (set.name) + "_str" + juce::String (s) + ".wav");
    }
    return files;
}

bool markComplete (const juce::File& folder)
{
    return folder.getChildFile ("complete").replaceWithText ("gorvanth-makelib " + juce::String (generatorVersion) + "\n");
}

bool isCompleteAndCurrent (const juce::File& folder)
{
    const auto marker = folder.getChildFile ("complete");
    return marker.existsAsFile() && marker.loadFileAsString().trim() == "gorvanth-makelib " + juce::String (generatorVersion);
}

int countSamples (const SizePlan& size)
{
    int n = (int) noiseNumbers().size();
    for (const auto& set : sets())
    {
        if (set.spec)
            n += (int) specJobs (set, size, 0).size();
        else
            for (int s = 1; s <= GuitarNeckInfo::numStrings; ++s)
                n += (int) jobsOfSet (set, s, size, 0).size();
    }
    return n;
}

juce::Result make (const Options& options, const Progress& progress)
{
    const auto* size = sizeNamed (options.size);
    if (size == nullptr)
        return juce::Result::fail ("unknown size \"" + options.size + "\" (tiny, small or large)");
    const auto& out = options.out;
    if (out.getFullPathName().isEmpty())
        return juce::Result::fail ("no output folder given");
    if (out.existsAsFile())
        return juce::Result::fail (out.getFullPathName() + " is a file, not a folder");
    if (out.isDirectory() && out.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) > 0
        && ! SampleCatalogue::looksLikeLibrary (out))
        return juce::Result::fail (out.getFullPathName() + " is not empty and holds no sample library; choose an empty folder");
    if (! out.isDirectory() && ! out.createDirectory())
        return juce::Result::fail ("cannot create the folder " + out.getFullPathName());
    const auto probe = out.getChildFile (".gorvanth-makelib-probe");
    if (! probe.replaceWithText ("probe"))
        return juce::Result::fail ("cannot write into the folder " + out.getFullPathName());
    probe.deleteFile();
    // A library being rewritten is not complete until whoever made it marks it again.
    out.getChildFile ("complete").deleteFile();

    SampleLibraryWriter writer;
    const int total = countSamples (*size);
    int done = 0;
    auto writeJobs = [&] (const juce::String& merge, std::vector<Job>& jobs) -> juce::Result {
        // The merge file of the other catalogue form (".wav" / ".qrmw") from an earlier run would
        // stay beside this one, unused: the library is replaced whole.
        for (const auto& old : { merge, merge.replace (".wav", ".qrmw") })
            out.getChildFile (old).deleteFile();
        renderAll (jobs, options.jobs);
        for (auto& job : jobs)
            if (! writer.add (merge, job.name, job.frames))
                return juce::Result::fail ("a sample value is outside 24 bits: " + job.name);
        done += (int) jobs.size();
        if (progress)
            progress (done, total);
        return writer.writeMerge (out, merge, options.catalogue, options.layout);
    };

    auto noises = noiseJobs (*size, options.seed);
    if (auto r = writeJobs ("samples/noise.wav", noises); r.failed())
        return r;
    for (const auto& set : sets())
    {
        if (set.spec)
        {
            // An older generator wrote these sets per string.
            for (int s = 1; s <= GuitarNeckInfo::numStrings; ++s)
                for (const auto* ext : { ".wav", ".qrmw" })
                    out.getChildFile ("samples/" + juce::String (set.name) + "_str" + juce::String (s) + ext).deleteFile();
            auto jobs = specJobs (set, *size, options.seed);
            if (auto r = writeJobs ("samples/" + juce::String (set.name) + ".wav", jobs); r.failed())
                return r;
            continue;
        }
        for (int s = 1; s <= GuitarNeckInfo::numStrings; ++s)
        {
            auto jobs = jobsOfSet (set, s, *size, options.seed);
            if (auto r = writeJobs ("samples/" + juce::String (set.name) + "_str" + juce::String (s) + ".wav", jobs); r.failed())
                return r;
        }
    }
    // The other catalogue form of an earlier run would shadow or confuse this one.
    out.getChildFile (options.catalogue == SampleLibraryWriter::Catalogue::xml ? SampleCatalogue::packedName
                                                                                 : SampleCatalogue::xmlName)
        .deleteFile();
    return writer.write (out, options.catalogue, options.layout);
}
} // namespace MakeLib
