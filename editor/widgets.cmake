# The shared widgets of the editor's pages: parameter boxes, image buttons, the flash mix-in, level
# meters and lights, the value read-out, check box, text field and the OK window, the knobs and
# wheels, the on-screen keyboard and the guitar neck. They reach the plug-in only through named
# methods (the parameter record type comes from the plug-in base's headers), except the keyboard,
# which shares the plug-in's keyboard state words (a header of atomics only).
gorvanth_add_library(gorvanth_editor_widgets
    SOURCES
        widgets/EditorButtons.cpp
        widgets/EditorDialogs.cpp
        widgets/FormWidgets.cpp
        widgets/GuitarNeck.cpp
        widgets/Knobs.cpp
        widgets/LevelMeters.cpp
        widgets/ParameterBoxes.cpp
        widgets/SmallDisplay.cpp
        widgets/VorlakKeyboard.cpp
    DEPS gorvanth_editor_resources gorvanth_editor_lookandfeel gorvanth_gui gorvanth_pluginbase)
target_include_directories(gorvanth_editor_widgets PUBLIC "${CMAKE_CURRENT_LIST_DIR}/widgets")
# DisplayState.h only (VorlakKeyboardState); nothing of the processor is linked.
target_include_directories(gorvanth_editor_widgets PRIVATE "${CMAKE_SOURCE_DIR}/plugin/processor")

# Headless: behaviour tables of every widget against a stand-in for the plug-in.
gorvanth_add_test(editor_widgets_tests
    SOURCES
        tests/WidgetTests.cpp
        tests/ParameterBoxTests.cpp
        tests/FormWidgetTests.cpp
        tests/KnobTests.cpp
        tests/KeyboardTests.cpp
        tests/GuitarNeckTests.cpp
    DEPS gorvanth_editor_widgets gorvanth_editor_lookandfeel)
if(TARGET editor_widgets_tests)
    target_include_directories(editor_widgets_tests PRIVATE
        "${CMAKE_SOURCE_DIR}/framework/gui/tests" "${CMAKE_SOURCE_DIR}/plugin/processor")
    target_compile_definitions(editor_widgets_tests PRIVATE
        GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
endif()

# In a window on an X display (a private Xvfb): the widgets driven through JUCE's own mouse
# path, with PNG screenshots under the build tree for review.
if(GORVANTH_BUILD_TESTS)
    find_program(GORVANTH_XVFB Xvfb)
    gorvanth_add_test(editor_widgets_window_tests
        SOURCES
            tests/WidgetWindowTests.cpp
            tests/DialogWindowTests.cpp
            "${CMAKE_SOURCE_DIR}/framework/gui/tests/XDisplay.cpp"
        DEPS gorvanth_editor_widgets gorvanth_editor_lookandfeel gorvanth_sampler_library_gui)
    find_package(X11 REQUIRED)
    target_link_libraries(editor_widgets_window_tests PRIVATE X11::X11)
    target_include_directories(editor_widgets_window_tests PRIVATE
        "${CMAKE_SOURCE_DIR}/framework/gui/tests" "${CMAKE_SOURCE_DIR}/plugin/processor")
    target_compile_definitions(editor_widgets_window_tests PRIVATE
        GORVANTH_XVFB="${GORVANTH_XVFB}"
        GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
endif()
