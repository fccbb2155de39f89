#pragma once

// Standard MIDI files built byte by byte: a realistic multi-track song, and the crafted shapes
// that hold many events at one tick (what a naive note pairing spends quadratic time on). Used by
// loops_tests (small sizes) and midi_import_bench (files of up to 2 MB). Header only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gvn::midishapes
{
/** A variable-length quantity (a delta time or a length). */
inline std::string vlq (std::uint32_t v)
{
    std::string out (1, (char) (v & 0x7F));
    while ((v >>= 7) != 0)
        out.insert (out.begin(), (char) (0x80 | (v & 0x7F)));
    return out;
}

inline std::string be (std::uint32_t v, int bytes)
{
    std::string out;
    for (int i = bytes; --i >= 0;)
        out += (char) (v >> (8 * i));
    return out;
}

/** A track chunk: the event bytes and an end-of-track event. */
inline std::string trackChunk (const std::string& events)
{
    const auto body = events + std::string ("\x00\xFF\x2F\x00", 4);
    return "MTrk" + be ((std::uint32_t) body.size(), 4) + body;
}

/** A standard MIDI file of the given format and division holding the given track chunks. */
inline std::string smf (int format, int division, const std::vector<std::string>& chunks)
{
    auto out = "MThd" + be (6, 4) + be ((std::uint32_t) format, 2) + be ((std::uint32_t) chunks.size(), 2)
               + be ((std::uint32_t) (std::uint16_t) division, 2);
    for (const auto& c : chunks)
        out += c;
    return out;
}

/** Bytes a one-track file adds around its events: header, chunk header, end of track. */
inline constexpr std::size_t oneTrackOverhead = 14 + 8 + 4;

/** `programChanges` program changes, then `noteOns` note-ons of one key, all at tick 0 (running
    status: 2 and 3 bytes each). */
inline std::string programChangesThenOneKeyAtOneTick (int programChanges, int noteOns)
{
    std::string e;
    e.reserve ((std::size_t) programChanges * 2 + (std::size_t) noteOns * 3 + 4);
    for (int i = 0; i < programChanges; ++i)
        e += i == 0 ? std::string ("\x00\xC0\x05", 3) : std::string ("\x00\x05", 2);
    for (int i = 0; i < noteOns; ++i)
        e += i == 0 ? std::string ("\x00\x90\x3C\x64", 4) : std::string ("\x00\x3C\x64", 3);
    return e;
}

/** `noteOns` note-ons of one key at tick 0. */
inline std::string oneKeyAtOneTick (int noteOns)
{
    return programChangesThenOneKeyAtOneTick (0, noteOns);
}

/** `pairs` note-on / note-off pairs at tick 0 (the note-off a note-on of velocity 0), cycling
    through `keys` keys from 0. */
inline std::string onOffPairsAtOneTick (int pairs, int keys)
{
    std::string e;
    e.reserve ((std::size_t) pairs * 6 + 1);
    e += std::string ("\x00\x90", 2);
    for (int i = 0; i < pairs; ++i)
    {
        const auto key = (char) (i % keys);
        if (i > 0)
            e += '\0';
        e += key;
        e += '\x64';
        e += '\0';
        e += key;
        e += '\0';
    }
    return e;
}

/** `noteOns` note-ons of one key, each one tick after the last (every one ends the one before). */
inline std::string oneKeyRetriggeredEveryTick (int noteOns)
{
    std::string e;
    e.reserve ((std::size_t) noteOns * 3 + 1);
    for (int i = 0; i < noteOns; ++i)
        e += i == 0 ? std::string ("\x00\x90\x3C\x64", 4) : std::string ("\x01\x3C\x64", 3);
    return e;
}

/** Every key of every channel held (2048 note-ons at tick 0), then `controllers` controllers one
    tick apart, then the 2048 note-offs: each note-on lies `controllers` events from its note-off. */
inline std::string allKeysHeldAroundControllers (int controllers)
{
    std::string e;
    for (int ch = 0; ch < 16; ++ch)
        for (int key = 0; key < 128; ++key)
            e += std::string ("\x00", 1) + (char) (0x90 | ch) + (char) key + '\x50';
    for (int i = 0; i < controllers; ++i)
        e += i == 0 ? std::string ("\x01\xB0\x01\x00", 4) : std::string ("\x01\x01", 2) + (char) (i & 0x7F);
    for (int ch = 0; ch < 16; ++ch)
        for (int key = 0; key < 128; ++key)
            e += std::string ("\x00", 1) + (char) (0x80 | ch) + (char) key + '\0';
    return e;
}

/** A realistic song of about `bytes` bytes at 480 ticks per quarter: a tempo track and 15
    instrument tracks (one channel each) of eighth and quarter notes, chords, sustain pedal,
    modulation sweeps and pitch bends, note-offs as note-ons of velocity 0, running status. */
inline std::string realisticSong (std::size_t bytes)
{
    std::uint32_t seed = 12345;
    const auto next = [&seed] (std::uint32_t range) { seed = seed * 1664525u + 1013904223u; return (seed >> 8) % range; };

    std::vector<std::string> chunks;
    chunks.push_back (trackChunk (std::string ("\x00\xFF\x51\x03\x07\xA1\x20", 7) + std::string ("\x00\xFF\x58\x04\x04\x02\x18\x08", 8)
                                  + std::string ("\x00\xFF\x03\x04song", 8)));
    const std::size_t perTrack = (bytes - 200) / 15 - 8;   // less the tempo track and each chunk header
    for (int t = 0; t < 15; ++t)
    {
        const auto ch = (char) (t < 9 ? t : t + 1);   // channel 10 (drums) left out
        std::string e = std::string ("\x00\xFF\x03\x05track", 9) + std::string ("\x00", 1) + (char) (0xC0 | ch) + (char) (t * 8);
        std::uint32_t pending = 0;   // ticks since the last event
        int runningStatus = 0xC0 | ch;
        const auto event = [&] (std::uint32_t delta, std::initializer_list<int> b)
        {
            e += vlq (pending + delta);
            pending = 0;
            for (auto x = b.begin(); x != b.end(); ++x)
                if (x != b.begin() || *x != runningStatus)   // running status, as writers use it
                    e += (char) *x;
            runningStatus = *b.begin();
        };
        int bar = 0;
        while (e.size() + 1200 < perTrack)   // a bar takes at most about 1 kB
        {
            if (bar % 4 == 0)
                event (0, { 0xB0 | ch, 64, 127 });
            for (int step = 0; step < 8; ++step)
            {
                const int chordSize = next (4) == 0 ? 3 : 1;
                const int root = 40 + (int) next (24);
                const int velocity = 60 + (int) next (60);
                for (int k = 0; k < chordSize; ++k)
                    event (0, { 0x90 | ch, root + 4 * k, velocity });
                if (step == 3 && bar % 2 == 1)
                    for (int b = 0; b < 16; ++b)
                        event (b == 0 ? 0 : 6, { 0xE0 | ch, 0, 64 + b * 3 });
                if (step == 5)
                    for (int m = 0; m < 8; ++m)
                        event (m == 0 ? 0 : 12, { 0xB0 | ch, 1, m * 16 });
                const std::uint32_t length = next (2) == 0 ? 200 : 440;
                for (int k = 0; k < chordSize; ++k)
                    event (k == 0 ? length - (step == 3 && bar % 2 == 1 ? 90 : 0) - (step == 5 ? 84 : 0) : 0, { 0x90 | ch, root + 4 * k, 0 });
                pending += 40;
            }
            if (bar % 4 == 3)
                event (0, { 0xB0 | ch, 64, 0 });
            ++bar;
        }
        chunks.push_back (trackChunk (e));
    }
    return smf (1, 480, chunks);
}
} // namespace gvn::midishapes
