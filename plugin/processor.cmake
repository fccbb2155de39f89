# The instrument's processor (VorlakPlugin) and the deliverable GorvanthPlugin (VST3, LV2).

# The processor's own sources, compiled once into objects that two libraries share; they differ
# only in the editor factory (createPluginEditor):
#   gorvanth_plugin_processor: makes the editor window (VorlakEditor); the deliverables, the
#       standalone application and the tests link this one;
#   gorvanth_plugin_processor_headless: makes no editor, so the editor library is neither compiled
#       nor linked; for programs that never open one (the fuzz targets, whose sanitizer build
#       would otherwise compile the whole editor).
add_library(gorvanth_plugin_processor_objects OBJECT
    processor/FftWisdomFile.cpp
    processor/LoopPlayer.cpp
    processor/VorlakPlugin.cpp
    processor/VorlakPluginEffects.cpp
    processor/VorlakPluginMethods.cpp
    processor/VorlakPluginProcessing.cpp
    processor/VorlakPluginState.cpp)
target_include_directories(gorvanth_plugin_processor_objects PUBLIC
    "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_LIST_DIR}/processor")
target_link_libraries(gorvanth_plugin_processor_objects PUBLIC gorvanth_juce
    gorvanth_plugin_params gorvanth_effect_params gorvanth_sampler_kernel gorvanth_chords
    gorvanth_performance_strings gorvanth_rack_framework gorvanth_usage gorvanth_appdata gorvanth_pluginbase gorvanth_loops
    gorvanth_vesk gorvanth_online)
target_compile_options(gorvanth_plugin_processor_objects PRIVATE ${GORVANTH_WARNINGS})
set_target_properties(gorvanth_plugin_processor_objects PROPERTIES
    VISIBILITY_INLINES_HIDDEN ON CXX_VISIBILITY_PRESET hidden)

gorvanth_add_library(gorvanth_plugin_processor
    SOURCES processor/VorlakPluginEditor.cpp
    DEPS gorvanth_plugin_processor_objects gorvanth_editor)

gorvanth_add_library(gorvanth_plugin_processor_headless
    SOURCES processor/VorlakPluginNoEditor.cpp
    DEPS gorvanth_plugin_processor_objects)

# The deliverable. JUCE comes in through gorvanth_juce (linked PUBLIC, so the module definitions
# reach JUCE's wrapper targets); never juce:: modules.
set(GORVANTH_PLUGIN_LV2URI "https://quenmark.com/plugins/gorvanth")
juce_add_plugin(GorvanthPlugin
    PRODUCT_NAME "GorvanthPlugin"
    COMPANY_NAME "Quenmark"
    PLUGIN_MANUFACTURER_CODE Qnmk
    PLUGIN_CODE Gvni
    FORMATS VST3 LV2
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Instrument
    COPY_PLUGIN_AFTER_BUILD FALSE
    LV2URI "${GORVANTH_PLUGIN_LV2URI}")
target_sources(GorvanthPlugin PRIVATE "${CMAKE_CURRENT_LIST_DIR}/processor/PluginEntry.cpp")
target_link_libraries(GorvanthPlugin PUBLIC gorvanth_juce gorvanth_plugin_processor)
target_compile_definitions(GorvanthPlugin PUBLIC
    JUCE_VST3_CAN_REPLACE_VST2=0
    JucePlugin_LV2URI="${GORVANTH_PLUGIN_LV2URI}")
set_target_properties(GorvanthPlugin PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
gorvanth_lv2_drop_empty_contact(GorvanthPlugin)
gorvanth_plugin_exports(GorvanthPlugin)

gorvanth_add_test(plugin_processor_tests
    SOURCES
        tests/processor/ProcessorTestSupport.cpp
        tests/processor/ProcessorTests.cpp
        tests/processor/StateTests.cpp
        tests/processor/HostingTests.cpp
        tests/processor/StrumTimingTests.cpp
        tests/processor/ThreadTests.cpp
        tests/processor/NamedCallTests.cpp
    DEPS gorvanth_instrument_testsupport)
if(TARGET plugin_processor_tests)
    add_dependencies(plugin_processor_tests GorvanthPlugin_VST3 GorvanthPlugin_LV2)
    target_compile_definitions(plugin_processor_tests PRIVATE
        GORVANTH_PLUGIN_VST3="$<TARGET_FILE:GorvanthPlugin_VST3>"
        GORVANTH_PLUGIN_LV2_DIR="$<TARGET_FILE_DIR:GorvanthPlugin_LV2>"
        GORVANTH_PLUGIN_LV2URI="${GORVANTH_PLUGIN_LV2URI}"
        GORVANTH_PARAMS_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/tests/golden/all_params.txt"
        GORVANTH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

gorvanth_add_benchmark(plugin_bench
    SOURCES bench/PluginBench.cpp
    DEPS gorvanth_plugin_processor gorvanth_makelib gorvanth_bench_support)
if(TARGET plugin_bench)
    target_compile_definitions(plugin_bench PRIVATE
        GORVANTH_DEMO_STATE="${CMAKE_SOURCE_DIR}/tools/render/demo/demo_state.gvn")
endif()
