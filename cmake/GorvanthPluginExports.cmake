# gorvanth_plugin_exports(<plugin target>)
#
# A plug-in binary lives in the host's process: every symbol it exports can bind to the host's
# own copy of a library of the same name (the LV2 hosting compiled into gorvanth_juce brings lilv,
# serd, sord, sratom and zix along). Each format's binary therefore exports its entry points
# only, by a linker version script; everything else, JUCE and the hosting libraries included,
# stays local to the binary. Call it after juce_add_plugin.
#
# For every format binary it also adds the CTest test "<target>_<format>_exports", which lists
# the binary's dynamic symbols (nm -D --defined-only) and fails on any name but the entry points.
set(GORVANTH_EXPORT_MAPS "${CMAKE_CURRENT_LIST_DIR}/exports")
set(GORVANTH_CHECK_EXPORTS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/CheckPluginExports.cmake")
set(GORVANTH_VST3_ENTRY_POINTS "GetPluginFactory;ModuleEntry;ModuleExit")
set(GORVANTH_LV2_ENTRY_POINTS "lv2_descriptor;lv2ui_descriptor")
find_program(GORVANTH_NM NAMES nm)

function(gorvanth_plugin_exports target)
    foreach(format VST3 LV2)
        set(binary ${target}_${format})
        if(NOT TARGET ${binary})
            continue()
        endif()
        string(TOLOWER ${format} map)
        target_link_options(${binary} PRIVATE "LINKER:--version-script=${GORVANTH_EXPORT_MAPS}/${map}.map")
        set_property(TARGET ${binary} APPEND PROPERTY LINK_DEPENDS "${GORVANTH_EXPORT_MAPS}/${map}.map")
        if(GORVANTH_BUILD_TESTS AND GORVANTH_NM)
            add_test(NAME ${binary}_exports
                COMMAND "${CMAKE_COMMAND}" "-DNM=${GORVANTH_NM}" "-DBINARY=$<TARGET_FILE:${binary}>"
                        "-DALLOWED=${GORVANTH_${format}_ENTRY_POINTS}" -P "${GORVANTH_CHECK_EXPORTS_SCRIPT}")
        endif()
    endforeach()
endfunction()
