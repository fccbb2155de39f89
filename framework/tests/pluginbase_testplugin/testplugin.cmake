# The test instrument of the plug-in base, as VST3 and LV2. JUCE comes in through gorvanth_juce
# (linked PUBLIC, so the module defines reach JUCE's wrapper targets); never juce:: modules.
set(GORVANTH_PLUGINBASE_TEST_LV2URI "http://gorvanth.invalid/plugins/pluginbase-test")
juce_add_plugin(GorvanthPluginBaseTest
    PRODUCT_NAME "GorvanthPluginBaseTest"
    COMPANY_NAME "Quenmark"
    PLUGIN_MANUFACTURER_CODE Qnmk
    PLUGIN_CODE Gpbt
    FORMATS VST3 LV2
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    LV2URI "${GORVANTH_PLUGINBASE_TEST_LV2URI}")
gorvanth_lv2_drop_empty_contact(GorvanthPluginBaseTest)
gorvanth_plugin_exports(GorvanthPluginBaseTest)

target_sources(GorvanthPluginBaseTest PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/TestPlugin.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PluginEntry.cpp")
target_include_directories(GorvanthPluginBaseTest PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(GorvanthPluginBaseTest PUBLIC gorvanth_juce gorvanth_pluginbase)
# Debian's JUCE defines a default LV2 URI (the product name) before its generated header is read,
# so the URI is given here as a definition that reaches the wrapper targets.
target_compile_definitions(GorvanthPluginBaseTest PUBLIC
    JUCE_VST3_CAN_REPLACE_VST2=0
    JucePlugin_LV2URI="${GORVANTH_PLUGINBASE_TEST_LV2URI}")
set_target_properties(GorvanthPluginBaseTest PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
