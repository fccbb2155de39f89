# The resources the program carries inside itself: the manifest (one row per resource), the page
# and panel layouts drawn into the backgrounds, and the embedded resource table. The display font
# (tools/fontgen) and the images (tools/imagegen) are made here at build time; nothing generated is
# checked in.
# The effect panels' control tables (editor/panels/PanelTable.h, one rows file per effect) are
# GUI-free and compiled here, so that the image generator draws the panels from the same rows the
# panels are built from.
gorvanth_add_library(gorvanth_resource_manifest
    SOURCES
        resources/ResourceManifest.cpp
        resources/PageLayouts.cpp
        "${CMAKE_SOURCE_DIR}/editor/panels/PanelTable.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/AmpRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/BassGuyRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/BigBuffRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/BoostRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/Brit800Rows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/CabinetsRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/ChorusRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/CompressorRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/DriveSoundRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/Eq12Rows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/FlangerRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/FullODRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/FuzzFuzzRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/HammerMetalRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/MainTankRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/MetalBallRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/OctaveRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/OverDriveRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/PeqRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/PhaserRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/PingPongRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/PitchPedalRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/ReverbRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/ScreamerRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/StepperRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/SuperDrunkRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/TalkerRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/TapDelayRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/TenderRevRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/TremoloRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/UtilityRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/Voc30Rows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/WahWahRows.cpp"
        "${CMAKE_SOURCE_DIR}/editor/panels/rows/WahXRows.cpp"
    DEPS gorvanth_rack_framework)
target_include_directories(gorvanth_resource_manifest PUBLIC "${CMAKE_CURRENT_LIST_DIR}/resources"
    "${CMAKE_SOURCE_DIR}/editor/panels")

# How the layouts' captions are drawn: baked into backgrounds by the image generator, or live by a
# page whose layout asks for it (sharp at every display scale).
gorvanth_add_library(gorvanth_layout_captions
    SOURCES resources/LayoutCaptions.cpp
    DEPS gorvanth_resource_manifest)

# Debian's python3 carries python3-fonttools; a python3 earlier on the PATH may not.
find_program(GORVANTH_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT GORVANTH_PYTHON3)
    find_program(GORVANTH_PYTHON3 python3 REQUIRED)
endif()
set(GORVANTH_DEJAVU_SANS "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH
    "DejaVu Sans, from which the display font is made (Debian package fonts-dejavu-core)")
if(NOT EXISTS "${GORVANTH_DEJAVU_SANS}")
    message(FATAL_ERROR "${GORVANTH_DEJAVU_SANS} is missing: install fonts-dejavu-core (tools/setup.sh does)")
endif()

set(gorvanth_resources_dir "${CMAKE_CURRENT_BINARY_DIR}/generated/resources")
set(gorvanth_font "${gorvanth_resources_dir}/gvn.ttf")
set(gorvanth_blob "${gorvanth_resources_dir}/resources.bin")
set(gorvanth_blob_cpp "${gorvanth_resources_dir}/EmbeddedBlob.cpp")
set(gorvanth_param_xml "${CMAKE_CURRENT_LIST_DIR}/resources/data/paramXml.xml")

add_custom_command(
    OUTPUT "${gorvanth_font}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${gorvanth_resources_dir}"
    COMMAND "${GORVANTH_PYTHON3}" "${PROJECT_SOURCE_DIR}/tools/fontgen/make_gvn_font.py"
            "${GORVANTH_DEJAVU_SANS}" "${gorvanth_font}"
    DEPENDS "${PROJECT_SOURCE_DIR}/tools/fontgen/make_gvn_font.py" "${GORVANTH_DEJAVU_SANS}"
    COMMENT "Making the display font from DejaVu Sans"
    VERBATIM)

add_custom_command(
    OUTPUT "${gorvanth_blob}" "${gorvanth_blob_cpp}"
    COMMAND imagegen --font "${gorvanth_font}" --blob "${gorvanth_blob}" --cpp "${gorvanth_blob_cpp}"
            --file "/paramXml.xml=${gorvanth_param_xml}"
    DEPENDS imagegen "${gorvanth_font}" "${gorvanth_param_xml}"
    COMMENT "Drawing the editor's images"
    VERBATIM)

gorvanth_add_library(gorvanth_resources
    SOURCES
        resources/EmbeddedResources.cpp
        "${gorvanth_blob_cpp}"
    DEPS gorvanth_resource_manifest gorvanth_chords)
set_source_files_properties("${gorvanth_blob_cpp}" PROPERTIES OBJECT_DEPENDS "${gorvanth_blob}")

gorvanth_add_test(plugin_resources_tests
    SOURCES
        tests/resources/EmbeddedResourceTableTests.cpp
        tests/resources/GeneratedImageTests.cpp
        tests/resources/DisplayFontTests.cpp
    DEPS gorvanth_resources gorvanth_imagepainter)
if(TARGET plugin_resources_tests)
    target_compile_definitions(plugin_resources_tests PRIVATE
        GORVANTH_RESOURCES_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/resources-review")
endif()
