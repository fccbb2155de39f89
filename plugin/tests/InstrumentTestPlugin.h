#pragma once

#include "AudioPlugin.h"
#include "EffectParams.h"
#include "InstrumentValueTexts.h"
#include "RackEffectSystem.h"
#include "SettingWrites.h"

#include <atomic>
#include <memory>
#include <vector>

namespace gvn::params::test
{
/** A plug-in with all 1049 parameters at their real indices, built in the constructor's order:
    first fifty with their reset, the first effect group, 752 to 766, the last effect group, the
    reset after all declarations, the functions, the flags. With `withEffects` the 102 effect
    instances are built, bound and registered with a chain as the plug-ins do; without, the effect
    parameters are declared only (and keep their declared texts). */
class InstrumentTestPlugin : public AudioPlugin
{
public:
    /** Every step up to and including the flags; with `finish` false it stops after the first
        fifty declarations and their reset. */
    explicit InstrumentTestPlugin (bool finish = true, bool withEffects = false);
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

    /** The effect instances and their chain (null without effects). */
    std::unique_ptr<EffectInstances> effects;
    std::unique_ptr<EffectRack::RackEffectSystem> chain;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

protected:
    juce::AudioProcessorEditor* createPluginEditor() override { return nullptr; }

private:
    bool finished = false;
};
} // namespace gvn::params::test
