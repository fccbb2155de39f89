// Object links along the component tree: calls bubble up to the nearest taking-part ancestors,
// broadcasts reach down depth first, and both follow adding, re-parenting, removal, stock
// components in between and teardown.
#include "GuiTestSupport.h"

using namespace guitest;

namespace
{
const juce::Identifier ping ("ping");

/** An editor-like component that is not a framework Component but takes part. */
struct Root : juce::Component, ObjectTreeMember
{
    Object object, broadcast;
    Object& getTreeObject() noexcept override { return object; }
    Object& getTreeBroadcastObject() noexcept override { return broadcast; }
};

using Calls = std::vector<std::string>;

struct ObjectLinks : GuiFixture
{
    CallLog log;

    void tag (Component& c, const std::string& name)
    {
        log.record (c, ping, name);
        log.record (c.broadcastObject, ping, name);
    }
};
} // namespace

TEST_F (ObjectLinks, CallsBubbleUpAndBroadcastsReachDownDepthFirstInOrderOfAdding)
{
    Component root, a, b, a1, a2;
    for (auto [c, n] : { std::pair { &root, "root" }, { &a, "a" }, { &b, "b" }, { &a1, "a1" }, { &a2, "a2" } })
        tag (*c, n);

    root.addAndMakeVisible (a);
    root.addAndMakeVisible (b);
    a.addAndMakeVisible (a1);
    a.addChildComponent (a2, 0); // z-order in front of a1 changes nothing for the broadcast
    a1.toFront (false);
    b.toBack();

    call (a2, ping);
    EXPECT_EQ (log.take(), (Calls { "a2", "a", "root" }));

    call (root.broadcastObject, ping);
    EXPECT_EQ (log.take(), (Calls { "root", "a", "a1", "a2", "b" }));

    // Adding again to the same parent makes no second link and marks nothing dirty.
    ASSERT_FALSE (a.isDirty());
    root.addAndMakeVisible (a);
    EXPECT_FALSE (a.isDirty());
    EXPECT_FALSE (a1.broadcastObject.isDirty());
    call (root.broadcastObject, ping);
    EXPECT_EQ (log.take(), (Calls { "root", "a", "a1", "a2", "b" }));
    call (a1, ping);
    EXPECT_EQ (log.take(), (Calls { "a1", "a", "root" }));
}

TEST_F (ObjectLinks, ReparentingAndRemovalMoveTheLinks)
{
    Component parentA, parentB, child, grandChild;
    tag (parentA, "A");
    tag (parentB, "B");
    tag (child, "c");
    tag (grandChild, "g");
    child.addAndMakeVisible (grandChild);

    parentA.addAndMakeVisible (child);
    parentB.addAndMakeVisible (child); // moved: JUCE removes it from A first

    call (grandChild, ping);
    EXPECT_EQ (log.take(), (Calls { "g", "c", "B" }));
    call (parentA.broadcastObject, ping);
    EXPECT_EQ (log.take(), (Calls { "A" }));
    call (parentB.broadcastObject, ping);
    EXPECT_EQ (log.take(), (Calls { "B", "c", "g" }));

    parentB.removeChildComponent (&child);
    call (child, ping);
    EXPECT_EQ (log.take(), (Calls { "c" }));
    call (parentB.broadcastObject, ping);
    EXPECT_EQ (log.take(), (Calls { "B" }));

    EXPECT_EQ (parentB.removeChildComponent (5), nullptr); // out of range: nothing happens
}

TEST_F (ObjectLinks, StockComponentsInBetweenArePassedOverAndAnEditorRootTakesPart)
{
    Root editor;
    log.record (editor.object, ping, "editor");
    log.record (editor.broadcast, ping, "editor");

    juce::Component viewport; // a stock component: not linked, but not a wall either
    Component widget, other;
    tag (widget, "w");
    tag (other, "o");

    viewport.addAndMakeVisible (widget);
    call (widget, ping);
    EXPECT_EQ (log.take(), (Calls { "w" }));

    editor.addAndMakeVisible (viewport); // the whole subtree relinks when it gets a new ancestor
    editor.addAndMakeVisible (other);
    call (widget, ping);
    EXPECT_EQ (log.take(), (Calls { "w", "editor" }));
    call (editor.broadcast, ping);
    EXPECT_EQ (log.take(), (Calls { "editor", "w", "o" }));

    editor.removeChildComponent (&viewport);
    call (editor.broadcast, ping);
    EXPECT_EQ (log.take(), (Calls { "editor", "o" }));
}

TEST_F (ObjectLinks, TeardownUnlinksFromBothSides)
{
    Component root, survivor;
    tag (root, "root");
    tag (survivor, "s");
    {
        Component middle;
        tag (middle, "m");
        root.addAndMakeVisible (middle);
        middle.addAndMakeVisible (survivor);
        call (root.broadcastObject, ping);
        EXPECT_EQ (log.take(), (Calls { "root", "m", "s" }));
    } // middle dies with survivor still inside it

    EXPECT_EQ (survivor.getParentComponent(), nullptr);
    EXPECT_EQ (survivor.getLinkedParentObject(), nullptr);
    call (survivor, ping);
    EXPECT_EQ (log.take(), (Calls { "s" }));
    call (root.broadcastObject, ping);
    EXPECT_EQ (log.take(), (Calls { "root" }));

    // A child destroyed first leaves its parent's broadcast.
    auto child = std::make_unique<Component>();
    tag (*child, "c");
    root.addAndMakeVisible (*child);
    child.reset();
    call (root.broadcastObject, ping);
    EXPECT_EQ (log.take(), (Calls { "root" }));
}

TEST_F (ObjectLinks, AHandlerOverridingParentHierarchyChangedCannotBreakTheLinks)
{
    struct Forgetful : Component
    {
        void parentHierarchyChanged() override {} // does not call the base
    };
    Component root;
    Forgetful child;
    tag (root, "root");
    log.record (child, ping, "f");
    root.addAndMakeVisible (child);
    call (child, ping);
    EXPECT_EQ (log.take(), (Calls { "f", "root" }));
}
