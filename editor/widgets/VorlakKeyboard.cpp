/*
 * Runs the on-screen keyboard as two separate paths that meet only in the shared keyboard state.
 * Mouse gestures find a key with `keyAt` and write a note-on or note-off for it, without changing
 * how the key looks. Lighting comes the other way: the timer polls the state, and each changed
 * entry reaches `setKeyDisplay`, which sets `pressed` and repaints. The key objects only hold
 * images and paint themselves, and a separate caption class fades an image over a parent.
 */
#include "VorlakKeyboard.h"

#include "BitmapWidgets.h"
#include "ComponentAction.h"
#include "DisplayState.h"
#include "ResourcesPool.h"

#include <cmath>

KeyboardStateListener::KeyboardStateListener (VorlakKeyboardState& state) : keyboardState (state)
{
    startTimer (50);
}

KeyboardStateListener::~KeyboardStateListener()
{
    stopTimer();
}

void KeyboardStateListener::poll()
{
    for (int i = 0; i < 128; ++i)
    {
        // Each word packs a change counter in the high 16 bits and the value in the low 16:
        // 0x00050001 is change 5, note on. One atomic load therefore gives a matching pair.
        const auto word = (std::uint32_t) keyboardState.keyDisplay[(size_t) i].load();
        const auto counter = (std::uint16_t) (word >> 16);
        // Several changes between two polls show only as the last one. `lastSeen` starts at zero,
        // so an entry whose counter is still 0 is not reported.
        if (counter == lastSeen[(size_t) i])
            continue;
        lastSeen[(size_t) i] = counter;
        if ((word & 0xFFFFu) == 1u)
            handleNoteOn (0, i, 1);
        else
            handleNoteOff (0, i);
    }
}

//==============================================================================
namespace
{
struct StyleImages
{
    const juce::Image *whiteUp, *whiteDown, *blackUp, *blackDown;
};

StyleImages imagesOfStyle (int style)
{
    const auto& p = ResourcesPool::get();
    switch (style)
    {
        // Both states share one picture, so a key of this style looks the same when pressed.
        case 1: return { &p.keyboard_wihte_ignore_key_up, &p.keyboard_wihte_ignore_key_up,
                         &p.keyboard_black_ignore_key_up, &p.keyboard_black_ignore_key_up };
        case 2: return { &p.keyboard_wihte_key_Npitch_up, &p.keyboard_wihte_key_Npitch_dn,
                         &p.keyboard_black_key_Npitch_up, &p.keyboard_black_key_Npitch_dn };
        case 3: return { &p.keyboard_wihte_key_ks_up, &p.keyboard_wihte_key_ks_dn,
                         &p.keyboard_black_key_ks_up, &p.keyboard_black_key_ks_dn };
        case 4: return { &p.keyboard_wihte_key_rep_up, &p.keyboard_wihte_key_rep_dn,
                         &p.keyboard_black_key_rep_up, &p.keyboard_black_key_rep_dn };
        case 5: return { &p.keyboard_wihte_key_up_4, &p.keyboard_wihte_key_dn_4,
                         &p.keyboard_black_key_up_4, &p.keyboard_black_key_dn_4 };
        default: return { &p.keyboard_wihte_key_up, &p.keyboard_wihte_key_dn,
                          &p.keyboard_black_key_up, &p.keyboard_black_key_dn };
    }
}
} // namespace

const juce::Image& Key::currentImage() const noexcept
{
    // Stands in when no style was set; it is an invalid image, which is why both paint methods
    // test `isValid` first.
    static const juce::Image none;
    const auto* image = pressed ? downImage : upImage;
    return image != nullptr ? *image : none;
}

void Wkey::setStyle (int s)
{
    const auto images = imagesOfStyle (s);
    style = s;
    // The key keeps pointers to the pool's images, not copies, so the pool must outlive the keys.
    upImage = images.whiteUp;
    downImage = images.whiteDown;
    repaint();
}

void Bkey::setStyle (int s)
{
    const auto images = imagesOfStyle (s);
    style = s;
    upImage = images.blackUp;
    downImage = images.blackDown;
    repaint();
}

void Wkey::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    const auto& image = currentImage();
    if (image.isValid())
        g.drawImageAt (image, 0, 0);

    if (label.isNotEmpty())
    {
        g.setColour (juce::Colour (0xff1c1c1c));
        // A pressed key gets slightly smaller text in a box one pixel taller, so the label sinks
        // with the key.
        g.setFont (juce::Font ("vorlak", pressed ? 8.8f : 9.0f, juce::Font::plain));
        g.drawText (label, juce::Rectangle<int> (0, 0, 16, pressed ? 69 : 68), juce::Justification::centredBottom, true);
    }
}

void Bkey::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    const auto& image = currentImage();
    if (image.isValid())
        g.drawImageAt (image, 0, 0);
}

//==============================================================================
VorlakKeyboard::VorlakKeyboard (VorlakKeyboardState& state)
    : KeyboardStateListener (state), mask (ResourcesPool::get().keyboard_mask)
{
    // The keyboard takes the clicks itself and its children get none, so `keyAt` alone decides
    // which key is hit.
    setInterceptsMouseClicks (true, false);

    // `x` is the left edge of the next white key, or 3 px left of the next black one. A semitone
    // moves it 8 px, but E and B move it 16 because no black key follows them. An octave is 10 x 8
    // + 2 x 16 = 112 px, and eight octaves fill 896.
    int x = 0;
    for (int i = 0; i < numKeys; ++i)
    {
        const int inOctave = i % 12;
        const bool black = inOctave == 1 || inOctave == 3 || inOctave == 6 || inOctave == 8 || inOctave == 10;

        Key* key = black ? static_cast<Key*> (new Bkey()) : static_cast<Key*> (new Wkey());
        key->stateIndex = i + 12;
        key->keyboard = this;
        key->setStyle (0);
        key->setInterceptsMouseClicks (false, false);
        key->setVisible (true);
        // `keys` owns the key and is indexed by note; `blackKeys` and `whiteKeys` only refer to
        // it.
        keys.add (key);

        if (black)
        {
            key->setBounds (x + 3, 0, 13, blackHeight);
            blackKeys.add (static_cast<Bkey*> (key));
            addChildComponent (key, 1);   // in front of its white neighbours
        }
        else
        {
            key->setBounds (x, 0, 16, whiteHeight);
            // Note 0 is labelled C-2, note 24 C0 and note 84 C5.
            if (inOctave == 0)
                key->label = "C" + juce::String (i / 12 - 2);
            whiteKeys.add (static_cast<Wkey*> (key));
            addChildComponent (key, 0);   // at the back
        }

        x += (inOctave == 4 || inOctave == 11) ? 16 : 8;
    }

    for (int i = 0; i < numKeys; ++i)
        keys[i]->setStyle (initialStyleFor (i));
}

VorlakKeyboard::~VorlakKeyboard()
{
    // Must come before the keys are deleted: a poll ends in `setKeyDisplay`, which indexes `keys`.
    // The listener's own destructor stops the timer too, but runs only after this body.
    stopPolling();
    heldKey = nullptr;
    blackKeys.clear();
    whiteKeys.clear();
    keys.clear (true);   // last to first
}

// The limits are inclusive and tested in rising order, so each line covers what the earlier ones
// left: 3 to 23 repeat, 24 to 29 no pitch, 30 and 31 repeat again, 89 and up repeat.
int VorlakKeyboard::initialStyleFor (int note) noexcept
{
    if (note <= 2) return 3;
    if (note <= 23) return 4;
    if (note <= 29) return 2;
    if (note <= 31) return 4;
    if (note == 32) return 5;
    if (note <= 88) return 0;
    return 4;
}

// The fourth power keeps most of the key quiet. On a 71 px white key, y up to 49 gives the floor
// of 30, y = 50 gives 31, y = 60 gives 64 and the last pixel, y = 70, gives 119.
int VorlakKeyboard::velocityFor (int y, int h, bool limitBelow) noexcept
{
    if (h <= 0)
        return 30;
    float r = (float) y / (float) h;
    if (r > 1.0f)
        r = 1.0f;
    // The even power would turn a negative ratio into a positive velocity, growing with the
    // distance above the key.
    if (limitBelow && r < 0.0f)
        r = 0.0f;
    const int v = (int) (127.0f * std::pow (r, 4.0f));
    return v < 30 ? 30 : v;
}

void VorlakKeyboard::updateDropA()
{
    // Stays false if the call writes no result, which leaves both keys in the ignored style.
    bool on = false;
    helper::DynamicMethodParamStack params;
    params.setResult (&on);
    callDynamicMethod ("getDropAIsOn", params);

    const int style = on ? 0 : 1;
    for (int note : { 33, 34 })
        if (keys[note]->style != style)
            keys[note]->setStyle (style);

    dropAShown = on;
}

Key* VorlakKeyboard::keyAt (juce::Point<int> p) const
{
    // Black keys are drawn 13 px wide, but their right 5 px fall to the white key behind. C sharp
    // at x = 11 takes x 11 to 18, so the point (20, 10) hits D.
    for (auto* key : blackKeys)
        if (juce::Rectangle<int> (key->getX(), key->getY(), 8, key->getHeight()).contains (p))
            return key;
    for (auto* key : whiteKeys)
        if (key->getBounds().contains (p))
            return key;
    return nullptr;
}

void VorlakKeyboard::writeNoteOn (Key& key, int velocity)
{
    keyboardState.writeKey (key.stateIndex, velocity);
}

void VorlakKeyboard::writeNoteOff (Key& key)
{
    keyboardState.writeKey (key.stateIndex, VorlakKeyboardState::released);
}

void VorlakKeyboard::mouseDown (const juce::MouseEvent& e)
{
    auto* key = keyAt (e.getPosition());
    if (key == nullptr)
        return;
    // Every key starts at y = 0, so the keyboard's y is also the height within the key.
    writeNoteOn (*key, velocityFor (e.y, key->getHeight(), false));
    heldKey = key;
}

void VorlakKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    // A drag inside the held key, or off every key, writes nothing.
    auto* under = keyAt (e.getPosition());
    // Leaving all keys keeps the held note sounding until another key is reached or the button is
    // released.
    if (under == nullptr || under == heldKey)
        return;

    // The new note first, then the old one's release, so a legato run stays connected.
    writeNoteOn (*under, velocityFor (e.y, under->getHeight(), true));
    // Null when the press began off the keys; the drag then simply starts its first note.
    if (heldKey != nullptr)
        writeNoteOff (*heldKey);
    heldKey = under;
}

void VorlakKeyboard::mouseUp (const juce::MouseEvent&)
{
    // Releases the key last played, wherever the pointer is now.
    if (heldKey != nullptr)
        writeNoteOff (*heldKey);
    heldKey = nullptr;
}

void VorlakKeyboard::setKeyDisplay (int index, bool on)
{
    // The state has 128 entries but only 12 to 107 have a key here, so other notes are dropped
    // before the index is used.
    if (index < 12 || index > 107)
        return;
    auto* key = keys[index - 12];
    key->pressed = on;
    key->repaint();
}

void VorlakKeyboard::handleNoteOn (int, int index, int)
{
    setKeyDisplay (index, true);
}

void VorlakKeyboard::handleNoteOff (int, int index)
{
    setKeyDisplay (index, false);
}

// Runs after the keys have painted, so the mask lies over them.
void VorlakKeyboard::paintOverChildren (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    if (mask.isValid())
        g.drawImageAt (mask, 0, 0);
}

//==============================================================================
KeyboardText::KeyboardText() = default;

void KeyboardText::setImage (ComponentAction& actions, const juce::Image& image, juce::Component& parent, int x, int y)
{
    actionManager = &actions;
    juce::ImageComponent::setImage (image);
    setInterceptsMouseClicks (false, false);
    setVisible (true);
    parent.addAndMakeVisible (this);
    toFront (false);
    setBounds (x, y, image.getWidth(), image.getHeight());
    // `addAndMakeVisible` has just shown the caption, so it is hidden again until `tryRepaint`
    // asks for it.
    setVisible (false);
}

void KeyboardText::tryRepaint (bool show)
{
    // Repeated calls with the same value do not restart a running fade, because `shown` records
    // the request at once, not the end of the fade.
    if (show != shown)
    {
        if (actionManager == nullptr)
            setVisible (show);
        else if (show)
            actionManager->FadeIn (*this, 50, 0.7, easeOutBack, -0.04, easeOutBack, 0.8, easeLinear, [] {}, false);
        else
            actionManager->FadeOut (*this, 35, 0.7, easeInBack, -0.005, easeInBack, 0.8, easeLinear, [] {}, true);
    }
    shown = show;
}

void KeyboardText::paint (juce::Graphics& g)
{
    const auto& image = getImage();
    g.setOpacity (1.0f);
    drawPictureSharp (g, image, getImagePlacement().appliedTo (image.getBounds(), getLocalBounds()));
}
