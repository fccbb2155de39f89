/*
 * Pins down the array's storage sizes and its treatment of indexes and counts that fall outside
 * the elements. The tests build small arrays with append or resize, change them, and compare the
 * result through contents(), which copies the elements into a std::vector. Capacities are checked
 * as exact numbers, so a change to the growth or shrink arithmetic fails here even when the
 * elements stay right.
 */
#include <ostrel/Array.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
template <typename T>
using PlainArray = ostrel::Array<T, 0, ostrel::DummyCriticalSection, 0>;

template <typename T>
std::vector<T> contents (const PlainArray<T>& a)
{
    return std::vector<T> (a.begin(), a.end());
}
} // namespace

TEST (OstrelArray, GrowthFollowsHalfPlusEightRoundedToEight)
{
    // Beyond the first row, each count is one more than the capacity above it, so it forces a new
    // allocation. The rounding goes down: 9 + 4 + 8 = 21 gives 16, and 33 + 16 + 8 = 57 gives 56.
    const std::pair<int, int> table[] = { { 1, 8 }, { 9, 16 }, { 17, 32 }, { 33, 56 }, { 57, 88 }, { 89, 136 } };
    for (auto [count, capacity] : table)
    {
        PlainArray<int> a;
        for (int i = 0; i < count; ++i)
            a.append (i);
        EXPECT_EQ (a.capacity(), capacity) << count << " elements";
        EXPECT_EQ (a.size(), count);
        EXPECT_EQ (a[count - 1], count - 1);
    }
}

TEST (OstrelArray, ShrinksToSixtyFourBytesOrTheCount)
{
    PlainArray<double> d56;
    PlainArray<float> f56;
    for (int i = 0; i < 20; ++i)
    {
        d56.append (i);
        f56.append (static_cast<float> (i));
    }
    d56.ensureStorageAllocated (37); // room for 37 rounds to 56
    f56.ensureStorageAllocated (37);
    ASSERT_EQ (d56.capacity(), 56);
    ASSERT_EQ (d56.size(), 20);

    // Five elements remain, fewer than fill 64 bytes, so the byte limit decides: 64 / 8 = 8
    // doubles, 64 / 4 = 16 floats.
    d56.removeSpan (5, 15);
    f56.removeSpan (5, 15);
    EXPECT_EQ (d56.size(), 5);
    EXPECT_EQ (d56.capacity(), 8);
    EXPECT_EQ (f56.capacity(), 16);
    EXPECT_EQ (contents (d56), (std::vector<double> { 0, 1, 2, 3, 4 }));
}

TEST (OstrelArray, InsertCopiesOutsideTheRangeAppends)
{
    PlainArray<int> a;
    a.append (1);
    a.append (2);
    // Both -1 and an index past the end append, giving 1 2 7 7 and then 8; only index 1 inserts in
    // place, and a count of 0 changes nothing.
    a.insertCopies (-1, 7, 2);
    a.insertCopies (a.size() + 5, 8, 1);
    a.insertCopies (1, 9, 2);
    a.insertCopies (0, 5, 0);
    EXPECT_EQ (contents (a), (std::vector<int> { 1, 9, 9, 2, 7, 7, 8 }));
}

TEST (OstrelArray, RemoveSpanClampsToTheElements)
{
    PlainArray<int> a;
    for (int i = 0; i < 6; ++i)
        a.append (i);
    // The span covers -4 up to but excluding 2, so just elements 0 and 1 go.
    a.removeSpan (-4, 6);
    EXPECT_EQ (contents (a), (std::vector<int> { 2, 3, 4, 5 }));
    a.removeSpan (3, 100);
    EXPECT_EQ (contents (a), (std::vector<int> { 2, 3, 4 }));
    a.removeSpan (10, 2);
    EXPECT_EQ (a.size(), 3);
}

TEST (OstrelArray, ResizeAndCopy)
{
    PlainArray<unsigned int> a;
    a.resize (3);
    EXPECT_EQ (contents (a), (std::vector<unsigned int> { 0, 0, 0 }));
    a[1] = 5;
    for (int i = 0; i < 30; ++i)
        a.append (static_cast<unsigned int> (i));

    PlainArray<unsigned int> copy (a);
    EXPECT_EQ (copy.capacity(), a.size()); // exactly the count
    EXPECT_EQ (contents (copy), contents (a));
    EXPECT_EQ (copy.getReferenceCount(), 0);

    copy = copy; // self-assignment changes nothing
    EXPECT_EQ (contents (copy), contents (a));

    // Shrinking keeps the front element, which is still the zero that resize (3) filled in.
    a.resize (1);
    EXPECT_EQ (contents (a), (std::vector<unsigned int> { 0 }));
    a.clear();
    EXPECT_EQ (a.capacity(), 0);
    EXPECT_EQ (a.begin(), nullptr);

    PlainArray<std::pair<short, unsigned short>> pairs;
    pairs.append ({ 3, 4 });
    EXPECT_EQ (pairs[0].second, 4);
}
