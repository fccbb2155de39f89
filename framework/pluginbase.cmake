# The plug-in base class: parameters and host adapters, block event queue, MIDI controller map
# and learn, state and named methods, and the editor base. It needs juce_audio_processors (the
# engine libraries do not), so it is a library of its own.
gorvanth_add_library(gorvanth_pluginbase
    SOURCES
        plugin/APlugEventQueue.cpp
        plugin/AudioPlugin.cpp
        plugin/AudioPluginControllers.cpp
        plugin/AudioPluginEditor.cpp
        plugin/AudioPluginProcessing.cpp
        plugin/AudioPluginState.cpp
        plugin/BlockLock.cpp
        plugin/ParamRecord.cpp
    DEPS gorvanth_framework)
target_include_directories(gorvanth_pluginbase PUBLIC "${CMAKE_CURRENT_LIST_DIR}/plugin")

if(GORVANTH_BUILD_TESTS)
    # A small instrument built on the base, as VST3 and LV2, loaded by the tests through JUCE's hosting.
    include("${CMAKE_CURRENT_LIST_DIR}/tests/pluginbase_testplugin/testplugin.cmake")

    gorvanth_add_test(pluginbase_tests
        SOURCES
            tests/pluginbase/ParamTests.cpp
            tests/pluginbase/EventQueueTests.cpp
            tests/pluginbase/ControllerMapTests.cpp
            tests/pluginbase/StateTests.cpp
            tests/pluginbase/EditorTests.cpp
            tests/pluginbase/HostingTests.cpp
            tests/pluginbase_testplugin/TestPlugin.cpp
        DEPS gorvanth_pluginbase)
    target_include_directories(pluginbase_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/tests/pluginbase_testplugin")
    add_dependencies(pluginbase_tests GorvanthPluginBaseTest_VST3 GorvanthPluginBaseTest_LV2)
    target_compile_definitions(pluginbase_tests PRIVATE
        GORVANTH_TESTPLUGIN_VST3="$<TARGET_FILE:GorvanthPluginBaseTest_VST3>"
        GORVANTH_TESTPLUGIN_LV2_DIR="$<TARGET_FILE_DIR:GorvanthPluginBaseTest_LV2>")
endif()

gorvanth_add_benchmark(pluginbase_bench
    SOURCES
        tests/pluginbase/PluginBaseBench.cpp
        tests/pluginbase_testplugin/TestPlugin.cpp
    DEPS gorvanth_pluginbase)
if(TARGET pluginbase_bench)
    target_include_directories(pluginbase_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}/tests/pluginbase_testplugin")
endif()
