/*
 * Checks the lookup from resource name to embedded bytes against the manifest, which supplies the
 * names, kinds and expected counts. The tests cover presence and size of each row, exact name
 * matching, the font's first piece, and the chord and tuning texts. A miss is a null data pointer,
 * so a present but empty resource still has non-null data with size 0. The last test needs a
 * process in which no lookup has happened yet, since it counts how often the table is built.
 */
#include "chords/ChordResources.h"
#include "EmbeddedResources.h"
#include "ResourceManifest.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

using gvn::getEmbeddedResource;
namespace res = gvn::resources;

TEST (EmbeddedResourceTable, HoldsEveryManifestRowWithBytes)
{
    const auto rows = res::manifest();
    ASSERT_EQ (rows.size(), 307u);
    int images = 0, pieces = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto r = getEmbeddedResource (row.name);
        ASSERT_NE (r.data, nullptr);
        // Font pieces after the first must exist yet hold no bytes, so their size is checked for
        // exactly 0 while their pointer must still be non-null.
        const bool emptyPiece = row.kind == res::Kind::fontPiece && std::strcmp (row.name, "/gvn.wtf.00") != 0;
        if (emptyPiece)
            EXPECT_EQ (r.size, 0u);
        else
            EXPECT_GT (r.size, 4u);
        images += row.isImage() ? 1 : 0;
        pieces += row.kind == res::Kind::fontPiece ? 1 : 0;
    }
    EXPECT_EQ (images, 284);
    EXPECT_EQ (pieces, res::fontPieceCount);
}

TEST (EmbeddedResourceTable, LooksNamesUpExactly)
{
    // Case, the leading slash, padding and piece numbers past the last all miss.
    const char* misses[] = { "/BG.PNG", "/Bg.png", "bg.png", "", "/bg.png ", " /bg.png", "/bg", "//bg.png",
                             "/gvn.wtf.20", "/gvn.wtf.0", "/midi_learn.png", "/keyboard_white_key_up.png" };
    for (const char* name : misses)
    {
        const auto r = getEmbeddedResource (name);
        EXPECT_EQ (r.data, nullptr) << name;
        EXPECT_EQ (r.size, 0u) << name;
    }
    EXPECT_EQ (getEmbeddedResource (nullptr).data, nullptr);

    // The odd spellings are the real keys: "/midi learn.png" is found while "/midi_learn.png" is
    // among the misses above, so correcting a name in the table alone breaks its lookup.
    for (const char* hit : { "/bg.png", "/midi learn.png", "/keyboard_wihte_key_up.png", "/whmmy_bar.png", "/mixer_silder_pointer.png" })
        EXPECT_NE (getEmbeddedResource (hit).data, nullptr) << hit;
}

TEST (EmbeddedResourceTable, FontIsWholeInTheFirstPiece)
{
    const auto first = getEmbeddedResource ("/gvn.wtf.00");
    ASSERT_GT (first.size, 12u);
    const auto* bytes = static_cast<const unsigned char*> (first.data);
    // 00 01 00 00 is the sfnt version that opens a TrueType font.
    EXPECT_EQ (bytes[0], 0x00);
    EXPECT_EQ (bytes[1], 0x01);
    EXPECT_EQ (bytes[2], 0x00);
    EXPECT_EQ (bytes[3], 0x00);

    const auto seventh = getEmbeddedResource ("/gvn.wtf.07");
    EXPECT_NE (seventh.data, nullptr);
    EXPECT_EQ (seventh.size, 0u);
}

TEST (EmbeddedResourceTable, TextsAreTheBuiltInChordFilesAndTheTuningDocument)
{
    const auto all = getEmbeddedResource ("/all_fingering_all_chords.txt");
    // Pointers are compared, not contents, so the table must hand out the chord code's own memory;
    // an identical copy would fail.
    EXPECT_EQ (all.data, ChordResources::defaultMapping().data);
    EXPECT_EQ (all.size, ChordResources::defaultMapping().size);
    const auto power = getEmbeddedResource ("/fingering_power_chords.txt");
    EXPECT_EQ (power.data, ChordResources::powerChords().data);
    EXPECT_EQ (power.size, ChordResources::powerChords().size);

    const auto xml = getEmbeddedResource ("/paramXml.xml");
    ASSERT_NE (xml.data, nullptr);
    const auto doc = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (xml.data), (int) xml.size));
    ASSERT_NE (doc, nullptr);
    EXPECT_TRUE (doc->hasTagName ("Parameter"));
    EXPECT_GT (doc->getNumAttributes(), 0);
}

namespace
{
/** Eight threads make the first lookups of the process at once; exits 0 when every lookup was
    right and the table was built exactly once. */
[[noreturn]] void firstUseFromEightThreads()
{
    // An earlier lookup would have built the table already and left nothing to race for, hence the
    // separate exit code.
    if (res::embeddedResourceTableBuilds() != 0)
        std::_Exit (2);
    const auto rows = res::manifest();
    std::latch start (8);
    // Each thread writes its own element without a lock; a std::vector<bool> packs its bits
    // together and would make these writes a data race.
    std::array<bool, 8> ok {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&, t] {
            start.arrive_and_wait();
            bool good = true;
            // Thread t takes rows t, t + 8, t + 16 and so on, so together the threads cover each
            // row once: of 307 rows, threads 0 to 2 take 39 and the others 38.
            for (std::size_t i = (std::size_t) t; i < rows.size(); i += 8)
                good = good && getEmbeddedResource (rows[i].name).data != nullptr;
            good = good && getEmbeddedResource ("/BG.png").data == nullptr;
            ok[(std::size_t) t] = good;
        });
    for (auto& th : threads)
        th.join();
    for (bool good : ok)
        if (! good)
            std::_Exit (3);
    std::_Exit (res::embeddedResourceTableBuilds() == 1 ? 0 : 4);
}
} // namespace

// The first lookup must happen inside the test, so the check runs in a fresh copy of this
// program (the thread-safe death-test style re-runs the binary for just this test).
TEST (EmbeddedResourceTable, FirstUseFromEightThreadsBuildsOnce)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (firstUseFromEightThreads(), ::testing::ExitedWithCode (0), "");
}
