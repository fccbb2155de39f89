#pragma once

#include "AudioPlugin.h"
#include "InstrumentValueTexts.h"
#include "SettingWrites.h"

#include <atomic>
#include <vector>

namespace gvn::params::test
{
/** A plug-in with the instrument's parameters at their real indices and stand-ins for the effect
    parameters between and after them (474 of the first 702 host-visible, all 282 of the last),
    built in the constructor's order: first fifty with their reset, stand-ins, 752 to 766,
    stand-ins, the reset after all declarations, the functions, the flags. */
class InstrumentTestPlugin : public AudioPlugin
{
public:
    /** Every step up to and including the flags; with `finish` false it stops after the first
        fifty declarations and their reset. */
    explicit InstrumentTestPlugin (bool finish = true);
    ~InstrumentTestPlugin() override;

    /** Runs the rest of the construction (when built with finish false). */
    void finishConstruction();

    /** The plug-in's named method "factoryResetAllParam" for every section. */
    void factoryReset();

    /** The text of a parameter at a value, and its real value as a float or an int. */
    juce::String text (int index, float v) const;
    float realFloat (int index, float v) const;
    int realInt (int index, float v) const;

    std::atomic<double> tempo { 120.0 };
    std::atomic<int32_t> dropA { -1 };
    std::atomic<float> muting { -1.0f };

    struct Write { SettingFile file; float value; };
    std::vector<Write> writes;  ///< what the settings writer was asked to write, in order
    SettingWrites settings { [this] (SettingFile f, float v) { writes.push_back ({ f, v }); } };

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

protected:
    juce::AudioProcessorEditor* createPluginEditor() override { return nullptr; }

private:
    bool finished = false;
};
} // namespace gvn::params::test
