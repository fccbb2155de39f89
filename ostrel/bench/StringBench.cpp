// String benchmark: the core library's String against std::string on the same work (appending,
// comparing, hashing, searching, copying short strings), printed as time per operation and as
// the ratio ours / std (below 1 is faster). Absolute times vary by machine; the ratios are the
// result.
//
// Run by hand: build/ostrel/ostrel_string_bench

#include "BenchArguments.h"

#include <ostrel/String.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Every measured result is added in here. Accesses to a volatile must really happen, so the
// compiler cannot drop the work that produced the value. The sum is written out because C++20
// deprecates += on a volatile.
volatile size_t sink = 0;

// One run of n repetitions, in nanoseconds per repetition.
template <typename Work>
double nanosecondsPer (int n, Work& work)
{
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i)
        work();
    // The loop and the sink update are part of the time on both sides. As an example, 200
    // repetitions taking 50000 ns give 250 ns each.
    return std::chrono::duration<double, std::nano> (Clock::now() - start).count() / n;
}

// The best of nine runs each, ours and theirs alternating so that a busy machine slows both.
template <typename Ours, typename Theirs>
void compare (const char* what, int n, Ours ours, Theirs theirs)
{
    // Starts above any real time, so the first run replaces it. The minimum is kept because
    // interruptions can only add time to a run.
    double bestOurs = 1e300, bestTheirs = 1e300;
    for (int run = 0; run < 9; ++run)
    {
        bestOurs = std::min (bestOurs, nanosecondsPer (n, ours));
        bestTheirs = std::min (bestTheirs, nanosecondsPer (n, theirs));
    }
    std::printf ("%-52s %10.1f ns %10.1f ns   ratio %6.2f\n", what, bestOurs, bestTheirs, bestOurs / bestTheirs);
}

std::string sampleText (size_t length)
{
    std::string s;
    // The running number keeps the phrases from being identical. Whole phrases are added until the
    // length is reached and the surplus is cut off, so a length of 8 gives "lorem ip".
    for (size_t i = 0; s.size() < length; ++i)
        s += "lorem ipsum dolor sit amet " + std::to_string (i) + " ";
    s.resize (length);
    return s;
}
} // namespace

int main (int argc, char** argv)
{
    if (const int r = benchargs::check (argc, argv, "usage: ostrel_string_bench\nThe core library's String against std::string, time per operation.\n"); r >= 0)
        return r;
    std::printf ("%-52s %13s %13s   %s\n", "work (per operation)", "ostrel", "std::string", "ours/std");

    for (int pieces : { 10, 100, 1000 })
    {
        char label[80];
        std::snprintf (label, sizeof (label), "append %d pieces of 6 bytes", pieces);
        // Each repetition starts from an empty string, so the time includes every growth of the
        // storage as well as the final release.
        compare (label, 200, [pieces] {
            ostrel::String s;
            for (int i = 0; i < pieces; ++i)
                s += "piece ";
            sink = sink + s.getByteOffsetOfEnd();
        }, [pieces] {
            std::string s;
            for (int i = 0; i < pieces; ++i)
                s += "piece ";
            sink = sink + s.size();
        });

        // The label buffer can be reused because compare prints it before returning.
        std::snprintf (label, sizeof (label), "append %d pieces, storage reserved first", pieces);
        compare (label, 200, [pieces] {
            ostrel::String s;
            // Each piece is 6 bytes, so 1000 pieces reserve 6000. The reservation sits inside the
            // timed work: one allocation is still paid for, while the growth steps are what this
            // case leaves out.
            s.preallocateBytes (static_cast<size_t> (pieces) * 6);
            for (int i = 0; i < pieces; ++i)
                s += "piece ";
            sink = sink + s.getByteOffsetOfEnd();
        }, [pieces] {
            std::string s;
            s.reserve (static_cast<size_t> (pieces) * 6);
            for (int i = 0; i < pieces; ++i)
                s += "piece ";
            sink = sink + s.size();
        });
    }

    for (size_t length : { 8u, 64u, 1024u })
    {
        const std::string text = sampleText (length);
        const std::string textCopy = text;
        // Both are built from the std::string. Copying a to make b would share its storage, and
        // the comparison could then end without reading the text.
        const ostrel::String a (text), b (text);
        std::string other = text;
        // Only the last byte differs, and sampleText never produces this character, so an ordering
        // has to get through the whole common part first. The shortest length is 8, so back() is
        // valid.
        other.back() = '#';
        const ostrel::String c (other);

        char label[80];
        std::snprintf (label, sizeof (label), "equal %zu-byte texts (separate storage)", length);
        compare (label, 200000, [&] { sink = sink + (a == b); }, [&] { sink = sink + (text == textCopy); });
        std::snprintf (label, sizeof (label), "order %zu-byte texts differing at the end", length);
        // Adding 1 turns results of -1, 0 and 1 into 0, 1 and 2. Any other negative result wraps
        // in the unsigned conversion, which is harmless as the sum is never interpreted.
        compare (label, 200000, [&] { sink = sink + static_cast<size_t> (a.compare (c) + 1); },
                [&] { sink = sink + static_cast<size_t> (text.compare (other) + 1); });
        std::snprintf (label, sizeof (label), "hash a %zu-byte text", length);
        // The two hash values need not agree; only the cost of computing them is compared.
        compare (label, 200000, [&] { sink = sink + a.hash(); }, [&] { sink = sink + std::hash<std::string>() (text); });
    }

    {
        // The word starts at offset 4096 and occurs nowhere earlier, so the search has to pass
        // over the whole filler.
        const std::string text = sampleText (4096) + "needle";
        const ostrel::String ours (text);
        compare ("find a word at the end of 4 kB", 2000, [&] { sink = sink + static_cast<size_t> (ours.indexOf ("needle")); },
                [&] { sink = sink + text.find ("needle"); });
        compare ("find a character at the end of 4 kB", 2000, [&] { sink = sink + static_cast<size_t> (ours.indexOfChar ('!')); },
                [&] { sink = sink + text.find ('!'); });
    }

    // Copying short texts: the holder copy is a count increment; std::string copies its small
    // buffer. 1000 strings of 12 bytes copied into a vector and destroyed again.
    {
        std::vector<ostrel::String> ours;
        std::vector<std::string> theirs;
        for (int i = 0; i < 1000; ++i)
        {
            // Starting from 100000 keeps the number at six digits up to 100999, so every text is
            // exactly 12 bytes.
            const std::string s = "short " + std::to_string (100000 + i);
            ours.emplace_back (s);
            theirs.push_back (s);
        }
        std::vector<ostrel::String> oursCopy;
        std::vector<std::string> theirsCopy;
        // Room for all 1000 elements is made before timing starts, and clear() keeps it. The
        // repetitions therefore measure copying and destroying the strings, not allocating the
        // vectors' arrays.
        oursCopy.reserve (1000);
        theirsCopy.reserve (1000);
        compare ("copy and destroy 1000 short (12-byte) texts", 2000, [&] {
                    oursCopy.assign (ours.begin(), ours.end());
                    sink = sink + oursCopy.size();
                    oursCopy.clear();
                },
                [&] {
                    theirsCopy.assign (theirs.begin(), theirs.end());
                    sink = sink + theirsCopy.size();
                    theirsCopy.clear();
                });

        const std::string shortText = "short 123456";
        const ostrel::String oursShort (shortText);
        compare ("copy and destroy one 12-byte text", 200000, [&] {
                    // The copy is destroyed at the end of each call, so its destruction is timed
                    // too. Reading it for the sink keeps it in use.
                    const ostrel::String copy (oursShort);
                    sink = sink + copy.isEmpty();
                },
                [&] {
                    const std::string copy (shortText);
                    sink = sink + copy.empty();
                });

        // 200 bytes do not fit the small buffer inside std::string in the common standard
        // libraries, so its copy here needs a heap allocation, unlike the 12-byte case above.
        const std::string longText = sampleText (200);
        const ostrel::String oursLong (longText);
        compare ("copy and destroy one 200-byte text", 200000, [&] {
                    const ostrel::String copy (oursLong);
                    sink = sink + copy.isEmpty();
                },
                [&] {
                    const std::string copy (longText);
                    sink = sink + copy.empty();
                });
    }
    return 0;
}
