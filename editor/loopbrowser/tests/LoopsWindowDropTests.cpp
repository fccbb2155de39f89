// Files dropped onto the loops window through the window system: a drag source speaking the XDND
// protocol on its own connection to a private Xvfb offers files as "text/uri-list", moves over
// the loop list and drops; the window imports a MIDI file and a ".musicloop" archive, refuses bad
// files with a message and changes nothing then. Screenshot "loops-window-drop-hover.png".
#include "LoopsWindow.h"

#include "LoopTestSupport.h"
#include "ProcessorTestSupport.h"
#include "VorlakPlugin.h"
#include "WindowTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace gvn::looptest;

namespace
{
const bool display = guitest::useXDisplay();

/** A drag source of the XDND protocol (version 5) with a window of its own on its own connection:
    it offers a URI list, moves to a screen point over a target window, drops and answers the
    target's request for the data, running this thread's JUCE message loop between the steps. */
class XdndFileSource
{
public:
    XdndFileSource()
        : x (XOpenDisplay (nullptr)),
          window (x != nullptr ? XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 1, 1, 0, 0, 0) : 0)
    {
        if (x == nullptr)
            return;
        for (auto [atom, name] : { std::pair { &xdndAware, "XdndAware" }, { &enter, "XdndEnter" }, { &position, "XdndPosition" },
                                   { &status, "XdndStatus" }, { &drop, "XdndDrop" }, { &finished, "XdndFinished" },
                                   { &leave, "XdndLeave" }, { &selection, "XdndSelection" }, { &copy, "XdndActionCopy" },
                                   { &uriList, "text/uri-list" } })
            *atom = XInternAtom (x, name, False);
    }

    ~XdndFileSource()
    {
        if (x == nullptr)
            return;
        XDestroyWindow (x, window);
        XCloseDisplay (x);
    }

    bool isOpen() const noexcept { return x != nullptr; }

    struct Outcome
    {
        bool accepted = false, dataSent = false, finished = false, delivered = false;
        int statuses = 0;
    };

    /** True once the X server shows `target` on the screen (mapped, and so holding every
        property its owner set before mapping it, XdndAware among them). */
    bool isViewable (::Window target)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (x, target, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    /** Drags `files` onto `target` at the screen point `at` and drops them there; `whileOver`
        runs once the files are over the target. Every step waits on the target's answer,
        never on time: the target accepts the offer and asks for the data; the answer reaches
        it before anything sent later, so the next position shows it the files; it ends the
        drop, and the drop reaches the window in a message posted before that end, which has
        run when this returns (`delivered`). A step whose answer does not come before the
        deadline ends the drag there. */
    Outcome dropFiles (::Window target, juce::Point<int> at, const juce::Array<juce::File>& files, const guitest::Deadline& deadline,
                       const std::function<void()>& whileOver = {})
    {
        juce::String uris;
        for (auto& f : files)
            uris << juce::URL (f).toString (false) << "\r\n";
        data = uris.toStdString();
        outcome = {};

        XSetSelectionOwner (x, selection, window, CurrentTime);
        send (target, enter, (long) window, (long) versionFor (target) << 24, (long) uriList, 0, 0);
        send (target, position, (long) window, 0, (at.x << 16) | at.y, CurrentTime, (long) copy);
        if (! pumpUntil ([this] { return outcome.accepted && outcome.dataSent; }, deadline))
            return outcome;
        send (target, position, (long) window, 0, ((at.x + 1) << 16) | (at.y + 1), CurrentTime, (long) copy);
        if (whileOver)
            whileOver();
        send (target, drop, (long) window, 0, CurrentTime, 0, 0);
        if (pumpUntil ([this] { return outcome.finished; }, deadline))
            outcome.delivered = guitest::pumpUntilPostedMessagesRan (deadline);
        return outcome;
    }

private:
    Display* x;
    ::Window window;
    Atom xdndAware {}, enter {}, position {}, status {}, drop {}, finished {}, leave {}, selection {}, copy {}, uriList {};
    std::string data;
    Outcome outcome;

    /** The protocol version both sides speak: the lower of ours (5) and the one the target
        announces in its XdndAware property (0 when it announces none). */
    long versionFor (::Window target)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* value = nullptr;
        long version = 0;
        if (XGetWindowProperty (x, target, xdndAware, 0, 1, False, AnyPropertyType, &type, &format, &count, &left, &value) == Success
            && value != nullptr && count == 1 && format == 32)
            version = juce::jmin (5L, (long) *reinterpret_cast<unsigned long*> (value));
        if (value != nullptr)
            XFree (value);
        return version;
    }

    void send (::Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.display = x;
        e.xclient.window = to;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        const long values[] = { l0, l1, l2, l3, l4 };
        for (int i = 0; i < 5; ++i)
            e.xclient.data.l[i] = values[i];
        XSendEvent (x, to, False, NoEventMask, &e);
        XFlush (x);
    }

    /** Answers what the target sent: its status, its request for the data, its end of the drop. */
    void serve()
    {
        while (XPending (x) > 0)
        {
            XEvent e;
            XNextEvent (x, &e);
            if (e.type == ClientMessage && (Atom) e.xclient.message_type == status)
            {
                outcome.accepted = (e.xclient.data.l[1] & 1) != 0;
                ++outcome.statuses;
            }
            else if (e.type == ClientMessage && (Atom) e.xclient.message_type == finished)
                outcome.finished = true;
            else if (e.type == SelectionRequest)
            {
                const auto& request = e.xselectionrequest;
                XEvent reply {};
                reply.xselection.type = SelectionNotify;
                reply.xselection.display = x;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = None;
                if (request.target == uriList)
                {
                    XChangeProperty (x, request.requestor, request.property, uriList, 8, PropModeReplace,
                                     reinterpret_cast<const unsigned char*> (data.data()), (int) data.size());
                    reply.xselection.property = request.property;
                    outcome.dataSent = true;
                }
                XSendEvent (x, request.requestor, False, NoEventMask, &reply);
                XFlush (x);
            }
        }
    }

    bool pumpUntil (const std::function<bool()>& done, const guitest::Deadline& deadline)
    {
        return guitest::pumpUntil ([&] { serve(); return done(); }, deadline);
    }
};

struct LoopsWindowDrop : guitest::WindowTest
{
    std::unique_ptr<LoopsFolder> folder;
    std::unique_ptr<VorlakPlugin> plugin;
    std::unique_ptr<LoopCollectionModel> model;
    std::unique_ptr<LoopPreviewController> preview;
    std::unique_ptr<LoopsWindow> window;
    std::vector<juce::String> messages;
    XdndFileSource source;

    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE (source.isOpen());
        folder = std::make_unique<LoopsFolder>();
        plugin = gvn::plugintest::makeLoaded();
        model = std::make_unique<LoopCollectionModel> (folder->root);
        preview = std::make_unique<LoopPreviewController>();
        LoopBrowserLinks links { *model, *preview, *plugin, [] { return 101.0f; } };
        links.showMessage = [this] (const juce::String& m) { messages.push_back (m); };
        window = std::make_unique<LoopsWindow> (links);
        window->setTopLeftPosition (40, 30);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        ASSERT_NE (window->getPeer(), nullptr);
        const auto native = (::Window) window->getPeer()->getNativeHandle();
        ASSERT_TRUE (guitest::pumpUntil ([&] { return source.isViewable (native); }, deadline)) << "the window never showed";
        window->newGroup();
    }

    void TearDown() override
    {
        window.reset();
        preview.reset();
        model.reset();
        plugin.reset();
        folder.reset();
        WindowTest::TearDown();
    }

    juce::File fileOnDisk (const juce::String& name, const std::string& bytes)
    {
        auto f = juce::File (folder->dir.path().string()).getChildFile (name);
        f.replaceWithData (bytes.data(), bytes.size());
        return f;
    }

    static std::string oneNote()
    {
        return midiFile (0, 480, { track (ev (0, { 0x90, 0x40, 0x64 }) + ev (480, { 0x80, 0x40, 0 })) });
    }

    /** Drops `files` onto the loop list; when it returns, the window has had the drop. */
    XdndFileSource::Outcome dropOnLoopList (const juce::Array<juce::File>& files, const std::function<void()>& whileOver = {})
    {
        auto& list = *window->loopScrollList;
        const auto at = list.localPointToGlobal (juce::Point<int> (list.getWidth() / 3, list.getHeight() / 2));
        return source.dropFiles ((::Window) window->getPeer()->getNativeHandle(), at, files, deadline, whileOver);
    }

    /** Runs the message loop until `done` holds, at most until the test's deadline. */
    bool waitFor (const std::function<bool()>& done) { return guitest::pumpUntil (done, deadline); }

    int filesInGroup() { return model->selectedGroupFolder().getNumberOfChildFiles (juce::File::findFiles); }
};
} // namespace

TEST_F (LoopsWindowDrop, AMidiFileAndAMusicloopArchiveDroppedThroughTheWindowSystemBecomeNewLoops)
{
    const auto mid = fileOnDisk ("riff one.mid", oneNote());
    bool hovered = false;
    const auto outcome = dropOnLoopList ({ mid }, [&]
    {
        // The target shows the frame when the files move over the list, once it holds them.
        hovered = waitFor ([&] { return window->loopScrollList->dragHover; });
        window->getPeer()->performAnyPendingRepaintsNow();
        guitest::writeSnapshot (window->createComponentSnapshot (window->getLocalBounds()), "loops-window-drop-hover.png");
    });
    EXPECT_TRUE (outcome.accepted);
    EXPECT_TRUE (outcome.dataSent);
    EXPECT_TRUE (outcome.finished);
    EXPECT_TRUE (outcome.delivered);
    EXPECT_TRUE (waitFor ([&] { return model->selectedLoop() == "new loop"; })) << "the drop made no loop";
    EXPECT_TRUE (hovered) << "the red frame shows while the file is over the list";
    EXPECT_FALSE (window->loopScrollList->dragHover);
    EXPECT_TRUE (messages.empty()) << messages.front();
    EXPECT_EQ (model->selectedLoop(), "new loop");
    ASSERT_NE (window->loopList().selected(), nullptr);
    EXPECT_EQ (window->loopList().selected()->name(), "new loop");
    EXPECT_TRUE (window->loadButton->active);
    std::int8_t stars = 0;
    float bpm = 0.0f;
    ASSERT_TRUE (model->getLoopProps ("new loop", stars, bpm));
    EXPECT_EQ (bpm, 101.0f) << "the host tempo at the drop";

    const auto archive = fileOnDisk ("groove.musicloop", zipArchive ({ { "readme.txt", "hello" }, { "groove.mid", oneNote() } }));
    EXPECT_TRUE (dropOnLoopList ({ archive }).delivered);
    EXPECT_TRUE (waitFor ([&] { return model->selectedLoop() == "new loop (0)"; })) << "the drop made no loop";
    EXPECT_TRUE (messages.empty()) << messages.front();
    EXPECT_EQ (model->selectedLoop(), "new loop (0)");
    EXPECT_EQ (window->loopList().size(), 2);
    juce::MidiMessageSequence events;
    std::int16_t tpq = 0;
    TSVSerializer settings;
    ASSERT_TRUE (model->getSelectedLoopContent (events, tpq, settings));
    EXPECT_EQ (tpq, 480);
    EXPECT_EQ (events.getNumEvents(), 2);
}

TEST_F (LoopsWindowDrop, BadFilesDroppedThroughTheWindowSystemAreRefusedAndChangeNothing)
{
    ASSERT_TRUE (dropOnLoopList ({ fileOnDisk ("keep.mid", oneNote()) }).delivered);
    ASSERT_TRUE (waitFor ([&] { return window->loopList().size() == 1; })) << "the drop made no loop";
    const int before = filesInGroup();

    struct Case
    {
        const char* what;
        juce::Array<juce::File> files;
    };
    const Case cases[] = {
        { "text named .mid", { fileOnDisk ("junk.mid", "not midi at all, really not") } },
        { "an archive that is not one", { fileOnDisk ("junk.musicloop", "PK but no archive") } },
        { "an archive without MIDI", { fileOnDisk ("empty.musicloop", zipArchive ({ { "readme.txt", "hello" } })) } },
        { "an empty file", { fileOnDisk ("empty.mid", "") } },
        { "two files", { fileOnDisk ("a.mid", oneNote()), fileOnDisk ("b.mid", oneNote()) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        messages.clear();
        EXPECT_TRUE (dropOnLoopList (c.files).delivered);
        EXPECT_TRUE (waitFor ([&] { return ! messages.empty(); })) << "no message";
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_FALSE (messages[0].isEmpty());
        if (c.files.size() > 1)
        {
            EXPECT_EQ (messages[0], "only one file is allowed");
        }
        EXPECT_EQ (window->loopList().size(), 1);
        EXPECT_EQ (filesInGroup(), before);
        EXPECT_EQ (model->selectedLoop(), "new loop") << "the selection stays";
    }

    // The loop being dragged out is not taken back in.
    messages.clear();
    window->loadButton->exportSelectedLoop();
    window->loopScrollList->outgoingFiles = { model->exportTempFile().getFile().getFullPathName() };
    EXPECT_TRUE (dropOnLoopList ({ model->exportTempFile().getFile() }).delivered);
    EXPECT_TRUE (messages.empty());
    EXPECT_EQ (window->loopList().size(), 1);
}
