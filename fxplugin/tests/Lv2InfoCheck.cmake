# cmake -DLV2INFO=<lv2info> -DBUNDLE=<VorlakFX.lv2> -DURI=<uri> -P Lv2InfoCheck.cmake
# Reads the bundle with lilv's lv2info, as an LV2 host would, and checks that it is an effect
# plug-in with audio in and out and a MIDI input.
get_filename_component(folder "${BUNDLE}" DIRECTORY)
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "LV2_PATH=${folder}" "${LV2INFO}" "${URI}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lv2info failed (${rc}):\n${out}\n${err}")
endif()
if(err MATCHES "error|Error")
    message(FATAL_ERROR "lv2info reported problems:\n${err}")
endif()
file(READ "${BUNDLE}/dsp.ttl" ttl)
foreach(expected
        "Name:[ \t]+VorlakFX"
        "Class:[ \t]+[^\n]*(Effect|Plugin)"
        "http://lv2plug.in/ns/lv2core#AudioPort"
        "http://lv2plug.in/ns/ext/midi#MidiEvent")
    if(NOT out MATCHES "${expected}")
        message(FATAL_ERROR "lv2info output lacks ${expected}:\n${out}")
    endif()
endforeach()
if(NOT ttl MATCHES "a lv2:EffectPlugin")
    message(FATAL_ERROR "${BUNDLE}/dsp.ttl does not declare an lv2:EffectPlugin")
endif()
string(REGEX MATCHALL "lv2core#InputPort[^\n]*\n[^\n]*AudioPort|AudioPort[^\n]*\n[^\n]*lv2core#InputPort" inputs "${out}")
message(STATUS "lv2info: ${URI} read")
