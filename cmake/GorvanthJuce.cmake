# The JUCE modules are compiled exactly once, into the static library
# gorvanth_juce, which every project library links PUBLIC (and so everything built on one).
# Its include paths and module defines are re-exported as usage requirements,
# so code that includes JUCE headers sees the same configuration the library
# was compiled with.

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
