# gorvanth_lv2_drop_empty_contact(<plugin target>)
#
# JUCE's LV2 manifest step writes the maintainer's "foaf:homepage" and "foaf:mbox" into dsp.ttl
# even when the plug-in names neither, as "<>": a relative address that LV2 hosts resolve to the
# TTL file itself and show as the author's homepage. The project has no public homepage or
# address, so this step, run after JUCE's, takes the two empty lines out of the bundle. Call it
# after juce_add_plugin for every plug-in with the LV2 format.
set(GORVANTH_LV2_DROP_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/Lv2DropEmptyContact.cmake")

function(gorvanth_lv2_drop_empty_contact target)
    if(NOT TARGET ${target}_LV2)
        return()
    endif()
    add_custom_command(TARGET ${target}_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DTTL=$<TARGET_FILE_DIR:${target}_LV2>/dsp.ttl" -P "${GORVANTH_LV2_DROP_SCRIPT}"
        VERBATIM)
endfunction()

# gorvanth_lv2_mark_effect(<plugin target>)
#
# JUCE's LV2 manifest step gives every plug-in that is not a synth the plain class "lv2:Plugin".
# The effect plug-in (an amplifier and effects rack) is also declared an "lv2:SimulatorPlugin",
# LV2 core's class for emulated musical equipment, so hosts list it with the audio effects under
# that class. Call it after gorvanth_lv2_drop_empty_contact.
set(GORVANTH_LV2_MARK_EFFECT_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/Lv2MarkEffect.cmake")

function(gorvanth_lv2_mark_effect target)
    if(NOT TARGET ${target}_LV2)
        return()
    endif()
    add_custom_command(TARGET ${target}_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DTTL=$<TARGET_FILE_DIR:${target}_LV2>/dsp.ttl" -P "${GORVANTH_LV2_MARK_EFFECT_SCRIPT}"
        VERBATIM)
endfunction()
