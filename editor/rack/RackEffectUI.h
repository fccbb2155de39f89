#pragma once

#include "EffectGlutBase.h"

#include <functional>
#include <memory>

/** The close button of a slot: three pictures (normal, mouse over, pressed) drawn unscaled at its
    corner. A release inside the button (edges included) runs `m_triggerFun` as its very last
    action: the callable may delete the button with its owner. */
class SimpleButton : public Component
{
public:
    SimpleButton() = default;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> m_triggerFun = [] {};
    juce::Image m_normalImage, m_overImage, m_downImage;
    bool m_isDown = false;
    bool m_isOver = false;
};

/** One slot of the rack's column: the panel of one effect of the chain, framed, with a close
    button at its top right; the one place where the panel's effect-local indices meet the
    plug-in's parameter indices.

    It registers the `RackEffect::Data` methods on its own Object (the panel's calls climb to
    them) and, on its broadcast object, "paramValueChanged<plug-in index>" for each of the effect's
    parameters, which hands the panel the effect-local index and the current value. Right after
    building the panel it hands it every current value once.

    An effect-local index outside the effect's list is ignored by every handler (never mapped to
    another parameter). The constructor throws what `EffectGlutBase::createFor` throws for a type
    without a panel (no effect of the rack is one). Message thread only. */
class RackEffectUI : public Component
{
public:
    explicit RackEffectUI (EffectRack::RackEffect* effect);
    ~RackEffectUI() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The effect's panel. */
    EffectGlutBase* getPanel() const noexcept { return panel.get(); }

    int panelHeight = 1;
    EffectRack::RackEffect* const effect;
    const int typeID;
    const juce::String effectName;
    SimpleButton closeButton;
    std::unique_ptr<EffectGlutBase> panel;

private:
    void registerHandlers();

    /** The plug-in index of effect-local index i, or -1 when i lies outside the effect's list. */
    int pluginIndexOf (int i) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (RackEffectUI)
};
