// The instrument's editor factory, on its own so that programs which never open an editor (the
// fuzz targets) link the processor without the editor library: they link
// gorvanth_plugin_processor_headless, whose VorlakPluginNoEditor.cpp makes none.

#include "VorlakPlugin.h"

#include "FrameworkTrace.h"
#include "VorlakEditor.h"

juce::AudioProcessorEditor* VorlakPlugin::createPluginEditor()
{
    pellum::FrameworkTrace::line ("creating VorlakEditor");
    auto* editor = new VorlakEditor (*this);
    pellum::FrameworkTrace::line ("VorlakEditor create good");
    return editor;
}
