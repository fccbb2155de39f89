#include "LoopsWindow.h"

#include "AudioPlugin.h"

#include <algorithm>

namespace
{
const juce::Colour panel (0xff26211d), panelEdge (0xff0d0b0a), rowText (0xffe8e0d0), accent (0xffd89a3a),
    marked (0xff5a3a14), listBack (0xff15120f);

bool codePointLess (const juce::String& a, const juce::String& b)
{
    auto pa = a.getCharPointer(), pb = b.getCharPointer();
    for (;;)
    {
        auto ca = pa.getAndAdvance(), cb = pb.getAndAdvance();
        if (ca != cb)
            return ca < cb;
        if (ca == 0)
            return false;
    }
}

void moveSpecial (juce::StringArray& names, const juce::String& special)
{
    if (! names.contains (special))
        return;
    names.removeString (special);
    if (names.size() <= 5)
        names.add (special);
    else
        names.insert (5, special);
}

juce::Path starPath (juce::Rectangle<float> r)
{
    juce::Path p;
    p.addStar (r.getCentre(), 5, r.getWidth() * 0.22f, r.getWidth() * 0.5f, 0.0f);
    return p;
}

std::unique_ptr<juce::Drawable> glyph (bool pencil)
{
    juce::Path p;
    if (pencil)
    {
        p.startNewSubPath (2, 12); p.lineTo (10, 4); p.lineTo (12, 6); p.lineTo (4, 14); p.lineTo (1, 15); p.closeSubPath();
    }
    else
    {
        p.addLineSegment ({ 3, 3, 13, 13 }, 2.2f);
        p.addLineSegment ({ 13, 3, 3, 13 }, 2.2f);
    }
    auto d = std::make_unique<juce::DrawablePath>();
    d->setPath (p);
    d->setFill (pencil ? accent : juce::Colour (0xffd04030));
    return d;
}
} // namespace

juce::StringArray sortedLoopNames (juce::StringArray names)
{
    std::sort (names.begin(), names.end(), codePointLess);
    return names;
}

juce::StringArray sortedGroupNames (juce::StringArray names)
{
    names = sortedLoopNames (names);
    moveSpecial (names, "Clean");
    moveSpecial (names, "Ambients");
    return names;
}

juce::MemoryBlock loopMidiFileBytes (const juce::String& name, const juce::MidiMessageSequence& events, int ticksPerQuarter)
{
    juce::MidiMessageSequence track (events);
    track.addEvent (juce::MidiMessage::textMetaEvent (3, name).withTimeStamp (0.0));
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter & 0xffff);
    file.addTrack (track);
    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

//==============================================================================
void LoopStarsBar::paint (juce::Graphics& g)
{
    const float size = juce::jmin ((float) getHeight() - 2.0f, getWidth() / 5.0f - 1.0f);
    for (int i = 0; i < 5; ++i)
    {
        auto r = juce::Rectangle<float> (i * (getWidth() / 5.0f), (getHeight() - size) * 0.5f, size, size);
        auto p = starPath (r);
        if (i < stars)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffd880), r.getX(), r.getY(), accent, r.getX(), r.getBottom(), false));
            g.fillPath (p);
        }
        g.setColour (i < stars ? juce::Colour (0xff6a4510) : juce::Colour (0xff6a625a));
        g.strokePath (p, juce::PathStrokeType (1.0f));
    }
}

void LoopStarsBar::mouseDown (const juce::MouseEvent& e)
{
    int k = juce::jlimit (0, 4, (int) (e.x * 5 / juce::jmax (1, getWidth()))) + 1;
    if (k == 1 && stars == 1)
        k = 0;
    if (onRate)
        onRate (k);
}

//==============================================================================
const char* const LoopNameBar::allowedCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_()[].,'!&+#=@$%~;";

LoopNameBar::LoopNameBar()
{
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, rowText);
    label.setFont (juce::Font (14.0f));
    addAndMakeVisible (label);
    renameButton.setImages (glyph (true).get());
    deleteButton.setImages (glyph (false).get());
    renameButton.setTooltip ("rename");
    deleteButton.setTooltip ("delete");
    addChildComponent (renameButton);
    addChildComponent (deleteButton);
    renameButton.onClick = [this] { beginRename(); };
    deleteButton.onClick = [this] { if (onDelete) onDelete(); };
}

LoopNameBar::~LoopNameBar() = default;

void LoopNameBar::setMarked (bool m)
{
    if (m == selected)
        return;
    selected = m;
    renameButton.setVisible (m);
    deleteButton.setVisible (m);
    repaint();
}

void LoopNameBar::beginRename()
{
    if (editor != nullptr)
        return;
    editor = std::make_unique<juce::TextEditor>();
    editor->setInputRestrictions (127, allowedCharacters);
    editor->setText (label.getText(), false);
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xfff4ecd8));
    editor->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    editor->setFont (juce::Font (14.0f));
    editor->onReturnKey = [this] { endRename (true); };
    editor->onEscapeKey = [this] { endRename (false); };
    editor->onFocusLost = [this] { endRename (true); };
    addAndMakeVisible (*editor);
    resized();
    editor->selectAll();
    if (isShowing())
        editor->grabKeyboardFocus();
}

void LoopNameBar::endRename (bool commit)
{
    if (editor == nullptr)
        return;
    auto text = editor->getText();
    juce::MessageManager::callAsync ([old = std::shared_ptr<juce::TextEditor> (editor.release())] {});
    resized();
    if (commit && text.isNotEmpty() && text != label.getText() && onRename)
        onRename (text);
}

void LoopNameBar::paint (juce::Graphics& g)
{
    if (selected)
    {
        g.setGradientFill (juce::ColourGradient (marked.brighter (0.3f), 0, 0, marked, 0, (float) getHeight(), false));
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 3.0f);
    }
}

void LoopNameBar::resized()
{
    const int h = getHeight();
    deleteButton.setBounds (getWidth() - h, 1, h - 2, h - 2);
    renameButton.setBounds (getWidth() - 2 * h, 1, h - 2, h - 2);
    label.setBounds (2, 0, getWidth() - (selected ? 2 * h : 0) - 2, h);
    if (editor != nullptr)
        editor->setBounds (1, 1, getWidth() - 2 * h - 2, h - 2);
}

void LoopNameBar::mouseDown (const juce::MouseEvent&)
{
    if (onSelect)
        onSelect();
}

void LoopNameBar::mouseDoubleClick (const juce::MouseEvent&)
{
    if (selected)
        beginRename();
}

//==============================================================================
LoopRow::LoopRow (bool g) : isGroup (g)
{
    addAndMakeVisible (starsBar);
    addAndMakeVisible (nameBar);
    if (! isGroup)
    {
        tempoLabel.setFont (juce::Font (14.0f));
        tempoLabel.setInterceptsMouseClicks (false, false);
        tempoLabel.setColour (juce::Label::textColourId, juce::Colours::white);
        tempoLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (tempoLabel);
    }
}

void LoopRow::resized()
{
    const int w = getWidth(), h = getHeight();
    if (isGroup)
    {
        nameBar.setBounds (0, 0, w - 86, h);
        starsBar.setBounds (w - 84, 0, 84, h);
    }
    else
    {
        nameBar.setBounds (0, 0, w - 86 - 48, h);
        tempoLabel.setBounds (w - 86 - 46, 0, 44, h);
        starsBar.setBounds (w - 84, 0, 84, h);
    }
}

//==============================================================================
LoopRowList::LoopRowList (LoopsWindow& w, bool g) : window (w), groups (g) {}

LoopRowList::~LoopRowList()
{
    selectedRow = nullptr;
    while (! rows.isEmpty())
        rows.removeLast();
}

LoopRow* LoopRowList::find (const juce::String& name) const
{
    for (auto* r : rows)
        if (r->name() == name)
            return r;
    return nullptr;
}

void LoopRowList::refresh()
{
    selectedRow = nullptr;
    removeAllChildren();
    rows.clear();
    auto& model = window.links.model;
    juce::StringArray names;
    if (groups)
    {
        for (LoopPropsMap::Iterator it (model.groups()); it.next();)
            names.add (it.getKey());
        names = sortedGroupNames (names);
    }
    else if (model.selectedGroup().isEmpty())
        model.lastError() = "Cannot get loop names without any group selected.";
    else
    {
        for (LoopPropsMap::Iterator it (model.loops()); it.next();)
            names.add (it.getKey());
        names = sortedLoopNames (names);
    }
    for (auto& n : names)
    {
        auto* r = rows.add (new LoopRow (groups));
        r->nameBar.label.setText (n, juce::dontSendNotification);
        std::int8_t stars = 0;
        float bpm = 0.0f;
        if (groups)
        {
            if (model.groups().contains (n))
                stars = model.groups()[n].stars;
        }
        else if (model.getLoopProps (n, stars, bpm))
            r->tempoLabel.setText (juce::String ((int) bpm), juce::dontSendNotification);
        r->starsBar.setStars (stars);
        r->nameBar.onSelect = [this, r] { handleSelect (*r); };
        r->nameBar.onDelete = [this, r] { handleDelete (*r); };
        r->nameBar.onRename = [this, r] (const juce::String& s) { handleRename (*r, s); };
        r->starsBar.onRate = [this, r] (int s) { handleRate (*r, s); };
        addAndMakeVisible (r);
    }
    resized();
}

void LoopRowList::mark (LoopRow* r)
{
    if (r == selectedRow)
        return;
    if (selectedRow != nullptr)
        selectedRow->nameBar.setMarked (false);
    selectedRow = r;
    if (r != nullptr)
        r->nameBar.setMarked (true);
}

void LoopRowList::selectRow (const juce::String& name)
{
    if (auto* r = find (name))
        mark (r);
    else
    {
        if (selectedRow != nullptr)
            selectedRow->nameBar.setMarked (false);
        selectedRow = nullptr;
    }
}

void LoopRowList::resized()
{
    const int h = juce::jmax (getParentComponent() != nullptr ? getParentComponent()->getHeight() : 0, 19 * rows.size());
    if (getHeight() != h)
    {
        setSize (getWidth(), h);
        return;
    }
    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (2, 19 * i, getWidth() - 4, 19);
}

void LoopRowList::removeRow (LoopRow& r)
{
    if (&r == selectedRow)
    {
        r.nameBar.setMarked (false);
        selectedRow = nullptr;
    }
    removeChildComponent (&r);
    // The row's own button event is still being delivered: let it go after that has returned.
    auto* raw = rows.removeAndReturn (rows.indexOf (&r));
    juce::MessageManager::callAsync ([gone = std::shared_ptr<LoopRow> (raw)] {});
    resized();
}

void LoopRowList::handleSelect (LoopRow& r)
{
    auto& model = window.links.model;
    const auto name = r.name();
    if (groups)
    {
        if (! model.selectGroup (name))
            return window.fail();
        mark (&r);
        window.resetLoopList();
        window.checkDragActivatedState();
        window.checkPlayingState();
    }
    else
    {
        if (! model.selectLoop (name))
            return window.fail();
        if (window.links.preview.getState().playing)
            window.links.preview.prepareSelectedLoop (model, window.links.plugin);
        mark (&r);
        window.checkDragActivatedState();
    }
}

void LoopRowList::handleRename (LoopRow& r, const juce::String& newName)
{
    auto& model = window.links.model;
    const auto name = r.name();
    const bool ok = groups ? model.modifyGroup (name, newName, (std::int8_t) r.starsBar.stars)
                           : model.renameLoop (name, newName);
    if (! ok)
        return window.fail();
    r.nameBar.label.setText (newName, juce::dontSendNotification);
    if (groups && model.selectedGroup() == newName)
        window.resetLoopList();
}

void LoopRowList::handleRate (LoopRow& r, int stars)
{
    auto& model = window.links.model;
    const auto name = r.name();
    const bool ok = groups ? model.modifyGroup (name, name, (std::int8_t) stars) : model.rateLoop (name, (std::int8_t) stars);
    if (! ok)
        return window.fail();
    r.starsBar.setStars (stars);
}

void LoopRowList::handleDelete (LoopRow& r)
{
    auto& model = window.links.model;
    if (! (groups ? model.deleteGroup (r.name()) : model.deleteLoop (r.name())))
        return window.fail();
    removeRow (r);
    window.checkPlayingState();
    if (groups)
        window.resetLoopList();
    window.checkDragActivatedState();
}

//==============================================================================
LoopScrollList::LoopScrollList (LoopsWindow& w, LoopRowList& list) : window (w)
{
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (13);
    addAndMakeVisible (viewport);
}

bool LoopScrollList::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files != outgoingFiles;
}

void LoopScrollList::filesDropped (const juce::StringArray& files, int, int)
{
    dragHover = false;
    repaint();
    if (files.size() != 1)
        return window.showMessage ("only one file is allowed");
    window.importFile (juce::File (files[0]));
}

void LoopScrollList::resized()
{
    viewport.setBounds (0, 0, getWidth() - 1, getHeight());
    if (auto* list = viewport.getViewedComponent())
        list->setBounds (0, 0, getWidth() - 1 - viewport.getScrollBarThickness(), getHeight());
}

void LoopScrollList::paintOverChildren (juce::Graphics& g)
{
    if (dragHover)
    {
        g.setColour (juce::Colour (0xffa90000));
        g.drawRect (0, 0, getWidth() - 1 - 13, getHeight(), 3);
    }
}

//==============================================================================
void LoopToggleButton::paint (juce::Graphics& g)
{
    auto r = getLocalBounds().toFloat().reduced (1.0f);
    g.setGradientFill (juce::ColourGradient (on ? juce::Colour (0xff6b4a1c) : juce::Colour (0xff4a4440), 0, r.getY(),
                                             on ? juce::Colour (0xff3a240a) : juce::Colour (0xff1e1b19), 0, r.getBottom(), false));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (panelEdge);
    g.drawRoundedRectangle (r, 4.0f, 1.2f);
    g.setColour (on ? juce::Colour (0xffffd070) : rowText);
    auto c = r.reduced (r.getHeight() * 0.28f);
    juce::Path p;
    if (kind == play)
    {
        if (on)
            p.addRectangle (c);
        else
            p.addTriangle (c.getX(), c.getY(), c.getRight(), c.getCentreY(), c.getX(), c.getBottom());
        g.fillPath (p);
    }
    else
    {
        p.addCentredArc (c.getCentreX(), c.getCentreY(), c.getWidth() * 0.5f, c.getHeight() * 0.5f, 0.0f, 0.4f, 5.6f, true);
        g.strokePath (p, juce::PathStrokeType (2.0f));
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText ("SYNC", r.withTrimmedTop (r.getHeight() * 0.7f), juce::Justification::centred);
    }
}

void LoopToggleButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.x < 0 || e.y < 0 || e.x > getWidth() || e.y > getHeight())
        return;
    if (kind == sync)
    {
        on = ! on;
        repaint();
    }
    onToggle();
}

//==============================================================================
LoopsWindow::LoopsWindow (LoopBrowserLinks l)
    : links (std::move (l)), groupList (*this, true), loopList (*this, false), loopScroll (*this, loopList),
      session (links.preview, links.plugin)
{
    showMessage = [] (const juce::String& text)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, {}, text, "OK");
    };
    startExternalDrag = [this] (const juce::StringArray& files)
    {
        performExternalDragDropOfFiles (files, false, this, nullptr);
        return true;
    };
    groupViewport.setViewedComponent (&groupList, false);
    groupViewport.setScrollBarsShown (true, false, false, false);
    groupViewport.setScrollBarThickness (13);
    addAndMakeVisible (groupViewport);
    addAndMakeVisible (loopScroll);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &playButton, &syncButton, &addGroupButton, &dragButton, &loadButton, &closeButton })
        addAndMakeVisible (c);
    playButton.onToggle = [this] { setPlaying (! playButton.on); };
    syncButton.onToggle = [this] { syncChanged(); };
    addGroupButton.onClick = [this] { createNewGroup(); };
    dragButton.onClick = [this] { dragSelectedLoopOut(); };
    loadButton.onClick = [this] { dragSelectedLoopOut(); };
    closeButton.onClick = [this] { setPlaying (false); onClose(); };
    addGroupButton.setTooltip ("new group");
    dragButton.setTooltip ("drag the selected loop out as a MIDI file");
    loadButton.setTooltip ("load the selected loop into the player");

    auto& st = links.preview.getState();
    syncButton.on = st.syncToHost;
    playButton.on = st.playing;

    setSize (width, height);
    groupList.refresh();
    if (links.model.selectedGroup().isNotEmpty())
        groupList.selectRow (links.model.selectedGroup());
    loopList.refresh();
    if (links.model.selectedLoop().isNotEmpty())
        loopList.selectRow (links.model.selectedLoop());
    checkDragActivatedState();
}

LoopsWindow::~LoopsWindow()
{
    groupViewport.setViewedComponent (nullptr, false);
    loopScroll.viewport.setViewedComponent (nullptr, false);
}

void LoopsWindow::setPlaying (bool on)
{
    if (on == playButton.on)
        return;
    if (on)
        links.preview.startPreview (links.model, links.plugin);
    else
        links.preview.stopPreview (links.plugin);
    playButton.on = on;
    playButton.repaint();
}

void LoopsWindow::syncChanged()
{
    links.preview.setSyncToHost (syncButton.on, links.model);
}

void LoopsWindow::checkPlayingState()
{
    if (links.model.selectedLoop().isEmpty())
        links.preview.clearLoop();
}

void LoopsWindow::checkDragActivatedState()
{
    const bool active = links.model.selectedLoop().isNotEmpty();
    for (auto* b : { &dragButton, &loadButton })
    {
        b->setEnabled (active);
        b->setAlpha (active ? 1.0f : 0.4f);
    }
}

void LoopsWindow::createNewGroup()
{
    juce::String name ("new group");
    for (int n = 0; links.model.groups().contains (name); ++n)
        name = "new group (" + juce::String (n) + ")";
    if (! links.model.createGroup (name, 3))
        return fail();
    groupList.refresh();
    if (links.model.selectGroup (name))
        groupList.selectRow (name);
    loopList.refresh();
    checkPlayingState();
    checkDragActivatedState();
}

bool LoopsWindow::importFile (const juce::File& file)
{
    auto& model = links.model;
    auto& st = links.preview.getState();
    juce::String name ("new loop");
    for (int n = 0; model.selectedGroup().isNotEmpty() && model.loops().contains (name); ++n)
        name = "new loop (" + juce::String (n) + ")";
    TSVSerializer snapshot;
    if (st.parametersSaved)
        snapshot = st.savedParameters;
    else
        links.plugin.saveParametersTo (snapshot, -1);
    const float tempo = links.hostTempo();
    juce::MidiMessageSequence events;
    std::int16_t tpq = 0;
    if (! LoopCollectionModel::openMidiFile (file, events, tpq, model.lastError())
        || ! model.createLoop (name, events, tpq, snapshot, tempo))
    {
        fail();
        return false;
    }
    loopList.refresh();
    if (model.selectLoop (name))
    {
        if (st.playing)
            links.preview.prepareSelectedLoop (model, links.plugin);
        loopList.selectRow (name);
    }
    checkDragActivatedState();
    return true;
}

juce::File LoopsWindow::exportSelectedLoop()
{
    auto& model = links.model;
    if (model.selectedLoop().isEmpty())
    {
        model.lastError() = "No loop is selected.";
        return {};
    }
    juce::MidiMessageSequence events;
    std::int16_t tpq = 0;
    TSVSerializer settings;
    if (! model.getSelectedLoopContent (events, tpq, settings))
        return {};
    auto bytes = loopMidiFileBytes (model.selectedLoop(), events, tpq);
    if (! model.exportTempFile().write (bytes.getData(), bytes.getSize(), model.lastError()))
        return {};
    return model.exportTempFile().getFile();
}

void LoopsWindow::dragSelectedLoopOut()
{
    auto file = exportSelectedLoop();
    if (file == juce::File())
        return;
    juce::StringArray files (file.getFullPathName());
    loopScroll.outgoingFiles = files;
    if (! startExternalDrag (files))
        return;
    auto& model = links.model;
    juce::MidiMessageSequence events;
    std::int16_t tpq = 0;
    TSVSerializer settings;
    const bool ok = model.getSelectedLoopContent (events, tpq, settings);
    auto& st = links.preview.getState();
    {
        LoopPreviewState::ScopedLock hold (st);
        if (ok)
        {
            st.savedParameters = TSVSerializer();
            st.parametersSaved = false;
            LoopPreviewController::resetUndrivenParameters (st, links.plugin);
            links.plugin.loadParametersFrom (settings, -1);
        }
        st.playing = false;
        st.stopPending = true;
    }
    refreshPlayButton();
}

void LoopsWindow::paint (juce::Graphics& g)
{
    auto r = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (panel.brighter (0.15f), 0, 0, panel.darker (0.3f), 0, r.getBottom(), false));
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (panelEdge);
    g.drawRoundedRectangle (r.reduced (1.0f), 8.0f, 2.0f);
    g.setColour (accent);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText ("LOOPS", 16, 8, 200, 24, juce::Justification::centredLeft);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.setColour (rowText.withAlpha (0.7f));
    g.drawText ("GROUPS", 16, 38, 150, 16, juce::Justification::centredLeft);
    g.drawText ("LOOPS", 292, 38, 150, 16, juce::Justification::centredLeft);
    g.drawText ("BPM", width - 16 - 86 - 60, 38, 44, 16, juce::Justification::centred);
    for (auto* v : { static_cast<juce::Component*> (&groupViewport), static_cast<juce::Component*> (&loopScroll) })
    {
        auto b = v->getBounds().toFloat().expanded (2.0f);
        g.setColour (listBack);
        g.fillRoundedRectangle (b, 4.0f);
        g.setColour (panelEdge);
        g.drawRoundedRectangle (b, 4.0f, 1.5f);
    }
}

void LoopsWindow::resized()
{
    groupViewport.setBounds (16, 58, 260, height - 58 - 56);
    groupList.setBounds (0, 0, 260 - 13, groupViewport.getHeight());
    loopScroll.setBounds (292, 58, width - 292 - 16, height - 58 - 56);
    const int y = height - 44;
    addGroupButton.setBounds (16, y, 90, 30);
    playButton.setBounds (292, y, 36, 32);
    syncButton.setBounds (336, y, 36, 32);
    dragButton.setBounds (384, y, 100, 30);
    loadButton.setBounds (492, y, 70, 30);
    closeButton.setBounds (width - 36, 8, 24, 24);
}
