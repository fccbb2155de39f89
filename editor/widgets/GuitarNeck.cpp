/*
 * Turns mouse presses on the guitar neck into notes and shows the notes reported back. On the way
 * in, the neck maps a point to a string and fret, and that string sends "playNote", lights a
 * keyboard key and remembers the fret in heldFret. On the way back, setStringFret stores
 * currentFret and calls test_repaint, which compares it with lastFret to move or fade the marker.
 * The two frets are separate, so a press alone does not move the marker. The slider takes no part
 * in either path and converts between x positions and frets.
 */
#include "GuitarNeck.h"

#include "ComponentAction.h"
#include "ResourcesPool.h"
#include "VorlakKeyboard.h"

VorlakStringDisplay::VorlakStringDisplay (VorlakKeyboard* kb, int open, int number, ComponentAction& actions)
    : keyboard (kb), stringNumber ((std::uint8_t) number), openNote (open), actionManager (&actions),
      stillImage (&ResourcesPool::get().str_sus), vibrateImageA (&ResourcesPool::get().str_2),
      vibrateImageB (&ResourcesPool::get().str_3)
{
    // The strings lie above the neck on the page, so clicks must pass through them to reach it.
    setInterceptsMouseClicks (false, false);
    marker.setImage (ResourcesPool::get().key[0]);
    flash.setImage (ResourcesPool::get().touch_light);
    marker.setInterceptsMouseClicks (false, false);
    flash.setInterceptsMouseClicks (false, false);
    marker.setVisible (false);
    flash.setVisible (false);
}

VorlakStringDisplay::~VorlakStringDisplay()
{
    releaseFret();
}

void VorlakStringDisplay::playNote (int fret)
{
    std::uint8_t string = stringNumber;
    std::int16_t f = (std::int16_t) fret;
    int unused = 0;
    helper::DynamicMethodParamStack params;
    params.setArg (0, &string).setArg (1, &f).setResult (&unused);
    callDynamicMethod ("playNote", params);
}

// Keys are indexed by note number: string 1 is open at 64, so fret 5 lights keys[69]. A note
// outside the array, or a keyboard that is gone, is ignored.
void VorlakStringDisplay::lightKey (int fret, bool on)
{
    const int note = openNote + fret;
    auto* kb = keyboard.getComponent();
    if (kb == nullptr || note < 0 || note >= kb->keys.size())
        return;
    auto* key = kb->keys[note];
    key->pressed = on;
    key->repaint();
}

void VorlakStringDisplay::releaseFret()
{
    if (heldFret < 0)
        return;
    playNote (-1);
    lightKey (heldFret, false);
    heldFret = -1;
}

void VorlakStringDisplay::pressFret (int fret)
{
    // A drag calls this again and again; without the check the note would restart while the
    // pointer stays within one fret.
    if (fret == heldFret)
        return;
    releaseFret();
    playNote (fret);
    lightKey (fret, true);
    heldFret = fret;
}

void VorlakStringDisplay::test_repaint (unsigned counter)
{
    if (stringNumber == 7)
    {
        bool dropA = false;
        helper::DynamicMethodParamStack params;
        params.setResult (&dropA);
        callDynamicMethod ("getDropAIsOn", params);
        openNote = dropA ? 33 : 35;
    }

    // Each report flips the vibration picture, so a sounding string is redrawn even when its fret
    // is unchanged.
    if (! (currentFret == -1 && lastFret == -1))
        repaint();

    // Testing the counter as well lets a note repeated on the same fret pop the marker in again.
    if (currentFret != lastFret || counter != lastCounter)
    {
        if (currentFret == -1)
        {
            // Fallen silent: the marker fades, unless a newer note has popped it in again by the
            // end. A string that was silent already shows no marker, so nothing fades then (a
            // fade would animate a picture of the hidden marker).
            if (lastFret != -1)
            {
                const int pressesAtStart = pressCount;
                juce::Component::SafePointer<VorlakStringDisplay> self (this);
                actionManager->FadeOut (marker, 90, 0.8, easeLinear, 0.0, easeLinear, 0.0, easeLinear,
                                        [self, pressesAtStart]
                                        {
                                            if (auto* s = self.getComponent(); s != nullptr && s->pressCount == pressesAtStart)
                                                s->marker.setVisible (false);
                                        },
                                        true);
            }
        }
        else
        {
            ++pressCount;
            // Adding 12 before the second remainder keeps the index in 0..11 even for a negative
            // sum. String 7 open at 35 with fret 3 gives 38, so index 2.
            const int pitchClass = ((openNote + currentFret) % 12 + 12) % 12;
            marker.setImage (ResourcesPool::get().key[pitchClass]);

            const auto& image = marker.getImage();
            // The marker and flash are siblings of the string on the page, so the area is in page
            // coordinates: string 1 at (194, 224) with fret 3 gives x 194 + 40 = 234 and y 209.
            const juce::Rectangle<int> area (getX() + markerOffsetFor (currentFret), getY() - 15, image.getWidth(), image.getHeight());
            marker.setBounds (area);
            flash.setBounds (area);

            marker.setVisible (true);
            actionManager->FadeIn (marker, 50, 1.6, easeLinear, 0.0, easeLinear, 1.0, easeLinear, [] {}, false);
            actionManager->FadeOut (flash, 500, 1.0, easeOutBack, 0.0, easeLinear, 0.0, easeLinear, [] {}, true);
        }
    }

    // Stored last, because the tests above need the values of the previous report.
    lastFret = currentFret;
    lastCounter = counter;
}

const juce::Image& VorlakStringDisplay::currentImage() const noexcept
{
    if (currentFret == -1)
        return *stillImage;
    return vibratePhase ? *vibrateImageA : *vibrateImageB;
}

void VorlakStringDisplay::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.setOpacity (1.0f);
    const auto& image = currentImage();
    if (image.isValid())
        g.drawImageAt (image, 0, 0);
}

//==============================================================================
VorlakFertSlider::VorlakFertSlider() : plane (&ResourcesPool::get().fret_plane) {}

// With m_minX at 177, x 183 is still fret 0, x 184 is fret 1 (22 / 22) and x 206 is fret 2 (44 /
// 22). The wide type keeps the subtraction from overflowing.
int VorlakFertSlider::fretForX (int x) const noexcept
{
    const auto d = (long long) x - m_minX;
    if (d <= 6)
        return 0;
    const auto fret = (d + 15) / 22;
    return fret < 24 ? (int) fret : 24;
}

// Each position reads back as its own fret with the page's limits 177 and 701: fret 5 sits at 284,
// and fretForX gives 122 / 22 = 5. Fret 24 would sit at 702, is cut to 701 and still reads as 24.
int VorlakFertSlider::xForFret (int fret) const noexcept
{
    fret = juce::jlimit (0, 24, fret);
    const int x = fret == 0 ? m_minX + 2 : m_minX + 22 * fret - 3;
    return x < m_maxX ? x : m_maxX;
}

void VorlakFertSlider::showFret (int fret)
{
    setBounds (xForFret (fret), getY(), getWidth(), getHeight());
}

// Only the x of the requested position counts. With m_minX at 177, x 290 reports fret 5 and the
// slider lands on 284, not 290.
void VorlakFertSlider::moveDraggedTo (const juce::Point<int>& p)
{
    const int fret = fretForX (p.x);
    m_sendFun (fret);
    setBounds (xForFret (fret), getY(), getWidth(), getHeight());
}

void VorlakFertSlider::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    if (plane->isValid())
    {
        g.setFillType (juce::FillType (*plane, juce::AffineTransform()));
        g.fillRect (getLocalBounds());
    }
}

//==============================================================================
VorlakGuitarNeck::VorlakGuitarNeck (VorlakKeyboard* keyboard, ComponentAction& actions)
{
    for (int s = 1; s <= numStrings; ++s)
    {
        stringStorage[s - 1] = std::make_unique<VorlakStringDisplay> (keyboard, openNotes[s], s, actions);
        strings[s] = stringStorage[s - 1].get();
    }

    const auto& pool = ResourcesPool::get();
    pickImage.setImage (pool.guitar_pick);
    pickImage2.setImage (pool.guitar_pick2);
    pickImage.setInterceptsMouseClicks (false, false);
    pickImage2.setInterceptsMouseClicks (false, false);
}

VorlakGuitarNeck::~VorlakGuitarNeck() = default;

void VorlakGuitarNeck::placeOn (juce::Component& page)
{
    static constexpr int stringY[numStrings + 1] = { 0, 224, 233, 243, 253, 263, 272, 281 };

    page.addAndMakeVisible (this);
    setBounds (180, 225, 544, 66);

    for (int s = 1; s <= numStrings; ++s)
    {
        strings[s]->setBounds (194, stringY[s], 704, 12);
        page.addAndMakeVisible (strings[s]);
    }
    // Later children lie on top, so this separate loop puts the markers and flashes above all the
    // strings, not just above their own.
    for (int s = 1; s <= numStrings; ++s)
    {
        page.addChildComponent (strings[s]->marker);
        page.addChildComponent (strings[s]->flash);
    }

    for (auto* pick : { &pickImage, &pickImage2 })
    {
        pick->setBounds (836, 203, 31, 39);
        page.addChildComponent (pick);
    }

    fretSlider.m_minX = 177;
    fretSlider.m_maxX = 701;
    fretSlider.setBounds (358, 210, 39, 110);
    page.addAndMakeVisible (fretSlider);
}

void VorlakGuitarNeck::setStringFret (int string, int fret, unsigned counter)
{
    if (string < 1 || string > numStrings)
        return;
    auto* s = strings[string];
    s->currentFret = fret;
    s->vibratePhase = ! s->vibratePhase;
    s->test_repaint (counter);
}

// In the 544 x 66 neck, x 100 gives 2400 / 524 = 4.58, so fret 4, and y 30 gives 196 / 66 = 2.97,
// so row 2 and string 3.
VorlakGuitarNeck::Position VorlakGuitarNeck::positionAt (juce::Point<int> p) const noexcept
{
    // Single precision, truncated towards zero; a degenerate size lands on the limits.
    float fret = 24.0f * (float) p.x / (float) (getWidth() - 20);
    float row = 7.0f * (float) (p.y - 2) / (float) getHeight();
    fret = fret >= 0.0f ? (fret < 24.0f ? fret : 24.0f) : 0.0f;
    row = row >= 0.0f ? (row < 6.0f ? row : 6.0f) : 0.0f;
    return { (int) row + 1, (int) fret };
}

void VorlakGuitarNeck::pressAt (juce::Point<int> p)
{
    const auto pos = positionAt (p);
    // The limits in positionAt keep the string in 1..7, so the null entry 0 is never used, even
    // when a drag leaves the neck.
    strings[pos.string]->pressFret (pos.fret);
}

void VorlakGuitarNeck::mouseDown (const juce::MouseEvent& e)
{
    pressAt (e.getPosition());
}

void VorlakGuitarNeck::mouseDrag (const juce::MouseEvent& e)
{
    pressAt (e.getPosition());
}

void VorlakGuitarNeck::mouseUp (const juce::MouseEvent&)
{
    // A drag across strings leaves the earlier ones held, so the release has to visit them all.
    for (int s = 1; s <= numStrings; ++s)
        strings[s]->releaseFret();
}
