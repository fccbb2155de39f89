# The shared widgets of the editor's pages: parameter boxes, image buttons, the flash mix-in, level
# meters and lights, the value read-out, check box, text field and the OK window, the knobs and
# wheels, the on-screen keyboard and the guitar neck. They reach the plug-in only through named
# methods (the parameter record type comes from the plug-in base's headers), except the keyboard,
# which shares the plug-in's keyboard state words (a header of atomics only).
gorvanth_add_library(gorvanth_editor_widgets
    SOURCES
        widgets/EditorButtons.cpp
        widgets/FormWidgets.cpp
        widgets/LevelMeters.cpp
        widgets/ParameterBoxes.cpp
        widgets/SmallDisplay.cpp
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
    DEPS gorvanth_editor_widgets gorvanth_editor_lookandfeel)
if(TARGET editor_widgets_tests)
    target_include_directories(editor_widgets_tests PRIVATE
        "${CMAKE_SOURCE_DIR}/framework/gui/tests" "${CMAKE_SOURCE_DIR}/plugin/processor")
    target_compile_definitions(editor_widgets_tests PRIVATE
        GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
endif()

