// The pluck record: construction, stop records, the release articulation and the voice link.
#include "../StrPluck.h"

#include "../../HPerfNames.h"

#include <gtest/gtest.h>

TEST (StrPluck, NoteAndStopRecords)
{
    // The serial counter runs on across tests, so the values are checked relative to this one.
    // Peeking takes no serial.
    const auto next = StrPluck::peekNextSerial();
    ParamPackage::Ptr pp (new ParamPackage());
    const int refsBefore = pp->getReferenceCount();
    {
        StrPluck note (1, 500, 3, 7, pp.get());
        EXPECT_EQ (note.serial, next);
        EXPECT_EQ (pp->getReferenceCount(), refsBefore + 1);
        EXPECT_EQ (note.secondShift, 1);
        EXPECT_TRUE (note.previousPosition.isNone());
        EXPECT_EQ (note.technique, -1);
        EXPECT_EQ (note.releaseMotion, -1);
        EXPECT_FLOAT_EQ (note.FastSpeedManager::HPerfPrompt::speedMs, 1000000.0f);

        // The arguments are start time, serial and stop kind, so 4 is a kind and not a string.
        // Kind 4 is stored as kind 1 plus the variant flag.
        StrPluck stop (900, note.serial, 4);
        EXPECT_TRUE (stop.isStop());
        EXPECT_EQ (stop.position.fret, -1);
        EXPECT_EQ (stop.package, nullptr);
        EXPECT_EQ (stop.serial, note.serial);   // a stop carries its pluck's serial
        EXPECT_EQ (stop.stopKind, 1);
        EXPECT_EQ (stop.stopVariant, 1);
        EXPECT_EQ (StrPluck::peekNextSerial(), next + 1);   // stops take no serial of their own

        // The prompt writes the slow flag.
        note.FastSpeedManager::HPerfPrompt::set (true);
        EXPECT_EQ (note.slow, 0);
        note.FastSpeedManager::HPerfPrompt::set (false);
        EXPECT_EQ (note.slow, 1);
    }
    // Both records are gone here, and the note has given back the one package reference it held.
    EXPECT_EQ (pp->getReferenceCount(), refsBefore);
}

TEST (StrPluck, ReleaseArticulationByPlayedSetAndKind)
{
    const HPerf open = HPerf::grid (HPerfNames::technique ("opn"), true, HPerfNames::motion ("first"), false);
    const HPerf muted = HPerf::grid (HPerfNames::technique ("mut"), true, HPerfNames::motion ("first"), false);
    const HPerf pinch = HPerfNames::special ("pinchharm");

    struct Case
    {
        HPerf played;
        int expected[5];   // kinds 1..5
    };
    // The column is the kind minus one: an open note stopped with kind 2 releases with 1607. Muted
    // notes release alike for all kinds, while kind 5 gives the others -2, no release set.
    const Case cases[] = {
        { open, { 1605, 1607, 1606, 1605, -2 } },
        { pinch, { 1602, 1603, 1602, 1602, -2 } },
        { muted, { 1604, 1604, 1604, 1604, 1604 } },
    };
    for (const auto& c : cases)
        for (int k = 1; k <= 5; ++k)
        {
            StrPluck p (0, 0, 1, 0, nullptr);
            p.playedSet = c.played.value;
            p.stopVariant = 1;
            p.chooseReleasePerf (k);
            EXPECT_EQ (p.releaseSet, c.expected[k - 1]) << HPerfNames::nameOf (c.played) << " kind " << k;
            EXPECT_EQ (p.releaseVariant, 1);
        }

    // A pluck that played nothing also loses the variant, although stopVariant is 1. In the table
    // above a -2 keeps its variant of 1.
    StrPluck silent (0, 0, 1, 0, nullptr);
    silent.playedSet = -2;
    silent.stopVariant = 1;
    silent.chooseReleasePerf (1);
    EXPECT_EQ (silent.releaseSet, -2);
    EXPECT_EQ (silent.releaseVariant, 0);
}

TEST (StrPluck, VoiceLinkIsClearedWhenThePluckGoes)
{
    LinkedWeakPtr<qrm::VoiceStopReactor> voiceLink;
    auto* p = new StrPluck (0, 0, 2, 3, nullptr);
    voiceLink = p;
    // The call goes through the base-class link, as a voice would make it, and only marks the
    // pluck. The pluck isn't deleted by it, so the test does that itself.
    voiceLink->onVoiceStop();
    EXPECT_EQ (p->voiceStopped, 1);
    delete p;
    EXPECT_EQ (voiceLink.get(), nullptr);   // a voice ending later reports to nobody
}
