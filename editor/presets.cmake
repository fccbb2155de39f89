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
    # A sanitizer build's generator must not fail the build over what the instrument keeps at exit.
    COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=exitcode=0
            $<TARGET_FILE:gorvanth-presetgen> --descriptions "${GORVANTH_FACTORY_PRESET_DESCRIPTIONS}"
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

# The preset column's widgets, hosted by the rack page.
gorvanth_add_library(gorvanth_editor_presets
    SOURCES
        presets/PresetPanel.cpp
        presets/PresetWidgets.cpp
    DEPS gorvanth_preset_library gorvanth_editor_widgets gorvanth_gui)

# On a private Xvfb with the real instrument: the column in a plain window and on the rack page
# opened from the playing page; screenshots under build/gui-snapshots.
if(GORVANTH_BUILD_TESTS)
    find_program(GORVANTH_XVFB Xvfb)
    gorvanth_add_test(editor_presets_window_tests
        SOURCES
            tests/presets/PresetPanelWindowTests.cpp
            "${CMAKE_SOURCE_DIR}/framework/gui/tests/XDisplay.cpp"
        DEPS gorvanth_editor_presets gorvanth_editor_playing gorvanth_plugin_processor_headless gorvanth_editor_lookandfeel)
    find_package(X11 REQUIRED)
    target_link_libraries(editor_presets_window_tests PRIVATE X11::X11)
    target_include_directories(editor_presets_window_tests PRIVATE
        "${CMAKE_CURRENT_LIST_DIR}/tests/presets" "${CMAKE_SOURCE_DIR}/framework/gui/tests"
        "${CMAKE_CURRENT_LIST_DIR}/tests/playing" "${CMAKE_SOURCE_DIR}/plugin/processor")
    target_compile_definitions(editor_presets_window_tests PRIVATE
        GORVANTH_XVFB="${GORVANTH_XVFB}" GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
endif()
