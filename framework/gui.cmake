# The GUI layer of the framework: components linked into the object tree, animation,
# transitions, typefaces from font bytes, drag controls, bitmap widgets, the thumb slider and the
# X event queue drain.
# A library of its own so the engine libraries stay free of juce_gui_*; only editors link it.
set(GORVANTH_GUI_DIR "${CMAKE_CURRENT_LIST_DIR}/gui")
gorvanth_add_library(gorvanth_gui
    SOURCES
        ${GORVANTH_GUI_DIR}/Component.cpp
        ${GORVANTH_GUI_DIR}/Animation.cpp
        ${GORVANTH_GUI_DIR}/Easing.cpp
        ${GORVANTH_GUI_DIR}/GuiClock.cpp
        ${GORVANTH_GUI_DIR}/ComponentAction.cpp
        ${GORVANTH_GUI_DIR}/ScreenPointer.cpp
        ${GORVANTH_GUI_DIR}/GUIMouseDrag.cpp
        ${GORVANTH_GUI_DIR}/BitmapWidgets.cpp
        ${GORVANTH_GUI_DIR}/FreeTypeFaces.cpp
        ${GORVANTH_GUI_DIR}/XEventQueueDrain.cpp
    DEPS gorvanth_framework)
target_include_directories(gorvanth_gui PUBLIC "${GORVANTH_GUI_DIR}")

# Headless: object links, animation, transitions, bindings, widgets, typefaces.
gorvanth_add_test(gui_tests
    SOURCES
        ${GORVANTH_GUI_DIR}/tests/ObjectLinkTests.cpp
        ${GORVANTH_GUI_DIR}/tests/AnimationTests.cpp
        ${GORVANTH_GUI_DIR}/tests/ComponentActionTests.cpp
        ${GORVANTH_GUI_DIR}/tests/DragControlTests.cpp
        ${GORVANTH_GUI_DIR}/tests/BitmapWidgetTests.cpp
        ${GORVANTH_GUI_DIR}/tests/TypefaceTests.cpp
    DEPS gorvanth_gui)
if(TARGET gui_tests)
    target_compile_definitions(gui_tests PRIVATE
        GORVANTH_DEJAVU_FONT="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
endif()

# In a window on an X display: the widgets driven through JUCE's own mouse path, with PNG
# snapshots under the build tree compared with small checked-in goldens. The program starts its
# own Xvfb when no display is set (see tests/XDisplay.h).
if(GORVANTH_BUILD_TESTS)
    find_program(GORVANTH_XVFB Xvfb)
    gorvanth_add_test(gui_window_tests
        SOURCES
            ${GORVANTH_GUI_DIR}/tests/WidgetWindowTests.cpp
            ${GORVANTH_GUI_DIR}/tests/XDisplay.cpp
        DEPS gorvanth_gui)
    find_package(X11 REQUIRED)
    target_link_libraries(gui_window_tests PRIVATE X11::X11)
    target_compile_definitions(gui_window_tests PRIVATE
        GORVANTH_XVFB="${GORVANTH_XVFB}"
        GORVANTH_GUI_GOLDEN_DIR="${GORVANTH_GUI_DIR}/tests/golden"
        GORVANTH_GUI_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots")
endif()
