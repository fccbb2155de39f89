/*
 * Writes the text of three picture pages straight into the Graphics it is given. Each paint
 * function is a list of calls to one helper, which draws a single line into a fixed rectangle, so
 * the layout is the literal coordinates below. Long sentences are broken by hand, one call per
 * line.
 */
#include "PromptWords.h"

namespace PromptWords
{
namespace
{
juce::Font face (float height)
{
    return juce::Font ("vorlak", height, juce::Font::plain);
}

// Text too wide for its area ends in an ellipsis instead of wrapping, so longer words need a wider
// rectangle or another call. The font and colour stay set on g afterwards.
void line (juce::Graphics& g, const juce::String& words, juce::Rectangle<int> area, float height, juce::Colour colour,
           juce::Justification justification = juce::Justification::centred)
{
    g.setFont (face (height));
    g.setColour (colour);
    g.drawText (words, area, justification, true);
}

const juce::Colour bright { 0xffffffff };
const juce::Colour body { 0xffe0d4d4 };
const juce::Colour quiet { 0xffb8a6a8 };
const juce::Colour red { 0xffff5a5a };
} // namespace

void paintMidiLearn (juce::Graphics& g)
{
    line (g, "MIDI LEARN", { 0, 10, 346, 28 }, 20.0f, bright);
    line (g, "Move a knob, fader or pedal", { 10, 142, 326, 20 }, 15.0f, bright);
    line (g, "on your MIDI controller.", { 10, 162, 326, 20 }, 15.0f, bright);
    line (g, "The controller you move next is assigned", { 10, 190, 326, 16 }, 12.0f, body);
    line (g, "to this control.", { 10, 206, 326, 16 }, 12.0f, body);
    line (g, "Click anywhere to cancel.", { 10, 244, 326, 18 }, 12.0f, red);
}

void paintLoadingWait (juce::Graphics& g)
{
    line (g, "Loading the sample library", { 80, 12, 285, 26 }, 17.0f, bright, juce::Justification::centredLeft);
    line (g, "Please wait: the guitar plays as soon as", { 80, 38, 285, 15 }, 12.0f, body, juce::Justification::centredLeft);
    line (g, "the bar above is full.", { 80, 53, 285, 15 }, 12.0f, body, juce::Justification::centredLeft);
}

// The list is built at the first call and lives until exit, so callers may keep the reference.
const juce::StringArray& credits()
{
    static const juce::StringArray lines {
        "JUCE 7: application and plug-in framework (GPL 3)",
        "FFTW 3: fast Fourier transforms (GPL 2 or later)",
        "FreeType: font rendering (FreeType licence)",
        "libpng, zlib and libjpeg: image files (their free licences)",
        "ALSA library: audio and MIDI devices (LGPL 2.1)",
        "libcurl, GnuTLS and libsodium: update check and reports (free licences)",
        "DejaVu Sans: the display font (Bitstream Vera licence)",
    };
    return lines;
}

void paintAbout (juce::Graphics& g)
{
    line (g, "GORVANTH", { 100, 24, 389, 42 }, 36.0f, bright);
    line (g, "seven-string electric guitar", { 100, 66, 389, 22 }, 15.0f, body);
    line (g, "Made with these free parts:", { 44, 120, 501, 18 }, 13.0f, red, juce::Justification::centredLeft);
    // Seven credits at 18 a line run from 142 to 268. An eighth would end at 286; a ninth would
    // end at 304 and reach the row of the captions at 292.
    int y = 142;
    for (const auto& credit : credits())
    {
        line (g, credit, { 56, y, 489, 18 }, 13.0f, body, juce::Justification::centredLeft);
        y += 18;
    }
    // The captions are right-aligned to end just before what AboutPage adds: this one ends at x
    // 340 and the link starts at 349, the next ends at 498 and the number starts at 505.
    line (g, "web page", { 200, 292, 140, 14 }, 12.0f, quiet, juce::Justification::centredRight);
    line (g, "version", { 360, 323, 138, 14 }, 12.0f, quiet, juce::Justification::centredRight);
    line (g, "Click anywhere to close.", { 0, 388, 589, 18 }, 12.0f, quiet);
}
} // namespace PromptWords
