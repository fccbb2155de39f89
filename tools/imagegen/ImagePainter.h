#pragma once

#include "PageLayouts.h"
#include "ResourceManifest.h"

#include <juce_graphics/juce_graphics.h>

/** Draws the editor's images from their manifest rows. Everything is computed from the row (and,
    for backgrounds, from the page and panel layout tables), with the display font for every word,
    so the same inputs always give the same pixels. */
class ImagePainter
{
public:
    /** @param typeface the display font; every caption is set in it. */
    explicit ImagePainter (juce::Typeface::Ptr typeface);

    /** The picture of one image row, at the row's size with all of its frames; with a `scale`
        above 1 the same picture drawn that much larger (for a display scale above 100 %). */
    juce::Image paint (const gvn::resources::Entry& entry, float scale = 1.0f) const;

    /** Where an effect panel's background prints the panel's name: the box the words are fitted
        into (centred left) and their font height, and the plate it is printed on (the area the
        panel's frame encloses). */
    struct PanelTitle
    {
        juce::Rectangle<float> area, plate;
        float size = 0.0f;
    };
    PanelTitle panelTitle (const gvn::resources::Entry& entry) const;

private:
    juce::Font font (float height) const;
    void caption (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, float height,
                  juce::Colour colour, bool glow = false) const;

    void paintPage (juce::Graphics&, const gvn::resources::Entry&) const;
    void paintGuitarBody (juce::Graphics&) const;
    void paintPrompt (juce::Graphics&, const gvn::resources::Entry&) const;
    void paintStringFan (juce::Graphics&, juce::Rectangle<float> area, float corner) const;
    void paintEmblem (juce::Graphics&, juce::Rectangle<float> area) const;
    void paintWordmark (juce::Graphics&, juce::Rectangle<float> area) const;
    void paintPanel (juce::Graphics&, const gvn::resources::Entry&) const;
    void paintLayoutRows (juce::Graphics&, const gvn::resources::Entry&, juce::Colour ink) const;
    void screws (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour) const;
    /** The tallest band of the panel that no control or caption uses (where the name goes). */
    juce::Rectangle<float> freeBand (const gvn::resources::Entry&, const gvn::resources::Layout*, juce::Rectangle<float> within) const;
    void paintKnob (juce::Graphics&, juce::Rectangle<float> frame, float position, const gvn::resources::Entry&) const;
    void paintGuitarKnob (juce::Graphics&, juce::Rectangle<float> body, float position) const;
    void paintKnobLight (juce::Graphics&, juce::Rectangle<float> frame, float position) const;
    void paintWheel (juce::Graphics&, juce::Rectangle<float> frame, float position) const;
    void paintPedal (juce::Graphics&, juce::Rectangle<float> frame, float position, const gvn::resources::Entry&) const;
    void paintWhammy (juce::Graphics&, juce::Rectangle<float> frame, float position) const;
    void paintSelector (juce::Graphics&, juce::Rectangle<float> frame, int index, const gvn::resources::Entry&) const;
    void paintNumber (juce::Graphics&, juce::Rectangle<float> frame, int number) const;
    void paintTwoState (juce::Graphics&, const gvn::resources::Entry&, bool lit) const;
    /** The symbol of a preview or load button (play, stop, sync, drag & load) in `r`; false for other captions. */
    bool paintSymbol (juce::Graphics&, const gvn::resources::Entry&, juce::Rectangle<float> r, bool lit) const;
    void paintIcon (juce::Graphics&, const gvn::resources::Entry&) const;
    void paintNoteName (juce::Graphics&, const gvn::resources::Entry&) const;
    void paintPianoKey (juce::Graphics&, const gvn::resources::Entry&) const;
    void paintGlow (juce::Graphics&, const gvn::resources::Entry&) const;
    void paintMeter (juce::Graphics&, const gvn::resources::Entry&) const;
    void paintMask (juce::Graphics&, const gvn::resources::Entry&) const;
    void paintWahPicture (juce::Graphics&, const gvn::resources::Entry&) const;
    void paintText (juce::Graphics&, const gvn::resources::Entry&) const;
    void paintPointer (juce::Graphics&, const gvn::resources::Entry&) const;
    void paintStringLane (juce::Graphics&, const gvn::resources::Entry&) const;

    juce::Typeface::Ptr typeface;
};
