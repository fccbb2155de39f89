#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

/** What the editor polls of the processor: which string plays which fret, the chord name, the
    wheel, bend, whammy and muting positions, the indicators and the output level.

    Written on the audio thread, read on the message thread; every field is one 32-bit or 64-bit
    atomic, the read-and-clear fields are cleared with an atomic exchange. The chord name is copied
    into a fixed buffer guarded by a sequence counter, so a reader never holds a pointer into the
    engine's storage and never sees a half-written name. */
class HDisplayManager
{
public:
    static constexpr int numStrings = 8;   ///< strings 0..6, one spare entry
    static constexpr int maxChordText = 63;

    HDisplayManager() { resetForPrepare(); }
    virtual ~HDisplayManager() = default;

    /** The values a prepare starts from (the counters and the chord name are kept). */
    void resetForPrepare() noexcept
    {
        for (int s = 0; s < numStrings; ++s)
        {
            stringVelocity[(size_t) s].store (0.0f);
            stringJustPlayed[(size_t) s].store (0);
            playingFret[(size_t) s].store (-1);
            currentSerial[(size_t) s].store (-1);
        }
        lastPluckVelocity.store (0.0f);
        lastOtherVelocity.store (0.0f);
        lastPlayingString.store (-1);
        pitchBend.store (0.5f);
        modWheel.store (0.0f);
        muting.store (0.0f);
        whammyBar.store (0.5f);
    }

    //==============================================================================
    // Audio thread.

    /** A pluck started: kind 1 is a string pluck; fret -1 sounds no fret. */
    void notePluck (int kind, int velocity, int string, int fret, std::int64_t serial) noexcept
    {
        const float v = (float) velocity / 127.0f;
        if (kind != 1 || string < 0 || string >= numStrings)
        {
            (kind == 1 ? lastPluckVelocity : lastOtherVelocity).store (v);
            return;
        }
        const auto s = (size_t) string;
        fretJustPlayed.fetch_add (1);
        playingFret[s].store (fret);
        playingCounter[s].store (runningCounter.fetch_add (1));
        if (fret < 0)
        {
            lastPlayingString.store (-1);
            currentSerial[s].store (-1);
        }
        else
        {
            stringJustPlayed[s].store (floatBits (1.0f));
            lastPlayingString.store (string);
            currentSerial[s].store (serial);
        }
        stringVelocity[s].store (v);
        lastPluckVelocity.store (v);
    }

    /** A pluck ended: the string stops showing its fret unless a newer pluck took it over. */
    void notePluckEnded (int string, std::int64_t serial) noexcept
    {
        if (string < 0 || string >= numStrings)
            return;
        const auto s = (size_t) string;
        auto expected = serial;
        if (serial < 0 || ! currentSerial[s].compare_exchange_strong (expected, -1))
            return;
        fretJustPlayed.fetch_add (1);
        playingFret[s].store (-1);
        playingCounter[s].store (runningCounter.fetch_add (1));
        lastPlayingString.store (-1);
    }

    /** Copies a chord name (cut to 63 bytes) and returns its token. */
    std::int64_t postDisplayText (const char* text) noexcept
    {
        const auto seq = textSequence.load (std::memory_order_relaxed);
        textSequence.store (seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        size_t n = 0;
        if (text != nullptr)
            while (n < (size_t) maxChordText && text[n] != 0)
                ++n;
        for (size_t i = 0; i < n; ++i)
            textBuffer[i].store (text[i], std::memory_order_relaxed);
        textBuffer[n].store (0, std::memory_order_relaxed);
        textSequence.store (seq + 2, std::memory_order_release);
        return textCounter.fetch_add (1) + 1;
    }

    /** Clears the chord name when it still carries `token`. */
    void clearDisplayText (std::int64_t token) noexcept
    {
        if (token == textCounter.load())
            postDisplayTextKeepingCounter ("");
    }

    //==============================================================================
    // Message thread.

    /** A copy of the chord name ("" when none). */
    void readDisplayText (char (&out)[maxChordText + 1]) const noexcept
    {
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            const auto before = textSequence.load (std::memory_order_acquire);
            if ((before & 1) == 0)
            {
                for (size_t i = 0; i <= (size_t) maxChordText; ++i)
                    out[i] = textBuffer[i].load (std::memory_order_relaxed);
                std::atomic_thread_fence (std::memory_order_acquire);
                if (textSequence.load (std::memory_order_relaxed) == before)
                {
                    out[maxChordText] = 0;
                    return;
                }
            }
        }
        out[0] = 0;
    }

    static std::int32_t floatBits (float f) noexcept
    {
        std::int32_t b;
        std::memcpy (&b, &f, sizeof b);
        return b;
    }

    std::atomic<std::int32_t> autoFretPosition { 0 };
    std::atomic<std::int64_t> textCounter { 0 };
    std::array<std::atomic<float>, numStrings> stringVelocity {};
    std::array<std::atomic<std::int32_t>, numStrings> stringJustPlayed {};   ///< bits of 1.0f, read-and-clear
    std::array<std::atomic<std::int32_t>, numStrings> playingFret {};
    std::array<std::atomic<std::int32_t>, numStrings> playingCounter {};
    std::atomic<float> lastPluckVelocity { 0.0f }, lastOtherVelocity { 0.0f };
    std::atomic<std::int32_t> runningCounter { 0 };
    std::atomic<std::int32_t> lastPlayingString { -1 };
    std::atomic<float> pitchBend { 0.5f }, modWheel { 0.0f }, muting { 0.0f }, whammyBar { 0.5f };
    std::atomic<std::int32_t> fretJustPlayed { 0 };   ///< read-and-clear
    std::atomic<std::int32_t> dropA { 0 }, technique { 0 }, release { 0 }, repeat { 0 }, feedback { 0 }, sweep { 0 };
    std::array<std::atomic<float>, 2> outputLevel {};

private:
    void postDisplayTextKeepingCounter (const char* text) noexcept
    {
        const auto seq = textSequence.load (std::memory_order_relaxed);
        textSequence.store (seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        textBuffer[0].store (text[0], std::memory_order_relaxed);
        textSequence.store (seq + 2, std::memory_order_release);
    }

    std::array<std::atomic<std::int64_t>, numStrings> currentSerial {};
    std::atomic<std::uint32_t> textSequence { 0 };
    std::array<std::atomic<char>, maxChordText + 1> textBuffer {};
};

/** The on-screen keyboard: the editor writes keys, controllers and the bend with a change counter
    in the upper 16 bits; the MIDI pre-pass turns new entries into MIDI and keeps the key display
    from the block's MIDI. Entry k of the key arrays stands for MIDI note (k - 12) mod 128. */
class VorlakKeyboardState
{
public:
    VorlakKeyboardState() { lastSeen.fill (0); }
    virtual ~VorlakKeyboardState() = default;

    static constexpr std::int32_t released = 0xFFFF;

    /** Message thread: the editor presses (velocity 1..127) or releases (released) entry k. */
    void writeKey (int k, int velocity) noexcept { bump (keyInput[(size_t) (k & 127)], velocity & 0xFFFF); }
    void writeController (int number, int value) noexcept { bump (controllerInput[(size_t) (number & 127)], value & 0x7F); }
    void writePitchBend (int value) noexcept { bump (pitchBendInput, value & 0x3FFF); }

    std::array<std::atomic<std::int32_t>, 128> keyInput {};
    std::array<std::atomic<std::int32_t>, 128> controllerInput {};
    std::atomic<std::int32_t> pitchBendInput { 0 };
    std::array<std::int16_t, 257> lastSeen {};   ///< audio thread only
    std::array<std::atomic<std::int32_t>, 128> keyDisplay {};

private:
    static void bump (std::atomic<std::int32_t>& entry, std::int32_t low) noexcept
    {
        auto old = entry.load();
        std::int32_t next;
        do
            next = (std::int32_t) ((((std::uint32_t) old >> 16) + 1u) << 16) | low;
        while (! entry.compare_exchange_weak (old, next));
    }
};
