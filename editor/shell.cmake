# The editor window and its pages: the loading page, the loops, about and MIDI-learn layers, the
# settings window and page, and the seam where the playing page plugs in. The pages reach the
# plug-in only through named methods; nothing of the processor is linked.

# JUCE's OpenGL module, compiled once on its own (gorvanth_juce leaves it out, so nothing else
# links GL). Its only use is the editor's optional OpenGL rendering.
find_package(OpenGL REQUIRED)
add_library(gorvanth_juce_opengl STATIC "${JUCE_MODULES_DIR}/juce_opengl/juce_opengl.cpp")
target_link_libraries(gorvanth_juce_opengl PUBLIC gorvanth_juce OpenGL::GL)
target_compile_definitions(gorvanth_juce_opengl PUBLIC JUCE_MODULE_AVAILABLE_juce_opengl=1)
target_compile_options(gorvanth_juce_opengl PRIVATE -w)
set_target_properties(gorvanth_juce_opengl PROPERTIES
    POSITION_INDEPENDENT_CODE ON VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
gorvanth_compile_like_the_ordinary_build(gorvanth_juce_opengl)

set(GORVANTH_MAKER_WEB_ADDRESS "https://www.quenmark.invalid/gorvanth" CACHE STRING
    "The maker's web address the about page links to (built in; no file changes it)")

gorvanth_add_library(gorvanth_editor
    SOURCES
        shell/LoadingPage.cpp
        shell/OpenGLCheck.cpp
        shell/OverlayPages.cpp
        shell/PlayingPageFactory.cpp
        shell/SettingPages.cpp
        shell/VorlakEditor.cpp
    DEPS gorvanth_editor_widgets gorvanth_editor_lookandfeel gorvanth_editor_resources gorvanth_gui
         gorvanth_pluginbase gorvanth_appdata gorvanth_juce_opengl gorvanth_editor_playing)
target_include_directories(gorvanth_editor PUBLIC "${CMAKE_CURRENT_LIST_DIR}/shell")
# DisplayState.h only (VorlakKeyboardState); nothing of the processor is linked.
target_include_directories(gorvanth_editor PRIVATE "${CMAKE_SOURCE_DIR}/plugin/processor")
target_compile_definitions(gorvanth_editor PRIVATE
    GORVANTH_MAKER_WEB_ADDRESS="${GORVANTH_MAKER_WEB_ADDRESS}")

# Headless: the window and its pages over a stand-in plug-in that answers the named methods.
gorvanth_add_test(editor_shell_tests
    SOURCES
        tests/EditorShellTests.cpp
        tests/EditorPagesTests.cpp
    DEPS gorvanth_editor)
if(TARGET editor_shell_tests)
    target_include_directories(editor_shell_tests PRIVATE
        "${CMAKE_SOURCE_DIR}/framework/gui/tests" "${CMAKE_SOURCE_DIR}/plugin/processor")
    target_compile_definitions(editor_shell_tests PRIVATE
        GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
endif()

# On an X display (a private Xvfb): the real instrument's editor in process and through JUCE's
# VST3 hosting of the built bundle, with screenshots under build/gui-snapshots for review.
if(GORVANTH_BUILD_TESTS AND TARGET gorvanth_plugin_processor)
    find_program(GORVANTH_XVFB Xvfb)
    gorvanth_add_test(editor_shell_window_tests
        SOURCES
            tests/EditorWindowTests.cpp
            tests/ScreenGrab.cpp
            "${CMAKE_SOURCE_DIR}/plugin/tests/processor/ProcessorTestSupport.cpp"
            "${CMAKE_SOURCE_DIR}/framework/gui/tests/XDisplay.cpp"
        DEPS gorvanth_editor gorvanth_instrument_testsupport
        TIMEOUT 600)
    find_package(X11 REQUIRED)
    target_link_libraries(editor_shell_window_tests PRIVATE X11::X11 X11::Xtst)
    add_dependencies(editor_shell_window_tests GorvanthPlugin_VST3)
    target_include_directories(editor_shell_window_tests PRIVATE
        "${CMAKE_SOURCE_DIR}/framework/gui/tests" "${CMAKE_SOURCE_DIR}/plugin/tests/processor"
        "${CMAKE_SOURCE_DIR}/plugin/processor")
    target_compile_definitions(editor_shell_window_tests PRIVATE
        GORVANTH_XVFB="${GORVANTH_XVFB}"
        GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots"
        GORVANTH_PLUGIN_VST3="$<TARGET_FILE:GorvanthPlugin_VST3>")

    # On a display without GLX: "GPUConfig.txt" asks for OpenGL, the editor falls back to software.
    gorvanth_add_test(editor_opengl_fallback_tests
        SOURCES
            tests/EditorOpenGLFallbackTests.cpp
            tests/ScreenGrab.cpp
            "${CMAKE_SOURCE_DIR}/plugin/tests/processor/ProcessorTestSupport.cpp"
            "${CMAKE_SOURCE_DIR}/framework/gui/tests/XDisplay.cpp"
        DEPS gorvanth_editor gorvanth_instrument_testsupport
        TIMEOUT 300)
    target_link_libraries(editor_opengl_fallback_tests PRIVATE X11::X11 X11::Xtst)
    target_include_directories(editor_opengl_fallback_tests PRIVATE
        "${CMAKE_SOURCE_DIR}/framework/gui/tests" "${CMAKE_SOURCE_DIR}/plugin/tests/processor"
        "${CMAKE_SOURCE_DIR}/plugin/processor")
    target_compile_definitions(editor_opengl_fallback_tests PRIVATE
        GORVANTH_XVFB="${GORVANTH_XVFB}"
        GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
endif()

# In the sanitizer build (tools/fuzz-replay.sh, AddressSanitizer with LeakSanitizer): the real
# instrument's editor opened and closed 100 times in a window on a private Xvfb while an audio
# thread plays; LeakSanitizer reports what the openings leave behind, the audio thread's blocks
# must never wait. CTest label "sanitizer".
if(GORVANTH_BUILD_TESTS AND GORVANTH_SANITIZE STREQUAL "address" AND TARGET gorvanth_plugin_processor)
    find_program(GORVANTH_XVFB Xvfb)
    find_package(X11 REQUIRED)
    add_executable(editor_open_close_sanitizer_check
        tests/EditorOpenCloseCheck.cpp
        "${CMAKE_SOURCE_DIR}/framework/gui/tests/XDisplay.cpp")
    target_link_libraries(editor_open_close_sanitizer_check PRIVATE
        gorvanth_testsupport gorvanth_editor gorvanth_plugin_processor gorvanth_makelib GTest::gtest X11::X11)
    target_compile_options(editor_open_close_sanitizer_check PRIVATE ${GORVANTH_WARNINGS})
    target_include_directories(editor_open_close_sanitizer_check PRIVATE "${CMAKE_SOURCE_DIR}/framework/gui/tests")
    target_compile_definitions(editor_open_close_sanitizer_check PRIVATE
        GORVANTH_XVFB="${GORVANTH_XVFB}"
        GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
    add_test(NAME editor_open_close_sanitizer COMMAND editor_open_close_sanitizer_check)
    set_tests_properties(editor_open_close_sanitizer PROPERTIES
        LABELS sanitizer
        TIMEOUT 600)
endif()
