#pragma once

#include "Component.h"

#include <array>
#include <cstdint>

class ComponentAction;
class VorlakKeyboard;
class VorlakKeyboardState;

/** Polls the key display of the plug-in's keyboard state every 50 ms: every entry whose change
    counter moved since the last poll is reported as a note-on (value 1) or a note-off. The
    last-seen counters are the listener's own, so a keyboard opened later (a reopened editor)
    first shows every note that still sounds. Message thread only. */
class KeyboardStateListener : private juce::Timer
{
public:
    /** Starts the 50 ms timer. */
    explicit KeyboardStateListener (VorlakKeyboardState& state);
    ~KeyboardStateListener() override;

    /** One poll (the timer's tick). */
    void poll();

    /** Stops the timer; the owner calls it first thing in its destructor. */
    void stopPolling() { stopTimer(); }

    virtual void handleNoteOn (int channel, int index, int velocity) = 0;
    virtual void handleNoteOff (int channel, int index) = 0;

protected:
    VorlakKeyboardState& keyboardState;

private:
    std::array<std::uint16_t, 128> lastSeen {};
    void timerCallback() override { poll(); }
};

/** One key of the on-screen keyboard. Keys never take the mouse (the keyboard does all mouse
    handling); `pressed` is set by the key display and by the guitar neck's strings. */
class Key : public Component
{
public:
    /** MIDI note + 12: the key's entry in the keyboard state; -1 until placed. */
    int stateIndex = -1;
    bool pressed = false;
    int style = 0;
    juce::String label;
    VorlakKeyboard* keyboard = nullptr;
    const juce::Image* upImage = nullptr;
    const juce::Image* downImage = nullptr;

    /** Takes the images of a style (0 plain, 1 ignored, 2 no pitch, 3 key switch, 4 repeat,
        5 the fourth kind; any other value as 0) and repaints. */
    virtual void setStyle (int style) = 0;
    virtual bool isWhite() const = 0;

    /** The image paint draws now. */
    const juce::Image& currentImage() const noexcept;
};

class Wkey : public Key
{
public:
    void setStyle (int style) override;
    bool isWhite() const override { return true; }
    void paint (juce::Graphics&) override;
};

class Bkey : public Key
{
public:
    void setStyle (int style) override;
    bool isWhite() const override { return false; }
    bool hitTest (int, int) override { return false; }
    void paint (juce::Graphics&) override;
};

/** The playing page's 96-key keyboard (MIDI notes 0..95, 896 x 71). A press or a drag plays
    notes through the plug-in's keyboard state, louder towards the bottom of a key; keys light
    up for the notes the plug-in reports back (polled every 50 ms) and for the frets the guitar
    neck's strings hold. The key styles mark the zones of the instrument: key switches 0-2,
    repeat keys, keys without pitch, the two drop-A keys 33 and 34 (ignored while drop-A tuning
    is off), the playable range 35-88. Message thread only. */
class VorlakKeyboard : public Component,
                       public KeyboardStateListener
{
public:
    static constexpr int numKeys = 96, whiteHeight = 71, blackHeight = 45;

    explicit VorlakKeyboard (VorlakKeyboardState& state);
    ~VorlakKeyboard() override;

    /** The construction style of MIDI note `note` (33 and 34 before the first drop-A update). */
    static int initialStyleFor (int note) noexcept;

    /** The velocity of a press at height y on a key of height h: 127 x (y / h)^4 truncated, at
        least 30; y / h is limited to at most 1 (and with `limitBelow` to at least 0). */
    static int velocityFor (int y, int h, bool limitBelow) noexcept;

    /** Asks "getDropAIsOn" and gives keys 33 and 34 the plain style while it answers true, the
        ignored style otherwise. The page calls it on every tick. */
    void updateDropA();

    /** The key under a point of the keyboard: black keys first, each over the 8 px from its
        left edge, then white keys over their bounds; null when none. */
    Key* keyAt (juce::Point<int> p) const;

    Key* getHeldKey() const noexcept { return heldKey; }
    bool isDropAShown() const noexcept { return dropAShown; }

    juce::OwnedArray<Key> keys;
    juce::Array<Bkey*> blackKeys;
    juce::Array<Wkey*> whiteKeys;

    void handleNoteOn (int channel, int index, int velocity) override;
    void handleNoteOff (int channel, int index) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;

protected:
    /** The request words: a note-on (velocity) or note-off for a key, counter advanced. */
    virtual void writeNoteOn (Key& key, int velocity);
    virtual void writeNoteOff (Key& key);

private:
    Key* heldKey = nullptr;
    bool dropAShown = false;
    const juce::Image& mask;

    void setKeyDisplay (int index, bool on);
};

/** A caption over the keyboard that pops in and out with short fades. */
class KeyboardText : public juce::ImageComponent
{
public:
    KeyboardText();

    /** Stores the runner, takes the image, adds itself on top of `parent` at (x, y) with the
        image's size, hidden. */
    void setImage (ComponentAction& actions, const juce::Image& image, juce::Component& parent, int x, int y);

    /** Fades in (show) or out when `show` differs from the state last asked for; nothing
        otherwise. Without a runner (before setImage) it just shows or hides. */
    void tryRepaint (bool show);

    bool isShown() const noexcept { return shown; }

    /** The image at its place, drawn anew at a display scale above 100 % (sharp words). */
    void paint (juce::Graphics&) override;

private:
    using juce::ImageComponent::setImage;
    bool shown = false;
    ComponentAction* actionManager = nullptr;
};
