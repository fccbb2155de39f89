# The shared widgets of the editor's pages: image buttons, the flash mix-in, level meters and lights.
gorvanth_add_library(gorvanth_editor_widgets
    SOURCES
        widgets/EditorButtons.cpp
        widgets/LevelMeters.cpp
    DEPS gorvanth_editor_resources gorvanth_gui)
target_include_directories(gorvanth_editor_widgets PUBLIC "${CMAKE_CURRENT_LIST_DIR}/widgets")

gorvanth_add_test(editor_widgets_tests
    SOURCES tests/WidgetTests.cpp
    DEPS gorvanth_editor_widgets gorvanth_editor_lookandfeel)
if(TARGET editor_widgets_tests)
    target_include_directories(editor_widgets_tests PRIVATE "${CMAKE_SOURCE_DIR}/framework/gui/tests")
    target_compile_definitions(editor_widgets_tests PRIVATE
        GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
endif()
