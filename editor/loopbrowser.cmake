# The loops window: the group and loop lists over the loop library, file drop, preview controls
# and the drag-out of a loop as a standard MIDI file.
gorvanth_add_library(gorvanth_editor_loopbrowser
    SOURCES
        loopbrowser/LoopBrowserWidgets.cpp
        loopbrowser/LoopLists.cpp
        loopbrowser/LoopsWindow.cpp
    DEPS gorvanth_loops gorvanth_gui gorvanth_pluginbase gorvanth_editor_widgets)
target_include_directories(gorvanth_editor_loopbrowser PUBLIC "${CMAKE_CURRENT_LIST_DIR}/loopbrowser")

gorvanth_add_test(editor_loopbrowser_tests
    SOURCES
        loopbrowser/tests/LoopsWindowTests.cpp
        loops/tests/LoopTestSupport.cpp
        "${CMAKE_SOURCE_DIR}/plugin/tests/processor/ProcessorTestSupport.cpp"
    DEPS gorvanth_editor_loopbrowser gorvanth_instrument_testsupport)
if(TARGET editor_loopbrowser_tests)
    target_include_directories(editor_loopbrowser_tests PRIVATE "${CMAKE_SOURCE_DIR}/plugin/tests/processor" "${CMAKE_SOURCE_DIR}/framework/tests" "${CMAKE_CURRENT_LIST_DIR}/loops/tests")
endif()

# Files dropped onto the window through the window system (XDND) on a private Xvfb.
if(GORVANTH_BUILD_TESTS)
    find_program(GORVANTH_XVFB Xvfb)
    gorvanth_add_test(editor_loopbrowser_window_tests
        SOURCES
            loopbrowser/tests/LoopsWindowDropTests.cpp
            loops/tests/LoopTestSupport.cpp
            "${CMAKE_SOURCE_DIR}/framework/gui/tests/XDisplay.cpp"
            "${CMAKE_SOURCE_DIR}/plugin/tests/processor/ProcessorTestSupport.cpp"
        DEPS gorvanth_editor_loopbrowser gorvanth_instrument_testsupport)
    find_package(X11 REQUIRED)
    target_link_libraries(editor_loopbrowser_window_tests PRIVATE X11::X11)
    target_include_directories(editor_loopbrowser_window_tests PRIVATE "${CMAKE_SOURCE_DIR}/plugin/tests/processor"
        "${CMAKE_SOURCE_DIR}/framework/tests" "${CMAKE_SOURCE_DIR}/framework/gui/tests" "${CMAKE_CURRENT_LIST_DIR}/loops/tests")
    target_compile_definitions(editor_loopbrowser_window_tests PRIVATE GORVANTH_XVFB="${GORVANTH_XVFB}"
        GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
endif()
