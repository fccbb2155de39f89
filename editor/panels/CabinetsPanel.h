#pragma once

#include "ChoiceSelector.h"

/** The Cabinets panel over a given list of response names (the maker passes the effect's library;
    tests pass their own lists). */
std::unique_ptr<ChoicePanel> makeCabinetsPanelWith (const juce::StringArray& responseNames);
