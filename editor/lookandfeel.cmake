# The editor's one look and feel: the display font from the embedded resources for every
# typeface, and the editor's drawing of JUCE's stock widgets.
gorvanth_add_library(gorvanth_editor_lookandfeel
    SOURCES lookandfeel/VorlakLookAndFeel.cpp lookandfeel/SharpPictures.cpp
    DEPS gorvanth_editor_resources gorvanth_gui gorvanth_imagepainter)
target_include_directories(gorvanth_editor_lookandfeel PUBLIC "${CMAKE_CURRENT_LIST_DIR}/lookandfeel")

gorvanth_add_test(editor_lookandfeel_tests
    SOURCES tests/LookAndFeelTests.cpp
    DEPS gorvanth_editor_lookandfeel)
