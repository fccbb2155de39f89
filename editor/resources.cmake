# The editor's image pool: every image decoded once from the embedded resources.
gorvanth_add_library(gorvanth_editor_resources
    SOURCES resources/ResourcesPool.cpp resources/PromptWords.cpp
    DEPS gorvanth_resources gorvanth_framework)
target_include_directories(gorvanth_editor_resources PUBLIC "${CMAKE_CURRENT_LIST_DIR}/resources")

gorvanth_add_test(editor_resources_tests
    SOURCES tests/ResourcesPoolTests.cpp
    DEPS gorvanth_editor_resources gorvanth_gui)
if(TARGET editor_resources_tests)
    target_include_directories(editor_resources_tests PRIVATE "${CMAKE_SOURCE_DIR}/framework/gui/tests")
endif()
