// The editor factory of gorvanth_plugin_processor_headless: the processor for programs that never
// open an editor (the fuzz targets), so that they need not compile or link the editor library.
// A host asking for the editor gets none. Deliverables link gorvanth_plugin_processor.

#include "VorlakPlugin.h"

juce::AudioProcessorEditor* VorlakPlugin::createPluginEditor()
{
    return nullptr;
}
