# The effect-rack page: the chain view (effect name list, slot column, floating name), the slot
# views, the effect panels' base, bindings and factory, and one file per effect panel. It edits the
# plug-in's chain through the rack framework's RackEffectSystem (reached through "getRackManager")
# and the effects' parameters through named methods; nothing of the processor is linked.
gorvanth_add_library(gorvanth_editor_rack
    SOURCES
        rack/RackEffectBusUI.cpp
        rack/RackEffectPage.cpp
        rack/RackEffectUI.cpp
        panels/EffectGlutBase.cpp
        panels/ChoiceSelector.cpp
        panels/AmpPanel.cpp
        panels/BassGuyPanel.cpp
        panels/BigBuffPanel.cpp
        panels/BoostPanel.cpp
        panels/Brit800Panel.cpp
        panels/CabinetsPanel.cpp
        panels/ChorusPanel.cpp
        panels/CompressorPanel.cpp
        panels/DriveSoundPanel.cpp
        panels/Eq12Panel.cpp
        panels/FlangerPanel.cpp
        panels/FullODPanel.cpp
        panels/FuzzFuzzPanel.cpp
        panels/HammerMetalPanel.cpp
        panels/MainTankPanel.cpp
        panels/MetalBallPanel.cpp
        panels/OctavePanel.cpp
        panels/OverDrivePanel.cpp
        panels/PedalControllerBox.cpp
        panels/PeqPanel.cpp
        panels/PhaserPanel.cpp
        panels/PingPongPanel.cpp
        panels/PitchPedalPanel.cpp
        panels/ReverbPanel.cpp
        panels/ScreamerPanel.cpp
        panels/StepperChart.cpp
        panels/StepperPanel.cpp
        panels/SuperDrunkPanel.cpp
        panels/TalkerPanel.cpp
        panels/TapDelayPanel.cpp
        panels/TenderRevPanel.cpp
        panels/TremoloPanel.cpp
        panels/UtilityPanel.cpp
        panels/Voc30Panel.cpp
        panels/WahWahPanel.cpp
        panels/WahXPanel.cpp
    DEPS gorvanth_editor_widgets gorvanth_rack_framework gorvanth_rack_amp gorvanth_rack_cabinets gorvanth_rack_modpedals
         gorvanth_resource_manifest gorvanth_layout_captions)
target_include_directories(gorvanth_editor_rack PUBLIC "${CMAKE_CURRENT_LIST_DIR}/rack" "${CMAKE_CURRENT_LIST_DIR}/panels")

# Headless, over the real plug-in (no sample library): names, drags in, moves and drops out,
# the column's layout, the slots' named methods, the panel factory, bypass-all and a long
# random sequence of edits. The instrument's processor is linked for the plug-in only.
if(TARGET gorvanth_plugin_processor)
    gorvanth_add_test(editor_rack_tests
        SOURCES
            tests/rack/RackEditorTests.cpp
            tests/rack/PanelBaseTests.cpp
            tests/rack/PanelConformanceTests.cpp
            tests/rack/PanelBehaviourTests.cpp
            tests/rack/EffectTypeRegistryTests.cpp
        DEPS gorvanth_editor_rack gorvanth_plugin_processor gorvanth_rack_testhost gorvanth_imagepainter)
    if(TARGET editor_rack_tests)
        target_include_directories(editor_rack_tests PRIVATE
            "${CMAKE_SOURCE_DIR}/framework/gui/tests" "${CMAKE_CURRENT_LIST_DIR}/tests/rack")
        target_compile_definitions(editor_rack_tests PRIVATE GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
    endif()
endif()

# On a private Xvfb with real X input (the X server's test extension): the instrument's rack page
# from the playing page's effects button (demo library), Reverb dragged in and out while the chain
# renders, bypass-all; VorlakFX hosted through JUCE's VST3 hosting with its stereo-in switch.
# Screenshots under build/gui-snapshots.
if(GORVANTH_BUILD_TESTS AND TARGET gorvanth_plugin_processor AND EXISTS "${CMAKE_SOURCE_DIR}/fxplugin/CMakeLists.txt")
    find_program(GORVANTH_XVFB Xvfb)
    gorvanth_add_test(editor_rack_window_tests
        SOURCES
            tests/rack/RackWindowTests.cpp
            tests/ScreenGrab.cpp
            "${CMAKE_SOURCE_DIR}/plugin/tests/processor/ProcessorTestSupport.cpp"
            "${CMAKE_SOURCE_DIR}/framework/gui/tests/XDisplay.cpp"
        DEPS gorvanth_editor gorvanth_plugin_processor gorvanth_instrument_testsupport
        TIMEOUT 600)
    find_package(X11 REQUIRED)
    target_link_libraries(editor_rack_window_tests PRIVATE X11::X11 X11::Xtst)
    add_dependencies(editor_rack_window_tests VorlakFX_VST3)
    target_include_directories(editor_rack_window_tests PRIVATE
        "${CMAKE_SOURCE_DIR}/framework/gui/tests" "${CMAKE_SOURCE_DIR}/plugin/tests/processor"
        "${CMAKE_SOURCE_DIR}/plugin/processor" "${CMAKE_CURRENT_LIST_DIR}/tests" "${CMAKE_CURRENT_LIST_DIR}/tests/rack")
    target_compile_definitions(editor_rack_window_tests PRIVATE
        GORVANTH_XVFB="${GORVANTH_XVFB}"
        GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots"
        GORVANTH_FX_VST3="$<TARGET_FILE:VorlakFX_VST3>")
endif()

# The message-thread cost of opening the rack page and of rebuilding its 60 slots (run by hand).
if(GORVANTH_BUILD_BENCHMARKS AND TARGET gorvanth_plugin_processor)
    gorvanth_add_benchmark(rack_page_bench
        SOURCES tests/rack/RackPageBench.cpp "${CMAKE_SOURCE_DIR}/framework/gui/tests/XDisplay.cpp"
        DEPS gorvanth_editor_rack gorvanth_plugin_processor)
    if(TARGET rack_page_bench)
        find_package(X11 REQUIRED)
        find_program(GORVANTH_XVFB Xvfb)
        target_link_libraries(rack_page_bench PRIVATE X11::X11)
        target_include_directories(rack_page_bench PRIVATE
            "${CMAKE_SOURCE_DIR}/framework/gui/tests" "${CMAKE_CURRENT_LIST_DIR}/tests/rack")
        target_compile_definitions(rack_page_bench PRIVATE GORVANTH_XVFB="${GORVANTH_XVFB}")
    endif()
endif()

# The message-thread cost of a full rack's value refresh per 20 ms tick (run by hand).
if(TARGET benchmark::benchmark AND TARGET gorvanth_plugin_processor)
    gorvanth_add_benchmark(rack_panels_bench
        SOURCES tests/rack/RackPanelsBench.cpp "${CMAKE_SOURCE_DIR}/framework/gui/tests/XDisplay.cpp"
        DEPS gorvanth_editor_rack gorvanth_plugin_processor)
    if(TARGET rack_panels_bench)
        find_package(X11 REQUIRED)
        find_program(GORVANTH_XVFB Xvfb)
        target_link_libraries(rack_panels_bench PRIVATE X11::X11)
        target_include_directories(rack_panels_bench PRIVATE
            "${CMAKE_SOURCE_DIR}/framework/gui/tests" "${CMAKE_CURRENT_LIST_DIR}/tests/rack")
        target_compile_definitions(rack_panels_bench PRIVATE GORVANTH_XVFB="${GORVANTH_XVFB}")
    endif()
endif()
