// String benchmark: the core library's String against std::string on the same work (appending,
// comparing, hashing, searching, copying short strings), printed as time per operation and as
// the ratio ours / std (below 1 is faster). Absolute times vary by machine; the ratios are the
// result.
//
// Run by hand: build/ostrel/ostrel_string_bench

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

volatile size_t sink = 0;

// The best of several runs of n repetitions, in nanoseconds per repetition.
template <typename Work>
double nanosecondsPer (int n, Work work)
{
    double best = 1e300;
    for (int run = 0; run < 7; ++run)
    {
        const auto start = Clock::now();
        for (int i = 0; i < n; ++i)
            work();
        const double ns = std::chrono::duration<double, std::nano> (Clock::now() - start).count() / n;
        best = std::min (best, ns);
    }
    return best;
}

void report (const char* what, double ours, double theirs)
{
    std::printf ("%-52s %10.1f ns %10.1f ns   ratio %6.2f\n", what, ours, theirs, ours / theirs);
}

std::string sampleText (size_t length)
{
    std::string s;
    for (size_t i = 0; s.size() < length; ++i)
        s += "lorem ipsum dolor sit amet " + std::to_string (i) + " ";
    s.resize (length);
    return s;
}
} // namespace

int main()
{
    std::printf ("%-52s %13s %13s   %s\n", "work (per operation)", "ostrel", "std::string", "ours/std");

    for (int pieces : { 10, 100, 1000 })
    {
        char label[80];
        std::snprintf (label, sizeof (label), "append %d pieces of 6 bytes", pieces);
        const double ours = nanosecondsPer (200, [pieces] {
            ostrel::String s;
            for (int i = 0; i < pieces; ++i)
                s += "piece ";
            sink = sink + s.getByteOffsetOfEnd();
        });
        const double theirs = nanosecondsPer (200, [pieces] {
            std::string s;
            for (int i = 0; i < pieces; ++i)
                s += "piece ";
            sink = sink + s.size();
        });
        report (label, ours, theirs);

        std::snprintf (label, sizeof (label), "append %d pieces, storage reserved first", pieces);
        const double reserved = nanosecondsPer (200, [pieces] {
            ostrel::String s;
            s.preallocateBytes (static_cast<size_t> (pieces) * 6);
            for (int i = 0; i < pieces; ++i)
                s += "piece ";
            sink = sink + s.getByteOffsetOfEnd();
        });
        const double stdReserved = nanosecondsPer (200, [pieces] {
            std::string s;
            s.reserve (static_cast<size_t> (pieces) * 6);
            for (int i = 0; i < pieces; ++i)
                s += "piece ";
            sink = sink + s.size();
        });
        report (label, reserved, stdReserved);
    }

    for (size_t length : { 8u, 64u, 1024u })
    {
        const std::string text = sampleText (length);
        const std::string textCopy = text;
        const ostrel::String a (text), b (text);
        std::string other = text;
        other.back() = '#';
        const ostrel::String c (other);

        char label[80];
        std::snprintf (label, sizeof (label), "equal %zu-byte texts (separate storage)", length);
        report (label, nanosecondsPer (200000, [&] { sink = sink + (a == b); }), nanosecondsPer (200000, [&] { sink = sink + (text == textCopy); }));
        std::snprintf (label, sizeof (label), "order %zu-byte texts differing at the end", length);
        report (label, nanosecondsPer (200000, [&] { sink = sink + static_cast<size_t> (a.compare (c) + 1); }),
                nanosecondsPer (200000, [&] { sink = sink + static_cast<size_t> (text.compare (other) + 1); }));
        std::snprintf (label, sizeof (label), "hash a %zu-byte text", length);
        report (label, nanosecondsPer (200000, [&] { sink = sink + a.hash(); }), nanosecondsPer (200000, [&] { sink = sink + std::hash<std::string>() (text); }));
    }

    {
        const std::string text = sampleText (4096) + "needle";
        const ostrel::String ours (text);
        report ("find a word at the end of 4 kB", nanosecondsPer (2000, [&] { sink = sink + static_cast<size_t> (ours.indexOf ("needle")); }),
                nanosecondsPer (2000, [&] { sink = sink + text.find ("needle"); }));
        report ("find a character at the end of 4 kB", nanosecondsPer (2000, [&] { sink = sink + static_cast<size_t> (ours.indexOfChar ('!')); }),
                nanosecondsPer (2000, [&] { sink = sink + text.find ('!'); }));
    }

    // Copying short texts: the holder copy is a count increment; std::string copies its small
    // buffer. 1000 strings of 12 bytes copied into a vector and destroyed again.
    {
        std::vector<ostrel::String> ours;
        std::vector<std::string> theirs;
        for (int i = 0; i < 1000; ++i)
        {
            const std::string s = "short " + std::to_string (100000 + i);
            ours.emplace_back (s);
            theirs.push_back (s);
        }
        std::vector<ostrel::String> oursCopy;
        std::vector<std::string> theirsCopy;
        oursCopy.reserve (1000);
        theirsCopy.reserve (1000);
        report ("copy and destroy 1000 short (12-byte) texts", nanosecondsPer (2000, [&] {
                    oursCopy.assign (ours.begin(), ours.end());
                    sink = sink + oursCopy.size();
                    oursCopy.clear();
                }),
                nanosecondsPer (2000, [&] {
                    theirsCopy.assign (theirs.begin(), theirs.end());
                    sink = sink + theirsCopy.size();
                    theirsCopy.clear();
                }));

        const std::string longText = sampleText (200);
        const ostrel::String oursLong (longText);
        report ("copy and destroy one 200-byte text", nanosecondsPer (200000, [&] {
                    const ostrel::String copy (oursLong);
                    sink = sink + copy.isEmpty();
                }),
                nanosecondsPer (200000, [&] {
                    const std::string copy (longText);
                    sink = sink + copy.empty();
                }));
    }
    return 0;
}
