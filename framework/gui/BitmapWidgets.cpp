/*
 * Draws controls from ready-made pictures and turns clicks into callbacks. Switches and buttons
 * choose one of two pictures at paint time and stretch it over their bounds, asking a single
 * shared source for a finer picture when the display is scaled up. Film strips are cut into frames
 * once, when the strip is set, and a stored value then picks the frame at each paint. The knob
 * owns such a strip view and feeds it values, repainting only when the visible frame changes. The
 * strip views and the rotating image draw their own pixels and do not ask the shared source.
 */
#include "BitmapWidgets.h"

#include <cmath>

namespace
{
// Returns exactly `count` entries even for an invalid strip, which gives null images, so an index
// stays in range and the painters test isValid() instead. Integer division sets the frame height:
// a strip 100 pixels high with 13 frames gives 7 pixels each and leaves 9 rows unused.
juce::Array<juce::Image> cutStrip (const juce::Image& strip, int count, int& frameHeight)
{
    juce::Array<juce::Image> frames;
    const int height = strip.isValid() ? strip.getHeight() : 0;
    const int width = strip.isValid() ? strip.getWidth() : 0;
    // A count of zero or less gives height 0 and skips the loop, so nothing is divided by zero.
    frameHeight = count > 0 ? height / count : 0;
    for (int i = 0; i < count; ++i)
        frames.add (strip.isValid() ? strip.getClippedImage ({ 0, i * frameHeight, width, frameHeight }) : juce::Image());
    return frames;
}

// A function-local static is built on first use, so setting or reading the source does not depend
// on the order in which files initialise their globals.
SharperPictureSource& sharperPictures()
{
    static SharperPictureSource source;
    return source;
}

void drawWholeComponent (juce::Graphics& g, juce::Component& c, const juce::Image& image)
{
    // Images are drawn with the opacity of the current colour, so an opaque colour is set first;
    // black itself does not tint the picture.
    g.setColour (juce::Colours::black);
    drawPictureSharp (g, image, c.getLocalBounds());
}
} // namespace

void setSharperPictureSource (SharperPictureSource source)
{
    sharperPictures() = std::move (source);
}

void drawPictureSharp (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area)
{
    if (! picture.isValid())
        return;
    // The margin above 1 keeps rounding in the scale factor from counting as enlargement: 1.0 goes
    // straight to the plain picture, 1.25 asks the source.
    if (const float scale = g.getInternalContext().getPhysicalPixelScaleFactor(); scale > 1.01f && sharperPictures())
        if (const auto sharp = sharperPictures() (picture, scale); sharp.isValid())
        {
            // The whole sharp picture is mapped onto the area by its own size, so it need not
            // measure exactly picture size times scale.
            g.drawImage (sharp, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, sharp.getWidth(), sharp.getHeight());
            return;
        }
    g.drawImage (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, picture.getWidth(), picture.getHeight());
}

//==============================================================================
SimpleImageComponent::SimpleImageComponent (const juce::Image& image) : m_image (image) {}

void SimpleImageComponent::paint (juce::Graphics& g)
{
    // An invalid image has zero width and height, so this test also guards the divisions below.
    if (! m_image.isValid() || g.getClipBounds().isEmpty())
        return;

    // Scaling comes before the turn. The other order would skew the picture whenever the two scale
    // factors differ. A 100 x 50 image in a 200 x 50 component is scaled by 2 and 1, then a
    // rotation of 0.25 turns it a quarter about (100, 25).
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto transform = juce::AffineTransform::scale (w / (float) m_image.getWidth(), h / (float) m_image.getHeight())
                               .rotated ((float) (m_rotation * juce::MathConstants<double>::twoPi), w * 0.5f, h * 0.5f);
    g.drawImageTransformed (m_image, transform);
}

//==============================================================================
ImageSequenceComponent<float>::ImageSequenceComponent (const juce::Image& strip, int frameCount, float value)
    : m_frameCount (frameCount), m_value (value)
{
    setFilmStrip (strip, frameCount);
}

void ImageSequenceComponent<float>::setFilmStrip (const juce::Image& strip, int frameCount)
{
    jassert (frameCount > 0); // every strip has at least two frames
    // The count is raised to at least 1 here, which also replaces the raw count the constructor
    // stored. `m_value` is kept, so the new strip shows the frame for the same value.
    m_frameCount = juce::jmax (1, frameCount);
    m_frames.clear();
    m_frames = cutStrip (strip, m_frameCount, m_frameHeight);
    repaint();
}

// Splits 0..1 into equal steps, one per frame. With 64 frames 0.5 gives 32, and 1.0 gives 64,
// which is lowered to 63. Truncation is toward zero, so -0.01 gives -0.64 and still shows frame 0.
int ImageSequenceComponent<float>::frameIndexFor (float value) const noexcept
{
    const float product = (float) m_frameCount * value;
    // Converting a float outside the int range is undefined in C++, so the test must precede the
    // cast. It is written negated because every comparison with NaN is false.
    if (! (product > -2147483648.0f && product < 2147483648.0f))
        return -1; // not a number, or beyond int: nothing to draw
    auto index = (int) product;
    if (index > m_frameCount - 1)
        index = m_frameCount - 1;
    return index >= 0 && index < m_frames.size() ? index : -1;
}

void ImageSequenceComponent<float>::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.setOpacity (1.0f);
    const auto index = frameIndexFor (m_value);
    if (index >= 0 && ! g.getClipBounds().isEmpty() && m_frames.getReference (index).isValid())
        g.drawImageAt (m_frames.getReference (index), 0, 0);
}

ImageSequenceComponent<int>::ImageSequenceComponent (const juce::Image& strip)
{
    m_frames = cutStrip (strip, frameCount, m_frameHeight);
}

void ImageSequenceComponent<int>::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    if (m_value >= 0 && m_value < m_frames.size() && m_frames.getReference (m_value).isValid())
        g.drawImageAt (m_frames.getReference (m_value), 0, 0);
}

//==============================================================================
BitmapKnob::BitmapKnob (const juce::Image& strip, int frameCount, bool inverted, bool ownsWheel)
    : GUIMouseDrag<float> (false, 9.0f, 0.3f, false, ownsWheel),
      m_frameView (strip, frameCount, 0.0f)
{
    // The face refuses mouse hits, so drags over it reach the knob.
    addAndMakeVisible (m_frameView);
    const int frameWidth = m_frameView.m_frames.isEmpty() ? 0 : m_frameView.m_frames.getReference (0).getWidth();
    // This constructor sizes only the face, from its first frame; an invalid strip gives it an
    // empty size.
    m_frameView.setBounds (0, 0, frameWidth, m_frameView.m_frameHeight);
    m_inverted = inverted;
}

void BitmapKnob::showValue (float value)
{
    // Equal values only (a NaN never equals anything): the face follows m_value.
    if (! (value == m_value))
        return;
    // A refresh that moves the face to no other frame paints nothing (the page's 20 ms tick
    // shows the wheels' values whether or not they moved).
    const bool sameFrame = m_frameView.frameIndexFor (value) == m_frameView.frameIndexFor (m_frameView.m_value);
    // The frame comparison above needs the old value, so the assignment follows it. With 64
    // frames, going from 0.50 to 0.51 stays on frame 32 and skips the repaint.
    m_frameView.m_value = value;
    if (! sameFrame)
        m_frameView.repaint();
}

//==============================================================================
BitmapSwitch::BitmapSwitch (const juce::Image& imageOn, const juce::Image& imageOff)
    : m_imageOn (imageOn), m_imageOff (imageOff)
{
}

// The state is stored before the callbacks run, so they can already read it. Setting the same
// state again still sends a full gesture.
void BitmapSwitch::setState (bool on)
{
    m_state = on;
    m_beginFun();
    m_sendFun (on ? 1.0f : 0.0f);
    m_endFun();
    repaint();
}

void BitmapSwitch::paint (juce::Graphics& g)
{
    drawWholeComponent (g, *this, m_state ? m_imageOn : m_imageOff);
}

//==============================================================================
BitmapButton::BitmapButton (const juce::Image& imageUp, const juce::Image& imageDown)
    : m_imageUp (imageUp), m_imageDown (imageDown)
{
}

void BitmapButton::mouseDown (const juce::MouseEvent&)
{
    // The trigger runs before the pressed state is stored, and members are used after it, so the
    // callback must not delete the button.
    if (m_triggerOnDown)
        m_triggerFun();
    m_isDown = true;
    repaint();
}

void BitmapButton::mouseUp (const juce::MouseEvent& e)
{
    // With `m_stayDown` set, the release leaves the button drawn as pressed.
    if (! m_stayDown)
        m_isDown = false;
    repaint();

    // Over the button at the release: judged from the event's own position (where the pointer
    // is then), so it holds for events that do not come from a window too.
    const auto p = e.getEventRelativeTo (this).getPosition();
    // The bounds test is combined with hitTest so that a subclass with a shaped active area
    // triggers only inside that shape.
    const auto over = getLocalBounds().contains (p) && hitTest (p.x, p.y);
    if (over && ! m_triggerOnDown)
        m_triggerFun();
}

void BitmapButton::paint (juce::Graphics& g)
{
    drawWholeComponent (g, *this, m_isDown ? m_imageDown : m_imageUp);
}
