# The shared widgets of the editor's pages: parameter boxes, image buttons, the flash mix-in, level
# meters and lights. They reach the plug-in only through named methods (the parameter record type
# comes from the plug-in base's headers).
gorvanth_add_library(gorvanth_editor_widgets
    SOURCES
        widgets/EditorButtons.cpp
        widgets/LevelMeters.cpp
        widgets/ParameterBoxes.cpp
    DEPS gorvanth_editor_resources gorvanth_gui gorvanth_pluginbase)
target_include_directories(gorvanth_editor_widgets PUBLIC "${CMAKE_CURRENT_LIST_DIR}/widgets")

gorvanth_add_test(editor_widgets_tests
    SOURCES tests/WidgetTests.cpp tests/ParameterBoxTests.cpp
    DEPS gorvanth_editor_widgets gorvanth_editor_lookandfeel)
if(TARGET editor_widgets_tests)
    target_include_directories(editor_widgets_tests PRIVATE "${CMAKE_SOURCE_DIR}/framework/gui/tests")
    target_compile_definitions(editor_widgets_tests PRIVATE
        GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
endif()
