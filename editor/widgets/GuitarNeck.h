#pragma once

#include "Component.h"
#include "GUIMouseDrag.h"
#include "ValueBindings.h"

#include <cstdint>
#include <memory>

class ComponentAction;
class VorlakKeyboard;

/** One string of the neck (704 x 12, a child of the page): drawn still while silent and
    alternating between its two vibration pictures while it sounds. When the plug-in reports a
    new note on it, a note-name marker pops in at the fret and a light flashes; when it falls
    silent the marker fades. While the user holds a fret with the mouse, the string plays it
    through "playNote" and lights the keyboard key of that note. Never takes the mouse itself.

    Strings are numbered 1 (highest, at the top) to 7; string 7 follows the drop-A tuning
    (open A instead of B). Message thread only. */
class VorlakStringDisplay : public Component
{
public:
    /** `keyboard` may be null (no keys are lit then); it must outlive the string. */
    VorlakStringDisplay (VorlakKeyboard* keyboard, int openNote, int stringNumber, ComponentAction& actions);

    /** Releases a fret still held by the mouse ("playNote" with -1, key unlit). */
    ~VorlakStringDisplay() override;

    /** The user presses `fret`: nothing for the fret already held; else the held fret is
        released, then `fret` is played and its key lit. */
    void pressFret (int fret);

    /** Releases the fret held by the mouse, if any. */
    void releaseFret();

    /** Updates the picture and the marker after `currentFret` changed (the neck's
        setStringFret sets it first). */
    void test_repaint (unsigned counter);

    /** The x offset of the marker from the string's left edge for a fret. */
    static int markerOffsetFor (int fret) noexcept { return fret >= 1 ? 22 * fret - 26 : -24; }

    /** The picture paint draws now. */
    const juce::Image& currentImage() const noexcept;

    bool hitTest (int, int) override { return false; }
    void paint (juce::Graphics&) override;

    juce::Component::SafePointer<VorlakKeyboard> keyboard;
    const std::uint8_t stringNumber;
    juce::ImageComponent marker, flash;
    unsigned lastCounter = 0;
    int pressCount = 0;
    int openNote;
    int heldFret = -1;
    ComponentAction* actionManager;
    int currentFret = -1;
    int lastFret = -1;
    const juce::Image* stillImage;
    const juce::Image* vibrateImageA;
    const juce::Image* vibrateImageB;
    bool vibratePhase = false;

private:
    void playNote (int fret);
    void lightKey (int fret, bool on);
};

/** The fret-position slider dragged along the neck (39 x 110, "/fret_plane.png" tiled). It
    snaps to fret positions and reports the fret 0..24 through `m_sendFun` on every drag step, as
    one gesture between `m_beginFun` and `m_endFun`. Only its handle (x 9..19, y 12..103) takes
    the mouse. `m_minX` and `m_maxX` are the limits of its x in the parent. */
class VorlakFertSlider : public DragableComponent,
                         public ValueSender<int>,
                         public ValueRequest<int>
{
public:
    VorlakFertSlider();

    /** The fret a position reports: d = x - m_minX; 0 up to d = 6, else trunc((d + 15) / 22)
        limited to 24. */
    int fretForX (int x) const noexcept;

    /** Where the slider sits for a fret (0..24; others limited): m_minX + 2 for 0, else
        m_minX + 22 fret - 3, at most m_maxX. */
    int xForFret (int fret) const noexcept;

    /** Moves the slider to a fret's position without reporting (the page shows a fret that
        changed elsewhere). */
    void showFret (int fret);

    bool hitTest (int x, int y) override { return x >= 9 && x <= 19 && y >= 12 && y <= 103; }
    void paint (juce::Graphics&) override;
    void moveDraggedTo (const juce::Point<int>& topLeft) override;
    void dragStarted() override { m_beginFun(); }
    void dragEnded() override { m_endFun(); }

    const juce::Image* plane;
};

/** The transparent area over the playing page's neck (544 x 66): a press or a drag plays the
    string and fret under the mouse, the release lets go of every held fret. It owns the seven
    strings, the two pick images and the fret slider, which are all children of the page
    (`placeOn` puts them there). */
class VorlakGuitarNeck : public Component
{
public:
    /** `keyboard` (may be null) must outlive the neck. */
    VorlakGuitarNeck (VorlakKeyboard* keyboard, ComponentAction& actions);
    ~VorlakGuitarNeck() override;

    static constexpr int numStrings = 7;
    static constexpr int openNotes[numStrings + 1] = { 0, 64, 59, 55, 50, 45, 40, 35 };

    /** Adds the neck and its parts to the page at their places: the neck at (180, 225), the
        strings at x 194 (y 224, 233, 243, 253, 263, 272, 281) with their markers and flashes,
        the pick images at (836, 203), the fret slider at (358, 210) with the limits 177..701. */
    void placeOn (juce::Component& page);

    /** The string (1..7) reports `fret` (-1 silent) with the plug-in's change counter: the
        picture turns to the other vibration phase and the marker follows. Others are ignored. */
    void setStringFret (int string, int fret, unsigned counter);

    struct Position
    {
        int string, fret;
    };

    /** String number (1..7, top row 1) and fret (0..24) under a point of the neck: fret
        trunc(24 x / (w - 20)), row trunc(7 (y - 2) / h), both limited. */
    Position positionAt (juce::Point<int> p) const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Entries 1..7 are the strings; entry 0 is null. */
    VorlakStringDisplay* strings[numStrings + 1] = {};

private:
    std::unique_ptr<VorlakStringDisplay> stringStorage[numStrings];

public:
    juce::ImageComponent pickImage, pickImage2;
    VorlakFertSlider fretSlider;

private:
    void pressAt (juce::Point<int> p);
};
