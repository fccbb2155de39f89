/*
 * Draws three small image buttons and turns mouse events on them into calls of a function the
 * owner sets. Each class keeps one piece of state that picks its picture; a change to it is
 * followed by a repaint, and paint only reads it. LowStrNumButton also asks its owner for the
 * value before and after a step, so its number is a copy and the owner's answer wins.
 */
#include "EditorButtons.h"

#include "ResourcesPool.h"

AboutButton::AboutButton() = default;

const juce::Image& AboutButton::currentImage() const noexcept
{
    const auto& pool = ResourcesPool::get();
    return hover ? pool.about_button_dn : pool.about_button_up;
}

void AboutButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void AboutButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void AboutButton::mouseUp (const juce::MouseEvent& e)
{
    // Only a release over the button itself counts (children do not).
    if (getLocalBounds().contains (e.getPosition()) && hitTest (e.x, e.y))
        m_triggerFun();
}

void AboutButton::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.drawImageAt (currentImage(), 0, 0);
}

//==============================================================================
LowStrNumButton::LowStrNumButton() = default;

const juce::Image& LowStrNumButton::imageForNumber (int n)
{
    const auto& pool = ResourcesPool::get();
    switch (n)
    {
        case 0: return pool.feverA;
        case 1: return pool.fever7;
        case 2: return pool.fever6;
        case 3: return pool.fever5;
        case 4: return pool.fever4;
        case 5: return pool.fever3;
        case 6: return pool.fever2;
        case 7: return pool.fever1;
        default: return pool.fever7;
    }
}

void LowStrNumButton::setNumber (int n)
{
    if (n != number)
    {
        number = n;
        repaint();
    }
}

// Pulls in the owner's value and limits it to 0..7 before storing it: 9 becomes 7 and -2 becomes
// 0.
void LowStrNumButton::synchronise()
{
    const int r = m_requireFun();
    if (r != number)
        setNumber (r < 1 ? 0 : (r > 7 ? 7 : r));
}

void LowStrNumButton::mouseDown (const juce::MouseEvent&)
{
    synchronise();
    if (number == 0)
        return;

    // Counts up to 7 and wraps, so 3 gives 4 and 7 gives 1; a 0 has already returned above.
    const int next = number <= 6 ? number + 1 : 1;
    number = next;
    m_triggerFun (next);

    // Show what the parameter actually took.
    synchronise();
    // The number was written directly, so setNumber may have seen no change and skipped its own
    // repaint.
    repaint();
}

void LowStrNumButton::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.setOpacity (1.0f);
    const auto& img = imageForNumber (number);
    if (img.isValid())
        g.drawImage (img, getLocalBounds().toFloat());
}

//==============================================================================
EffectPopupButton::EffectPopupButton() = default;

const juce::Image& EffectPopupButton::currentImage() const noexcept
{
    const auto& pool = ResourcesPool::get();
    return pressed ? pool.effect_button3_dn : pool.effect_button3_up;
}

void EffectPopupButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void EffectPopupButton::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
    m_triggerFun();
}

void EffectPopupButton::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.drawImageAt (currentImage(), 0, 0);
}
