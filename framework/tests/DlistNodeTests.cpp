/*
 * Checks intrusive doubly linked lists, whose links are part of the listed objects, and weak
 * pointers that their target counts and clears. A bare node serves as the head of a list, and
 * looping over it yields the objects that hang on it. The test object derives from two node types
 * told apart by a number, so one object can stand in two lists without either disturbing the
 * other. Most list checks flatten a list into a vector of values, which compares order and
 * membership in one step.
 */
#include "DlistNode.h"
#include "LinkedWeakPtr.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** A pluck-like object that sits in two lists at once. */
struct Pluck : DlistNode<Pluck, 0>, DlistNode<Pluck, 1>
{
    // Both bases get the same flag: with true, an unlinked node rests on the shared dummy.
    explicit Pluck (int v, bool shared = false) : DlistNode<Pluck, 0> (shared), DlistNode<Pluck, 1> (shared), value (v) {}
    int value;
};

using ByTime = DlistNode<Pluck, 0>;
using ByString = DlistNode<Pluck, 1>;

template <int n>
std::vector<int> valuesOf (DlistNode<Pluck, n>& head)
{
    std::vector<int> values;
    for (auto& p : head)
        values.push_back (p.value);
    return values;
}

struct Reactor : LinkedWeakPtr<Reactor>::Master
{
};

using WeakReactor = LinkedWeakPtr<Reactor>;
} // namespace

TEST (DlistNode, AppendIterateAndUnlinkWithTwoListsPerObject)
{
    ByTime timeline;
    ByString strings;
    EXPECT_TRUE (timeline.isEmpty());
    EXPECT_EQ (timeline.getNext(), &timeline);
    EXPECT_TRUE (valuesOf (timeline).empty());

    Pluck a (1), b (2), c (3);
    timeline.append (a);
    timeline.append (b);
    timeline.append (c);
    strings.append (static_cast<ByString&> (c));
    strings.append (static_cast<ByString&> (a));

    EXPECT_EQ (valuesOf (timeline), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (valuesOf (strings), (std::vector<int> { 3, 1 }));

    // Both bases have an unlink, so the cast picks the list to leave; strings must still hold this
    // test's 3 and 1 afterwards.
    static_cast<ByTime&> (b).unlink();
    static_cast<ByTime&> (b).unlink(); // twice: still at rest, neighbours intact
    EXPECT_FALSE (static_cast<ByTime&> (b).isLinked());
    EXPECT_EQ (valuesOf (timeline), (std::vector<int> { 1, 3 }));
    EXPECT_EQ (valuesOf (strings), (std::vector<int> { 3, 1 }));

    // Node 2 goes in front of node 3, giving 1, 2, 3 again; prepending the already linked 3 then
    // moves it, giving 3, 1, 2.
    ByTime::insertBefore (&static_cast<ByTime&> (c), &static_cast<ByTime&> (b));
    timeline.prepend (c);
    EXPECT_EQ (valuesOf (timeline), (std::vector<int> { 3, 1, 2 }));
    EXPECT_EQ (timeline.countNodes(), 3);
}

TEST (DlistNode, InsertBeforeMovesANodeBetweenListsAndDestructionUnlinks)
{
    ByTime first, second;
    Pluck a (1), b (2);
    first.append (a);
    first.append (b);
    second.append (a); // moves a
    EXPECT_EQ (valuesOf (first), (std::vector<int> { 2 }));
    EXPECT_EQ (valuesOf (second), (std::vector<int> { 1 }));

    {
        Pluck temporary (9);
        second.append (temporary);
        EXPECT_EQ (second.countNodes(), 2);
    }
    // The destructor has to take the node out, or the list would still point at a dead stack
    // object.
    EXPECT_EQ (valuesOf (second), (std::vector<int> { 1 }));
}

TEST (DlistNode, LoopBodyMayUnlinkOrMoveTheCurrentNode)
{
    ByTime list, odd;
    std::vector<Pluck> plucks;
    plucks.reserve (10);
    for (int i = 0; i < 10; ++i)
        plucks.emplace_back (i);
    // Lists link nodes by address, so the vector is filled completely before the first append and
    // does not grow afterwards.
    for (auto& p : plucks)
        list.append (p);

    // Appending to odd rewrites the links of the current node, so the loop can go on through list
    // only if it noted the successor before the body ran.
    for (auto& p : list)
        if (p.value % 2 == 1)
            odd.append (p);

    EXPECT_EQ (valuesOf (list), (std::vector<int> { 0, 2, 4, 6, 8 }));
    EXPECT_EQ (valuesOf (odd), (std::vector<int> { 1, 3, 5, 7, 9 }));
    for (auto& p : list)
        static_cast<ByTime&> (p).unlink();
    EXPECT_TRUE (list.isEmpty());
}

TEST (DlistNode, NodesRestingOnTheSharedDummyNeverDisturbIt)
{
    auto* dummy = ByTime::sharedDummy();
    ByTime list;
    Pluck a (1, true), b (2, true);
    EXPECT_EQ (static_cast<ByTime&> (a).getNext(), dummy);
    EXPECT_FALSE (static_cast<ByTime&> (a).isLinked());

    static_cast<ByTime&> (a).unlink();
    list.append (a);
    list.append (b);
    // After being in a list, the node must go back to the dummy and stay there on the second call.
    static_cast<ByTime&> (a).unlink();
    static_cast<ByTime&> (a).unlink();
    EXPECT_EQ (static_cast<ByTime&> (a).getNext(), dummy);
    EXPECT_EQ (valuesOf (list), (std::vector<int> { 2 }));
    // Many nodes may rest on the dummy, so a write to its links would reach them all; it must
    // still point at itself both ways.
    EXPECT_EQ (dummy->getNext(), dummy);
    EXPECT_EQ (dummy->getPrev(), dummy);
}

TEST (LinkedWeakPtr, ReassignmentMovesThePointerToTheNewTargetsList)
{
    Reactor a, b;
    WeakReactor weak (&a);
    EXPECT_EQ (weak.get(), &a);
    EXPECT_EQ (a.countWeakPointers(), 1);

    // Assignment has to leave the old target's list as well as join the new one, so the counts
    // change from 1 and 0 to 0 and 1.
    weak = &b;
    EXPECT_EQ (a.countWeakPointers(), 0);
    EXPECT_EQ (b.countWeakPointers(), 1);

    WeakReactor copy (weak);
    EXPECT_EQ (copy.get(), &b);
    EXPECT_EQ (b.countWeakPointers(), 2);

    copy.reset();
    weak = nullptr;
    EXPECT_FALSE (copy);
    EXPECT_EQ (b.countWeakPointers(), 0);
}

TEST (LinkedWeakPtr, TheTargetsDeathClearsEveryWeakPointer)
{
    // Held on the heap so that the target can die while the pointers to it live on.
    auto target = std::make_unique<Reactor>();
    WeakReactor one (target.get()), two (target.get());
    WeakReactor three (true);
    three = target.get();
    Reactor other;
    WeakReactor bystander (&other);

    target.reset();
    EXPECT_EQ (one.get(), nullptr);
    EXPECT_EQ (two.get(), nullptr);
    EXPECT_EQ (three.get(), nullptr);
    EXPECT_FALSE (one.isLinked());
    EXPECT_EQ (other.countWeakPointers(), 1);

    one.reset(); // unlinking an unlinked pointer changes nothing
    EXPECT_EQ (bystander.get(), &other);

    {
        Reactor lonely; // dies with no weak pointers
    }
    EXPECT_EQ (other.countWeakPointers(), 1);
}
