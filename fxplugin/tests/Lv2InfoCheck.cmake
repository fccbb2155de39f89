# cmake -DLV2INFO=<lv2info> -DBUNDLE=<VorlakFX.lv2> -DURI=<uri> -P Lv2InfoCheck.cmake
# Reads the bundle with lilv's lv2info, as an LV2 host would: it must load without complaint and
# show an audio effect (two audio inputs, audio outputs, the latency port); the bundle's
# description declares an lv2:EffectPlugin whose event input takes MIDI.
get_filename_component(folder "${BUNDLE}" DIRECTORY)
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "LV2_PATH=${folder}" "${LV2INFO}" "${URI}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lv2info failed (${rc}):\n${out}\n${err}")
endif()
if(NOT err STREQUAL "")
    message(FATAL_ERROR "lv2info reported problems:\n${err}")
endif()
foreach(expected
        "Name:[ \t]+VorlakFX\n"
        "Has latency:[ \t]+yes"
        "Symbol:[ \t]+audio_in_1\n"
        "Symbol:[ \t]+audio_in_2\n"
        "Symbol:[ \t]+audio_out_1\n"
        "Symbol:[ \t]+audio_out_2\n")
    if(NOT out MATCHES "${expected}")
        message(FATAL_ERROR "lv2info output lacks ${expected}:\n${out}")
    endif()
endforeach()

file(READ "${BUNDLE}/dsp.ttl" ttl)
if(NOT ttl MATCHES "a lv2:EffectPlugin , lv2:Plugin ;")
    message(FATAL_ERROR "${BUNDLE}/dsp.ttl does not declare an lv2:EffectPlugin")
endif()
# The event input: from its port type to its symbol "in", it must list midi:MidiEvent.
string(FIND "${ttl}" "a lv2:InputPort , atom:AtomPort" from)
string(FIND "${ttl}" "lv2:symbol \"in\"" to)
if(from LESS 0 OR to LESS from)
    message(FATAL_ERROR "${BUNDLE}/dsp.ttl has no event input port")
endif()
math(EXPR length "${to} - ${from}")
string(SUBSTRING "${ttl}" ${from} ${length} eventInput)
if(NOT eventInput MATCHES "midi:MidiEvent")
    message(FATAL_ERROR "the event input of ${BUNDLE} does not take MIDI:\n${eventInput}")
endif()
message(STATUS "lv2info: ${URI} is an effect with audio in and out and MIDI input")
