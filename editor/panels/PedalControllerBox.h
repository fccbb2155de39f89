#pragma once

#include "ParameterBoxes.h"

/** The box on a pedal effect's panel (PitchPedal, WahX) that shows and sets the MIDI controller
    of the effect's Pedal parameter (plug-in index). It shows "----" (no controller) until a
    plug-in answers, so a panel built before it sits in the rack never shows a made-up controller;
    the panel calls `refresh` whenever it is added to or taken from a parent. */
class PedalControllerBox : public VorlakCtrlBox
{
public:
    explicit PedalControllerBox (int pluginIndex);

    /** The controller the plug-in reports now, or "----" when nobody answers. */
    void refresh();

    static constexpr const char* noController = "----";
};
