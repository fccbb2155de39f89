// Named methods: call order over the Object graph, registration and rebinding, link changes,
// table growth, and handlers that destroy Objects while a call walks through them.

#include "Object.h"
#include "UnansweredCalls.h"

#include <StderrCapture.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Params = helper::DynamicMethodParamStack;

const juce::Identifier ping ("ping");
const juce::Identifier onlyTop ("onlyTop");
const juce::Identifier nobody ("nobodyRegisteredThis");

/** Records which handlers ran, in order. */
struct CallLog
{
    std::vector<std::string> calls;

    /** Registers on `o` a handler of `name` that logs `tag` and writes `tag` as the result. */
    void record (Object& o, const juce::Identifier& name, const std::string& tag)
    {
        o.getRawFunctor (name) = [this, tag] (Params& p)
        {
            calls.push_back (tag);
            if (p[Params::resultSlot] != nullptr)
                p.result<std::string>() = tag;
        };
    }
};

std::string call (Object& o, const juce::Identifier& name, std::string initialResult = "untouched")
{
    Params p;
    p.setResult (&initialResult);
    o.callDynamicMethod (name, p);
    return initialResult;
}

using Calls = std::vector<std::string>;

/** Plug-in P, editor E under P, page G under E, widget W under G. */
struct Chain : ::testing::Test
{
    Object p, e, g, w;
    CallLog log;

    Chain()
    {
        Object::linkToParent (&e, &p);
        Object::linkToParent (&g, &e);
        Object::linkToParent (&w, &g);
        log.record (p, ping, "P");
        log.record (e, ping, "E");
        log.record (g, ping, "G");
        log.record (w, ping, "W");
        log.record (p, onlyTop, "P-only");
    }
};
} // namespace

TEST_F (Chain, CallRunsOwnHandlerThenEachAncestorUpward)
{
    EXPECT_EQ (call (w, ping), "P"); // every handler wrote; the last writer wins
    EXPECT_EQ (log.calls, (Calls { "W", "G", "E", "P" }));

    log.calls.clear();
    EXPECT_EQ (call (g, ping), "P");
    EXPECT_EQ (log.calls, (Calls { "G", "E", "P" }));
}

TEST_F (Chain, NameRegisteredOnlyOnTopIsReachedFromAnywhere)
{
    EXPECT_EQ (call (w, onlyTop), "P-only");
    EXPECT_EQ (log.calls, (Calls { "P-only" }));
    EXPECT_TRUE (w.hasMethod (onlyTop)); // the refresh pass made a do-nothing entry that links upward
}

TEST_F (Chain, UnknownNameRunsNothingAndLeavesResultAlone)
{
    EXPECT_EQ (call (w, nobody), "untouched");
    EXPECT_TRUE (log.calls.empty());
    EXPECT_FALSE (w.hasMethod (nobody));
}

namespace
{
std::vector<std::string> unanswered;
void recordUnanswered (const juce::Identifier& name) { unanswered.push_back (name.toString().toStdString()); }

/** Records the unanswered calls while it lives, then puts the reporter before back. */
struct RecordedUnansweredCalls
{
    UnansweredCalls::Reporter before = UnansweredCalls::setReporter (&recordUnanswered);
    RecordedUnansweredCalls() { unanswered.clear(); }
    ~RecordedUnansweredCalls() { UnansweredCalls::setReporter (before); }
};
} // namespace

TEST_F (Chain, OnlyACallThatReachesNoHandlerIsReported)
{
    RecordedUnansweredCalls recorded;
    call (w, nobody);
    call (w, ping);
    call (w, onlyTop);   // answered by an ancestor only
    call (p, juce::Identifier ("getDropAIsOff"));
    EXPECT_EQ (unanswered, (Calls { "nobodyRegisteredThis", "getDropAIsOff" }));
}

TEST (UnansweredCalls, DebugBuildsWarnOnStandardErrorReleaseBuildsStayQuiet)
{
    Object lonely;
    gvn::test::StderrCapture captured;
    call (lonely, juce::Identifier ("getDropAIsOff"));
    captured.stop();
#if JUCE_DEBUG
    EXPECT_EQ (captured.lines(), (Calls { "warning: the named call \"getDropAIsOff\" reached no handler" }));
#else
    EXPECT_EQ (captured.text(), "");
#endif
}

TEST_F (Chain, LateRegistrationOnAncestorIsSeenAfterTheNextDirtyMarking)
{
    const juce::Identifier late ("lateName");
    call (w, ping); // refreshes W and its ancestors
    EXPECT_FALSE (w.isDirty());

    log.record (e, late, "E-late");
    EXPECT_FALSE (w.isDirty()); // registering marks nothing
    EXPECT_EQ (call (w, late), "untouched");
    EXPECT_EQ (call (e, late), "E-late"); // its own table sees it at once

    log.calls.clear();
    e.markDirty();
    EXPECT_TRUE (w.isDirty());
    EXPECT_EQ (call (w, late), "E-late");
    EXPECT_EQ (log.calls, (Calls { "E-late" }));
}

TEST_F (Chain, RebindingIsReachedAtOnceWithoutRefresh)
{
    call (w, ping);
    log.record (e, ping, "E2");
    log.calls.clear();
    EXPECT_EQ (call (w, ping), "P");
    EXPECT_EQ (log.calls, (Calls { "W", "G", "E2", "P" }));

    e.getRawFunctor (ping) = nullptr; // an emptied handler throws and stops the walk
    log.calls.clear();
    EXPECT_THROW (call (w, ping), std::bad_function_call);
    EXPECT_EQ (log.calls, (Calls { "W", "G" }));
}

TEST_F (Chain, HandlerExceptionPropagatesAndStopsTheWalk)
{
    g.getRawFunctor (ping) = [] (Params&) { throw std::runtime_error ("boom"); };
    EXPECT_THROW (call (w, ping), std::runtime_error);
    EXPECT_EQ (log.calls, (Calls { "W" }));
}

TEST_F (Chain, UnlinkingCutsTheChainAndMarksTheSubtreeDirty)
{
    call (w, ping);
    Object::unlinkFromParent (&g, &e);
    EXPECT_TRUE (g.isDirty());
    EXPECT_TRUE (w.isDirty());
    EXPECT_FALSE (e.isDirty());

    log.calls.clear();
    call (w, ping);
    EXPECT_EQ (log.calls, (Calls { "W", "G" }));
    EXPECT_TRUE (e.getChildren().isEmpty());

    // Unlinking a pair that is not linked changes nothing but still marks the child's subtree.
    Object::unlinkFromParent (&g, &e);
    EXPECT_TRUE (g.isDirty());
    EXPECT_TRUE (w.isDirty());
}

TEST_F (Chain, LinkingTheSamePairTwiceMakesOneRelation)
{
    Object::linkToParent (&w, &g);
    EXPECT_EQ (w.getParents().size(), 1);
    EXPECT_EQ (g.getChildren().size(), 1);
    call (w, ping);
    EXPECT_EQ (log.calls, (Calls { "W", "G", "E", "P" }));
}

TEST_F (Chain, LinkThatWouldCloseACycleIsRefused)
{
    Object::linkToParent (&p, &w);
    Object::linkToParent (&w, &w);
    EXPECT_TRUE (p.getParents().isEmpty());
    EXPECT_EQ (w.getParents(), juce::Array<Object*> { &g });
    call (w, ping);
    EXPECT_EQ (log.calls, (Calls { "W", "G", "E", "P" }));
}

TEST_F (Chain, DestroyedAncestorIsSkippedAtOnceAndDroppedAtTheNextRefresh)
{
    auto middle = std::make_unique<Object>();
    Object below;
    Object::linkToParent (middle.get(), &w);
    Object::linkToParent (&below, middle.get());
    log.record (*middle, ping, "M");
    log.record (below, ping, "B");
    call (below, ping);
    EXPECT_EQ (log.calls, (Calls { "B", "M", "W", "G", "E", "P" }));

    middle.reset();
    EXPECT_TRUE (below.isDirty());
    EXPECT_TRUE (w.getChildren().isEmpty());

    log.calls.clear();
    call (below, ping);
    EXPECT_EQ (log.calls, (Calls { "B" }));
    EXPECT_TRUE (below.getParents().isEmpty());
}

TEST (ObjectGraph, TwoParentsRunFirstParentsWholeChainFirst)
{
    // top1 above a, top2 above b, obj below both a and b.
    Object top1, top2, a, b, obj;
    CallLog log;
    Object::linkToParent (&a, &top1);
    Object::linkToParent (&b, &top2);
    Object::linkToParent (&obj, &a);
    Object::linkToParent (&obj, &b);

    for (auto [o, tag] : { std::pair { &top1, "top1" }, { &top2, "top2" }, { &a, "a" }, { &b, "b" }, { &obj, "obj" } })
        log.record (*o, ping, tag);

    call (obj, ping);
    EXPECT_EQ (log.calls, (Calls { "obj", "a", "top1", "b", "top2" }));
}

TEST (ObjectGraph, DiamondRunsTheSharedAncestorOncePerPath)
{
    // root above left and right, bottom below both.
    Object root, left, right, bottom;
    CallLog log;
    Object::linkToParent (&left, &root);
    Object::linkToParent (&right, &root);
    Object::linkToParent (&bottom, &left);
    Object::linkToParent (&bottom, &right);
    log.record (root, ping, "root");
    log.record (right, ping, "right");
    log.record (bottom, ping, "bottom");

    call (bottom, ping);
    EXPECT_EQ (log.calls, (Calls { "bottom", "root", "right", "root" })); // left has no handler of its own

    // The root's handler is reached from each path, so a late rebinding is seen on both.
    log.record (root, ping, "root2");
    log.calls.clear();
    call (bottom, ping);
    EXPECT_EQ (log.calls, (Calls { "bottom", "root2", "right", "root2" }));
}

TEST (ObjectGraph, ReentrantCallOfTheSameNameRunsToItsEndFirst)
{
    Object parent, child;
    Object::linkToParent (&child, &parent);
    std::vector<std::string> calls;
    int depth = 0;

    child.getRawFunctor (ping) = [&] (Params& p)
    {
        calls.push_back ("child" + std::to_string (depth));
        if (depth++ == 0)
            child.callDynamicMethod (ping, p);
    };
    parent.getRawFunctor (ping) = [&] (Params&) { calls.push_back ("parent"); };

    call (child, ping);
    EXPECT_EQ (calls, (Calls { "child0", "child1", "parent", "parent" }));
}

TEST (ObjectGraph, ArgumentsAndResultTravelThroughTheParamStack)
{
    Object plugin, editor;
    Object::linkToParent (&editor, &plugin);
    const juce::Identifier add ("add");
    plugin.getRawFunctor (add) = [] (Params& p) { p.result<int>() = p.arg<int> (0) + (int) p.arg<float> (1); };

    int a = 40;
    float b = 2.0f;
    int sum = 0;
    Params params;
    params.setArg (0, &a).setArg (1, &b).setResult (&sum);
    editor.callDynamicMethod (add, params);
    EXPECT_EQ (sum, 42);
}

TEST (ObjectTable, GrowsFromOneHundredOneBucketsAfterOneHundredFiftyOneNames)
{
    Object parent, child;
    Object::linkToParent (&child, &parent);
    std::vector<juce::Identifier> names;
    int hits = 0;

    for (int i = 0; i < 152; ++i)
    {
        names.emplace_back ("growth" + juce::String (i));
        parent.getRawFunctor (names.back()) = [&hits] (Params&) { ++hits; };

        if (i == 150)
        {
            EXPECT_EQ (parent.getNumMethods(), 151);
            EXPECT_EQ (parent.getNumMethodBuckets(), 101);
        }
    }

    EXPECT_EQ (parent.getNumMethods(), 152);
    EXPECT_EQ (parent.getNumMethodBuckets(), 202);

    for (auto& name : names)
        call (child, name);

    EXPECT_EQ (hits, 152);
    EXPECT_EQ (child.getNumMethods(), 152);
}

TEST (ObjectTable, EntriesComeFromTheEntryPoolAndGoBackWithTheirObject)
{
    auto& pool = MethodTable::MethodEntryPool::getInstance();
    const auto inUse = [&pool] { return pool.totalItems() - pool.freeItems(); };
    const auto before = inUse();
    {
        Object parent, child;
        Object::linkToParent (&child, &parent);
        for (int i = 0; i < 10; ++i)
            parent.getRawFunctor (juce::Identifier ("pooled" + juce::String (i)));
        EXPECT_EQ (inUse(), before + 10);

        call (child, juce::Identifier ("pooled0")); // the refresh pass mirrors all ten names
        EXPECT_EQ (inUse(), before + 20);
    }
    EXPECT_EQ (inUse(), before);
}

//==============================================================================
// Handlers that destroy what the call is walking through. Run these under AddressSanitizer:
// a read of freed memory fails the run there.

namespace
{
/** Widget W under page G under editor E under plug-in P, all on the heap so handlers can delete them. */
struct HeapChain : ::testing::Test
{
    std::unique_ptr<Object> p = std::make_unique<Object>(), e = std::make_unique<Object>(),
                            g = std::make_unique<Object>(), w = std::make_unique<Object>();
    CallLog log;

    HeapChain()
    {
        Object::linkToParent (e.get(), p.get());
        Object::linkToParent (g.get(), e.get());
        Object::linkToParent (w.get(), g.get());

        for (auto [o, tag] : { std::pair { p.get(), "P" }, { e.get(), "E" }, { g.get(), "G" }, { w.get(), "W" } })
            log.record (*o, ping, tag);
    }
};
} // namespace

TEST_F (HeapChain, HandlerThatDeletesItsOwnObjectKeepsItsCapturesAndTheWalkGoesOn)
{
    // The capture is too big for the small-function buffer, so it lives on the heap with the handler.
    const std::string longTag (200, 'x');
    w->getRawFunctor (ping) = [this, longTag] (Params&)
    {
        w.reset();
        log.calls.push_back (longTag.substr (0, 1)); // reads the capture after its Object is gone
    };

    call (*w, ping);
    EXPECT_EQ (w, nullptr);
    EXPECT_EQ (log.calls, (Calls { "x", "G", "E", "P" }));
    EXPECT_TRUE (g->getChildren().isEmpty());
}

TEST_F (HeapChain, HandlerThatDeletesTheNextAncestorEndsThatPath)
{
    w->getRawFunctor (ping) = [this] (Params&)
    {
        log.calls.push_back ("W");
        g.reset();
    };

    call (*w, ping);
    EXPECT_EQ (log.calls, (Calls { "W" })); // E and P were reached only through G

    log.calls.clear();
    call (*w, ping);
    EXPECT_EQ (log.calls, (Calls { "W" }));
    EXPECT_TRUE (w->getParents().isEmpty());
}

TEST_F (HeapChain, AncestorHandlerThatDeletesTheCallingObjectAndItself)
{
    g->getRawFunctor (ping) = [this] (Params&)
    {
        log.calls.push_back ("G");
        w.reset(); // the object the call started on
        g.reset(); // the object whose handler is running
    };

    call (*w, ping);
    EXPECT_EQ (log.calls, (Calls { "W", "G", "E", "P" }));
    EXPECT_EQ (w, nullptr);
    EXPECT_EQ (g, nullptr);
    EXPECT_TRUE (e->getChildren().isEmpty());
}

TEST_F (HeapChain, HandlerThatDeletesTheWholeChain)
{
    e->getRawFunctor (ping) = [this] (Params&)
    {
        log.calls.push_back ("E");
        w.reset();
        g.reset();
        e.reset();
        p.reset();
    };

    call (*w, ping);
    EXPECT_EQ (log.calls, (Calls { "W", "G", "E" }));
}

TEST_F (HeapChain, HandlerThatRebindsItselfMidCallKeepsRunningTheOldOne)
{
    const std::string longTag (200, 'y');
    g->getRawFunctor (ping) = [this, longTag] (Params&)
    {
        log.record (*g, ping, "G2"); // destroys the running callable's stored copy
        log.calls.push_back (longTag.substr (0, 1));
    };

    call (*w, ping);
    EXPECT_EQ (log.calls, (Calls { "W", "y", "E", "P" }));
    log.calls.clear();
    call (*w, ping);
    EXPECT_EQ (log.calls, (Calls { "W", "G2", "E", "P" }));
}

TEST_F (HeapChain, HandlerThatRelinksAndCallsAgainRebuildsLinksMidCall)
{
    // W's handler moves W from G straight under P and makes a nested call, which refreshes W's
    // links while the outer call is still walking the old ones.
    Object* const wp = w.get();
    int nested = 0;
    w->getRawFunctor (ping) = [this, wp, &nested] (Params& params)
    {
        log.calls.push_back ("W");
        if (nested++ == 0)
        {
            Object::unlinkFromParent (wp, g.get());
            Object::linkToParent (wp, p.get());
            wp->callDynamicMethod (ping, params);
            g.reset();
        }
    };

    call (*w, ping);
    EXPECT_EQ (log.calls, (Calls { "W", "W", "P" })); // the outer walk's G link died with G
}
