# The playing page: the editor's main page with its controls bound to the instrument's parameters,
# its 20 ms refresh, the preset files, the intro and the pages laid over it. It reaches the
# plug-in only through named methods (and the keyboard state's words, a header of atomics).
gorvanth_add_library(gorvanth_editor_playing
    SOURCES
        playing/PlayingOverlays.cpp
        playing/PlayingPage.cpp
        playing/PlayingPageBase.cpp
    DEPS gorvanth_editor_widgets gorvanth_editor_rack gorvanth_editor_presets gorvanth_editor_loopbrowser
         gorvanth_layout_captions gorvanth_online)
target_include_directories(gorvanth_editor_playing PUBLIC "${CMAKE_CURRENT_LIST_DIR}/playing")
# The editor's seam (PlayingPageSeam.h, the page's base; header only): the editor library
# builds the page through it and links this one.
target_include_directories(gorvanth_editor_playing PUBLIC "${CMAKE_CURRENT_LIST_DIR}/shell")
# DisplayState.h only (VorlakKeyboardState); nothing of the processor is linked.
target_include_directories(gorvanth_editor_playing PRIVATE "${CMAKE_SOURCE_DIR}/plugin/processor")

# The page over the real plug-in, with the demo library the instrument's tests share per build tree.
set(GORVANTH_PLAYING_TEST_SUPPORT
    "${CMAKE_SOURCE_DIR}/plugin/tests/processor/ProcessorTestSupport.cpp")
set(GORVANTH_PLAYING_TEST_DEFINES
    GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
set(GORVANTH_PLAYING_TEST_INCLUDES
    "${CMAKE_SOURCE_DIR}/framework/gui/tests" "${CMAKE_SOURCE_DIR}/plugin/tests/processor"
    "${CMAKE_CURRENT_LIST_DIR}/tests/playing")

gorvanth_add_test(editor_playing_tests
    SOURCES
        tests/playing/PlayingPageTests.cpp
        ${GORVANTH_PLAYING_TEST_SUPPORT}
    DEPS gorvanth_editor_playing gorvanth_instrument_testsupport)
if(TARGET editor_playing_tests)
    target_include_directories(editor_playing_tests PRIVATE ${GORVANTH_PLAYING_TEST_INCLUDES})
    target_compile_definitions(editor_playing_tests PRIVATE ${GORVANTH_PLAYING_TEST_DEFINES})
endif()

# In a window on a private Xvfb, with the demo library: notes, technique keys, MIDI learn,
# presets, and screenshots of the page under build/gui-snapshots.
if(GORVANTH_BUILD_TESTS)
    find_program(GORVANTH_XVFB Xvfb)
    gorvanth_add_test(editor_playing_window_tests
        SOURCES
            tests/playing/PlayingPageWindowTests.cpp
            "${CMAKE_SOURCE_DIR}/framework/gui/tests/XDisplay.cpp"
            ${GORVANTH_PLAYING_TEST_SUPPORT}
        DEPS gorvanth_editor_playing gorvanth_instrument_testsupport gorvanth_editor_lookandfeel)
    find_package(X11 REQUIRED)
    target_link_libraries(editor_playing_window_tests PRIVATE X11::X11)
    target_include_directories(editor_playing_window_tests PRIVATE ${GORVANTH_PLAYING_TEST_INCLUDES})
    target_compile_definitions(editor_playing_window_tests PRIVATE ${GORVANTH_PLAYING_TEST_DEFINES}
        GORVANTH_XVFB="${GORVANTH_XVFB}")
endif()

# The refresh tick's message-thread cost with every control shown (run by hand).
if(TARGET benchmark::benchmark)
    gorvanth_add_benchmark(playing_page_bench
        SOURCES tests/playing/PlayingPageBench.cpp "${CMAKE_SOURCE_DIR}/framework/gui/tests/XDisplay.cpp"
        DEPS gorvanth_editor_playing gorvanth_plugin_processor)
    if(TARGET playing_page_bench)
        find_package(X11 REQUIRED)
        find_program(GORVANTH_XVFB Xvfb)
        target_link_libraries(playing_page_bench PRIVATE X11::X11)
        target_include_directories(playing_page_bench PRIVATE ${GORVANTH_PLAYING_TEST_INCLUDES})
        target_compile_definitions(playing_page_bench PRIVATE GORVANTH_XVFB="${GORVANTH_XVFB}")
    endif()
endif()
