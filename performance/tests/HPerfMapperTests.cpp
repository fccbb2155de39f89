/*
 * Checks the mapping between HPerf values and their names in both directions, and the bit layout
 * behind the values. Values up to 1598 form a grid whose bits select technique, voicing, motion
 * and speed, while 1600 to 1631 are single names without that structure. toString gives lower-case
 * names, or empty text for a value without one; fromString ignores case and throws a juce::String
 * when nothing matches. The mapping is not symmetric: "empty" and "unknown" parse to values that
 * toString leaves blank.
 */
#include "HPerfMapper.h"
#include "HPerfNames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace
{
// Catches juce::String alone, so an exception of another type escapes and fails the calling test.
// The closing text differs from the expected messages, so a name that parses by mistake is
// noticed.
std::string parseError (const juce::String& name)
{
    try
    {
        HPerfMapper::fromString (name);
    }
    catch (const juce::String& message)
    {
        return message.toStdString();
    }

    return "(no exception)";
}

std::string upper (std::string s)
{
    // toupper is undefined for negative char values, hence the cast.
    for (auto& c : s)
        c = (char) std::toupper ((unsigned char) c);
    return s;
}

// Alternating case, starting upper: "m2o_chord" -> "M2O_ChOrD".
std::string mixed (std::string s)
{
    // Digits and underscores do not advance the alternation: idea05 becomes IdEa05. Letters on a
    // lower turn are left as they are, so the input must already be lower case.
    bool up = true;
    for (auto& c : s)
        if (std::isalpha ((unsigned char) c))
        {
            c = (char) (up ? std::toupper ((unsigned char) c) : c);
            up = ! up;
        }
    return s;
}
} // namespace

TEST (HPerfMapperTest, EveryValueRoundTripsThroughItsNameInAnyCase)
{
    std::set<std::string> seen;
    int named = 0;

    for (int v = -2; v < HPerf::tableSize; ++v)
    {
        const HPerf value (v);
        const std::string name = HPerfMapper::toString (value);

        ASSERT_EQ (name.empty(), ! value.hasName()) << v;

        if (name.empty())
            continue;

        ++named;
        // Two values sharing a name could not both survive the way back through fromString.
        ASSERT_TRUE (seen.insert (name).second) << "name twice: " << name;

        for (char c : name)
            ASSERT_TRUE ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << name;

        for (const auto& spelling : { name, upper (name), mixed (name) })
            ASSERT_EQ (HPerfMapper::fromString (juce::String (spelling)), value) << spelling;
    }

    // 1008 grid names and the 32 single names from 1600 to 1631. numNames is two higher, which
    // matches "empty" and "unknown": they parse, but toString does not return them.
    EXPECT_EQ (named, 1040);
    EXPECT_EQ (HPerfMapper::numNames(), 1042);
}

TEST (HPerfMapperTest, GridNamesSpellTheirFields)
{
    // The position in each list is the number stored in the value, so order matters: inserting a
    // motion would shift the names of those after it.
    const char* techniques[] = { "m2o", "mut", "o2m", "opn", "pkn", "pknharm", "pknsuper" };
    const char* motions[] = { "attup", "first", "glsdn1", "glsdn2", "glsdn3", "glsdn5", "glsdn7", "glsup1", "glsup2",
                              "glsup3", "glsup5", "glsup7", "hmron1", "hmron2", "legdn", "legdnslide", "legup",
                              "legupslide", "ploff1", "ploff2", "pwrglsdn1", "pwrglsdn2", "pwrglsdn3", "pwrglsdn5",
                              "pwrglsdn7", "pwrglsup1", "pwrglsup2", "pwrglsup3", "pwrglsup5", "pwrglsup7", "same",
                              "tapping", "down_morph", "empty", "same_morph", "upper_morph" };

    int grid = 0;

    for (int v = 0; v <= 1598; ++v)
    {
        // For 1356 this gives t = 4, solo = 1, m = 20 and slow = 1, which spells
        // pkn_solo_pwrglsdn1_slow.
        const int t = v & 7, solo = (v >> 3) & 1, m = (v >> 4) & 63, slow = (v >> 10) & 1;
        const std::string name = HPerfMapper::toString (HPerf (v));

        // Three bits allow 8 techniques and six bits 64 motions, but 7 and 36 are in use. Value 7
        // has no technique and 576, with m = 36, no motion, so both must be nameless.
        if (t > 6 || m > 35)
        {
            EXPECT_EQ (name, "") << v;
            continue;
        }

        ++grid;
        const std::string expected = std::string (techniques[t]) + (solo ? "_solo_" : "_chord_") + motions[m]
                                   + (slow ? "_slow" : "_fast");
        EXPECT_EQ (name, expected) << v;
    }

    // 7 techniques x 2 voicings x 36 motions x 2 speeds.
    EXPECT_EQ (grid, 1008);
}

TEST (HPerfMapperTest, KnownNamesAndValues)
{
    struct Case { int value; const char* name; };
    // 528 is motion 33, which is spelled "empty"; it is an ordinary grid name and not the value
    // HPerf::empty().
    const Case cases[] = {
        { 0, "m2o_chord_attup_fast" },   { 8, "m2o_solo_attup_fast" },
        { 16, "m2o_chord_first_fast" },  { 1024, "m2o_chord_attup_slow" },
        { 528, "m2o_chord_empty_fast" }, { 1356, "pkn_solo_pwrglsdn1_slow" },
        { 574, "pknsuper_solo_upper_morph_fast" }, { 1598, "pknsuper_solo_upper_morph_slow" },
        { 1257, "mut_solo_legdn_slow" }, { 32, "m2o_chord_glsdn1_fast" },
        { 1600, "noise" },      { 1601, "resonance" },  { 1602, "harmnormalrel" }, { 1603, "harmreldown" },
        { 1604, "mutnormalrel" }, { 1605, "opnnormalrel" }, { 1606, "opnrhrel" }, { 1607, "opnreldown" },
        { 1608, "idea00" },     { 1613, "idea05" },     { 1620, "idea12" },     { 1621, "ideaharm13" },
        { 1626, "ideaharm18" }, { 1627, "picktrmlo" },  { 1628, "pinchharm" },  { 1629, "softviolinattack" },
        { 1630, "foreverchordtail" }, { 1631, "foreversolotail" },
    };

    for (const auto& c : cases)
    {
        EXPECT_STREQ (HPerfMapper::toString (HPerf (c.value)), c.name);
        EXPECT_EQ (HPerfMapper::fromString (c.name), HPerf (c.value)) << c.name;
    }

    // Every special name, counted through in one sequence.
    for (int i = 0; i <= 12; ++i)
        EXPECT_EQ (HPerfMapper::fromString (juce::String::formatted ("idea%02d", i)).value, 1608 + i);
    // The numbering runs on from idea12, so the same base serves: ideaharm13 is 1608 + 13 = 1621.
    for (int i = 13; i <= 18; ++i)
        EXPECT_EQ (HPerfMapper::fromString (juce::String::formatted ("ideaharm%02d", i)).value, 1608 + i);
}

TEST (HPerfMapperTest, StandAloneNamesParseButHaveNoName)
{
    EXPECT_EQ (HPerfMapper::fromString ("empty"), HPerf::empty());
    EXPECT_EQ (HPerfMapper::fromString ("EMPTY"), HPerf::empty());
    EXPECT_EQ (HPerfMapper::fromString ("unknown"), HPerf::unknown());
    EXPECT_EQ (HPerfMapper::fromString ("UnKnOwN"), HPerf::unknown());
    EXPECT_EQ (HPerfMapper::fromString ("M2O_CHORD_ATTUP_FAST"), HPerf (0));
    EXPECT_EQ (HPerfMapper::fromString ("m2O_chord_ATTup_fasT"), HPerf (0));

    // These are gaps and limits: 1031 is 1024 + 7, the unassigned technique in the slow half, 1599
    // lies between the grid and "noise", and 1632 follows the last name.
    for (int v : { -2, -1, 7, 15, 576, 1023, 1031, 1599, 1632, 2047, -3, 1 << 30 })
        EXPECT_STREQ (HPerfMapper::toString (HPerf (v)), "") << v;
}

TEST (HPerfMapperTest, UnknownNamesThrowTheirTextUnchanged)
{
    const char* names[] = {
        "",                          // empty name
        "m2o_chord_attup",           // without its speed part
        "M2O_CHORD_ATTUP",           // upper case stays in the text
        "m2o_chord_attup_fast ",     // trailing blank
        " noise",                    // leading blank
        "m2o-chord-attup-fast",      // wrong separator
        "attup",                     // a motion alone
        "idea13",                    // past the end of its run
        "pknsuper_solo_upper_morph_medium",
    };

    // The message must carry the caller's own spelling, even though matching ignores case.
    for (const char* name : names)
        EXPECT_EQ (parseError (name), std::string ("failed to parse HPerf from string ") + name);

    // Non-ASCII text comes back exactly as given.
    const auto accented = juce::String::fromUTF8 ("N\xc3\x93ISE");
    // The two escaped bytes decode to one accented letter. toStdString writes it back as UTF-8, so
    // the comparison shows that it was neither dropped nor replaced.
    EXPECT_EQ (parseError (accented), "failed to parse HPerf from string " + accented.toStdString());
}
