// The instrument's editor factory, on its own so that programs which never open an editor (the
// fuzz targets) link the processor without the editor library: they link
// gorvanth_plugin_processor_headless, whose VorlakPluginNoEditor.cpp makes none.

#include "VorlakPlugin.h"

#include "VorlakEditor.h"

#include <cstdio>

juce::AudioProcessorEditor* VorlakPlugin::createPluginEditor()
{
    std::fprintf (stderr, "creating VorlakEditor\n");
    std::fflush (stderr);
    auto* editor = new VorlakEditor (*this);
    std::fprintf (stderr, "VorlakEditor create good\n");
    std::fflush (stderr);
    return editor;
}
