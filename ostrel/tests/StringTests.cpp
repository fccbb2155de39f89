#include <ostrel/String.h>

#include <gtest/gtest.h>

#include <climits>

TEST (OstrelString, EmptyTextsShareTheConstantHolder)
{
    const ostrel::String a, b (static_cast<const char*> (nullptr)), c ("");
    for (const auto* s : { &a, &b, &c })
    {
        EXPECT_TRUE (s->isEmpty());
        EXPECT_EQ (s->getReferenceCount(), 1073741824);
        EXPECT_EQ (s->toRawUTF8(), a.toRawUTF8());
    }
}

TEST (OstrelString, EightBitTextBecomesUtf8)
{
    const ostrel::String s ("a\xE9");
    EXPECT_EQ (s.getByteOffsetOfEnd(), 3u);
    EXPECT_EQ (s.length(), 2);
    EXPECT_EQ (s, "a\xC3\xA9");
}

TEST (OstrelString, NumbersInDecimal)
{
    EXPECT_EQ (ostrel::String (0), "0");
    EXPECT_EQ (ostrel::String (-17), "-17");
    EXPECT_EQ (ostrel::String (INT_MIN), "-2147483648");
    EXPECT_EQ (ostrel::String (4294967295u), "4294967295");
    EXPECT_EQ (ostrel::String (LLONG_MIN), "-9223372036854775808");
    EXPECT_EQ (ostrel::String (18446744073709551615ull), "18446744073709551615");
}

TEST (OstrelString, CopiesShareUntilOneChanges)
{
    ostrel::String a ("abc");
    ostrel::String b (a);
    EXPECT_EQ (a.getReferenceCount(), 2);
    EXPECT_EQ (a.toRawUTF8(), b.toRawUTF8());

    b += "def";
    EXPECT_EQ (a, "abc");
    EXPECT_EQ (b, "abcdef");
    EXPECT_EQ (a.getReferenceCount(), 1);

    a = a; // self-assignment
    EXPECT_EQ (a, "abc");
    a += a;
    EXPECT_EQ (a, "abcabc");

    ostrel::String moved (std::move (b));
    EXPECT_EQ (moved, "abcdef");
    EXPECT_TRUE (b.isEmpty()); // NOLINT: moved-from is the empty text
}

TEST (OstrelString, JoiningBuildsMessages)
{
    const ostrel::String joined = ostrel::String ("process size ") + ostrel::String (20000u) + " is larger than half max FFT size "
                                  + ostrel::String (32768u) + "/2, truncated";
    EXPECT_EQ (joined, "process size 20000 is larger than half max FFT size 32768/2, truncated");

    const ostrel::String tail ("x");
    const ostrel::String shared = ostrel::String() + tail; // empty left side shares the right's holder
    EXPECT_EQ (shared.toRawUTF8(), tail.toRawUTF8());
    EXPECT_EQ ("\xE9" + tail, "\xC3\xA9x");

    ostrel::String n ("n=");
    n += -5;
    EXPECT_EQ (n.toStdString(), "n=-5");
}
