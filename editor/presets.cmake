# Effect-chain presets: the library on disk, the manager and its flows, the panel's state and
# commands (gorvanth_preset_library, no GUI), and the preset column's widgets
# (gorvanth_editor_presets). They reach the plug-in only through named methods and the plug-in
# base's parameter table.

# The "factory" patch, written by gorvanth-presetgen through the real instrument from the
# readable descriptions, embedded as generated source.
set(GORVANTH_FACTORY_PRESET_DESCRIPTIONS "${CMAKE_SOURCE_DIR}/tools/presetgen/factory-presets.txt")
set(GORVANTH_FACTORY_PRESET_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/FactoryPresetData.cpp")
add_custom_command(
    OUTPUT "${GORVANTH_FACTORY_PRESET_SOURCE}"
    COMMAND gorvanth-presetgen --descriptions "${GORVANTH_FACTORY_PRESET_DESCRIPTIONS}"
            --cpp "${GORVANTH_FACTORY_PRESET_SOURCE}"
    DEPENDS gorvanth-presetgen "${GORVANTH_FACTORY_PRESET_DESCRIPTIONS}"
    COMMENT "Writing the factory effect-chain presets"
    VERBATIM)

gorvanth_add_library(gorvanth_preset_library
    SOURCES
        presets/FactoryPresets.cpp
        presets/PresetLibrary.cpp
        presets/PresetPanelModel.cpp
        presets/PresetPrompts.cpp
        presets/RackEffectPresetManager.cpp
        "${GORVANTH_FACTORY_PRESET_SOURCE}"
    DEPS gorvanth_pluginbase gorvanth_appdata gorvanth_framework)
target_include_directories(gorvanth_preset_library PUBLIC "${CMAKE_CURRENT_LIST_DIR}/presets")

# Headless, with the real instrument and a temp folder as the library.
gorvanth_add_test(editor_presets_tests
    SOURCES
        tests/presets/PresetLibraryTests.cpp
        tests/presets/PresetFlowTests.cpp
        tests/presets/PresetSafetyTests.cpp
    DEPS gorvanth_preset_library gorvanth_plugin_processor_headless)
if(TARGET editor_presets_tests)
    target_include_directories(editor_presets_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/tests/presets")
endif()
