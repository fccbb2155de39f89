# Per-user one-value settings files ("QXV.qxv", "SamplePath.txt", ...), GUI-free, so that the
# sampler, the rack and the pedals can all link it. The warning box lives in the GUI layer.
gorvanth_add_library(gorvanth_appdata
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/appdata/AppDataFiles.cpp
    DEPS gorvanth_framework)
target_include_directories(gorvanth_appdata PUBLIC "${CMAKE_CURRENT_LIST_DIR}/appdata")

gorvanth_add_test(appdata_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/appdata/tests/AppDataFilesTests.cpp
    DEPS gorvanth_appdata)

# The warning box and the display scale (JUCE GUI); linked only by GUI deliverables.
gorvanth_add_library(gorvanth_appdata_gui
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/appdata/gui/AppDataGui.cpp
    DEPS gorvanth_appdata)
target_include_directories(gorvanth_appdata_gui PUBLIC "${CMAKE_CURRENT_LIST_DIR}/appdata/gui")
