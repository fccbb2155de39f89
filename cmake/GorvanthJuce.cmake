# The JUCE modules are compiled exactly once, into the static library
# gorvanth_juce, which every project library links PUBLIC (and so everything built on one).
# Its include paths and module defines are re-exported as usage requirements,
# so code that includes JUCE headers sees the same configuration the library
# was compiled with.

# JUCE's core module and its plug-in client module are compiled from patched copies in the build
# tree: the patches in cmake/juce-patches/ (applied in name order with `patch`) make every
# conversion of UTF-8 bytes into a juce::String measure and copy alike (malformed sequences
# become U+FFFD), make the JSON and number readers refuse or bound numbers instead of
# overflowing, and keep the VST3 client's buffers within the block size it was prepared for and
# its block path free of allocations.
# The copies are made anew whenever a patch or the installed JUCE changes; a patch that does not
# apply stops the configuration. Every target of the project finds the patched headers before the
# stock modules folder (the other modules are used as installed).
set(GORVANTH_JUCE_PATCHED_MODULE_NAMES juce_core juce_audio_plugin_client)
find_program(GORVANTH_PATCH_PROGRAM patch REQUIRED)
set(GORVANTH_JUCE_PATCHED_MODULES "${CMAKE_BINARY_DIR}/juce-patched")
file(GLOB GORVANTH_JUCE_PATCHES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/juce-patches/*.patch")
list(SORT GORVANTH_JUCE_PATCHES)
set(_gvn_patch_stamp "JUCE ${JUCE_VERSION} at ${JUCE_MODULES_DIR}\n")
foreach(_gvn_patch IN LISTS GORVANTH_JUCE_PATCHES)
    file(SHA256 "${_gvn_patch}" _gvn_patch_hash)
    get_filename_component(_gvn_patch_name "${_gvn_patch}" NAME)
    string(APPEND _gvn_patch_stamp "${_gvn_patch_name} ${_gvn_patch_hash}\n")
endforeach()
set(_gvn_patch_stamp_file "${GORVANTH_JUCE_PATCHED_MODULES}/patches-applied.txt")
set(_gvn_patch_stamp_old "")
if(EXISTS "${_gvn_patch_stamp_file}")
    file(READ "${_gvn_patch_stamp_file}" _gvn_patch_stamp_old)
endif()
if(NOT _gvn_patch_stamp STREQUAL _gvn_patch_stamp_old)
    file(REMOVE_RECURSE "${GORVANTH_JUCE_PATCHED_MODULES}")
    foreach(_gvn_module IN LISTS GORVANTH_JUCE_PATCHED_MODULE_NAMES)
        file(COPY "${JUCE_MODULES_DIR}/${_gvn_module}" DESTINATION "${GORVANTH_JUCE_PATCHED_MODULES}")
    endforeach()
    # The VST3 client's own copy of the format's shared header, so that its patch reaches the
    # wrapper alone (the host side compiles the installed one).
    file(COPY "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h"
         DESTINATION "${GORVANTH_JUCE_PATCHED_MODULES}/juce_audio_plugin_client/VST3")
    foreach(_gvn_patch IN LISTS GORVANTH_JUCE_PATCHES)
        execute_process(
            COMMAND "${GORVANTH_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                    -d "${GORVANTH_JUCE_PATCHED_MODULES}" -i "${_gvn_patch}"
            RESULT_VARIABLE _gvn_patch_result
            OUTPUT_VARIABLE _gvn_patch_output
            ERROR_VARIABLE _gvn_patch_output)
        if(NOT _gvn_patch_result EQUAL 0)
            file(REMOVE_RECURSE "${GORVANTH_JUCE_PATCHED_MODULES}")
            message(FATAL_ERROR "The JUCE patch ${_gvn_patch} does not apply to the modules of ${JUCE_MODULES_DIR} "
                                "(JUCE ${JUCE_VERSION}):\n${_gvn_patch_output}")
        endif()
    endforeach()
    file(WRITE "${_gvn_patch_stamp_file}" "${_gvn_patch_stamp}")
    message(STATUS "JUCE modules patched: ${GORVANTH_JUCE_PATCHED_MODULES} (${GORVANTH_JUCE_PATCHED_MODULE_NAMES})")
endif()
get_target_property(_gvn_core_sources juce_core INTERFACE_SOURCES)
string(REPLACE "${JUCE_MODULES_DIR}/juce_core/" "${GORVANTH_JUCE_PATCHED_MODULES}/juce_core/"
       _gvn_core_sources "${_gvn_core_sources}")
set_property(TARGET juce_core PROPERTY INTERFACE_SOURCES "${_gvn_core_sources}")
set_property(TARGET juce_core PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${GORVANTH_JUCE_PATCHED_MODULES}")
# The plug-in wrappers (one interface target per format) compile the patched client module.
foreach(_gvn_format IN ITEMS VST3 LV2 Standalone Unity)
    if(TARGET juce_audio_plugin_client_${_gvn_format})
        get_target_property(_gvn_client_sources juce_audio_plugin_client_${_gvn_format} INTERFACE_SOURCES)
        string(REPLACE "${JUCE_MODULES_DIR}/juce_audio_plugin_client/"
               "${GORVANTH_JUCE_PATCHED_MODULES}/juce_audio_plugin_client/" _gvn_client_sources "${_gvn_client_sources}")
        set_property(TARGET juce_audio_plugin_client_${_gvn_format} PROPERTY INTERFACE_SOURCES "${_gvn_client_sources}")
    endif()
endforeach()
include_directories(BEFORE "${GORVANTH_JUCE_PATCHED_MODULES}")

pkg_check_modules(GORVANTH_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(GORVANTH_ALSA REQUIRED IMPORTED_TARGET alsa)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

add_library(gorvanth_juce STATIC)
target_link_libraries(gorvanth_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_audio_utils
    PUBLIC
        juce::juce_recommended_config_flags
        ZLIB::ZLIB PNG::PNG JPEG::JPEG
        PkgConfig::GORVANTH_FREETYPE PkgConfig::GORVANTH_ALSA
        Threads::Threads ${CMAKE_DL_LIBS} rt)

target_compile_definitions(gorvanth_juce
    PUBLIC
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_PLUGINHOST_VST=0
        JUCE_PLUGINHOST_AU=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_FORCE_USE_LEGACY_PARAM_IDS=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_JACK=1
        JUCE_ALSA=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# The standalone application's JACK client is named after the instrument (JUCE's own default
# name is "JUCEJack"); only the device module sees it.
get_target_property(GORVANTH_JUCE_DEVICES_SOURCES juce::juce_audio_devices INTERFACE_SOURCES)
foreach(source IN LISTS GORVANTH_JUCE_DEVICES_SOURCES)
    if(source MATCHES "juce_audio_devices\\.cpp$")
        set_property(SOURCE "${source}" APPEND PROPERTY COMPILE_DEFINITIONS JUCE_JACK_CLIENT_NAME="Gorvanth")
    endif()
endforeach()

# Re-export what the modules' INTERFACE targets give the library itself.
target_include_directories(gorvanth_juce INTERFACE
    $<TARGET_PROPERTY:gorvanth_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(gorvanth_juce INTERFACE
    $<TARGET_PROPERTY:gorvanth_juce,COMPILE_DEFINITIONS>)

set_target_properties(gorvanth_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
# JUCE's own sources are not ours to warn about.
target_compile_options(gorvanth_juce PRIVATE -w)

# The sanitizer replay build shares the ordinary build's JUCE objects through ccache (see
# cmake/Sanitizers.cmake, GORVANTH_SANITIZE_JUCE).
gorvanth_compile_like_the_ordinary_build(gorvanth_juce)
