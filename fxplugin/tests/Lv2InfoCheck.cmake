# cmake -DLV2INFO=<lv2info> -DBUNDLE=<VorlakFX.lv2> -DURI=<uri> -DSCHEMA=<core.lv2/lv2core.ttl>
#       -P Lv2InfoCheck.cmake
# Reads the bundle with lilv's lv2info, as an LV2 host would, with the installed LV2 core bundle
# beside it: it must load without complaint and show an audio effect of the class "Simulator
# Plugin" (two audio inputs, audio outputs, the latency port) that offers no presets; the bundle's
# description declares a class that the installed LV2 core schema defines, and an event input
# that takes MIDI.
cmake_minimum_required(VERSION 3.16)
if(NOT EXISTS "${SCHEMA}")
    message(FATAL_ERROR "the LV2 core schema (core.lv2/lv2core.ttl, Debian package lv2-dev) is not installed")
endif()
get_filename_component(folder "${BUNDLE}" DIRECTORY)
# The core bundle alone beside ours: a folder that holds only a link to it.
get_filename_component(coreBundle "${SCHEMA}" DIRECTORY)
get_filename_component(coreParent "${folder}" DIRECTORY)
set(corePath "${coreParent}/lv2info-core-path")
file(REMOVE_RECURSE "${corePath}")
file(MAKE_DIRECTORY "${corePath}")
file(CREATE_LINK "${coreBundle}" "${corePath}/core.lv2" SYMBOLIC)
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "LV2_PATH=${folder}:${corePath}" "${LV2INFO}" "${URI}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lv2info failed (${rc}):\n${out}\n${err}")
endif()
if(NOT err STREQUAL "")
    message(FATAL_ERROR "lv2info reported problems:\n${err}")
endif()
foreach(expected
        "Name:[ \t]+VorlakFX\n"
        "Class:[ \t]+Simulator Plugin\n"
        "Has latency:[ \t]+yes"
        "Symbol:[ \t]+audio_in_1\n"
        "Symbol:[ \t]+audio_in_2\n"
        "Symbol:[ \t]+audio_out_1\n"
        "Symbol:[ \t]+audio_out_2\n")
    if(NOT out MATCHES "${expected}")
        message(FATAL_ERROR "lv2info output lacks ${expected}:\n${out}")
    endif()
endforeach()

# A host's preset list holds only presets a user can pick: the bundle offers none.
# lv2info prints "Presets:" and then one label a line up to the empty line before the ports.
if(out MATCHES "Presets:[ \t]*\n[ \t]+[^ \t\n]")
    message(FATAL_ERROR "lv2info lists presets of ${URI}:\n${out}")
endif()
file(READ "${BUNDLE}/manifest.ttl" manifest)
if(manifest MATCHES "pset:Preset")
    message(FATAL_ERROR "${BUNDLE}/manifest.ttl declares presets:\n${manifest}")
endif()

# Every class the description names must be one the installed LV2 core schema defines.
file(READ "${BUNDLE}/dsp.ttl" ttl)
if(NOT ttl MATCHES "\n\ta ([^;\n]*lv2:Plugin) ;\n")
    message(FATAL_ERROR "${BUNDLE}/dsp.ttl has no plug-in class line")
endif()
string(REPLACE " , " ";" classes "${CMAKE_MATCH_1}")
if(NOT "lv2:SimulatorPlugin" IN_LIST classes)
    message(FATAL_ERROR "${BUNDLE}/dsp.ttl does not declare an lv2:SimulatorPlugin: ${classes}")
endif()
file(READ "${SCHEMA}" schema)
foreach(class IN LISTS classes)
    if(NOT class MATCHES "^lv2:([A-Za-z]+)$")
        message(FATAL_ERROR "${BUNDLE}/dsp.ttl names a class outside LV2 core: ${class}")
    endif()
    if(NOT schema MATCHES "\nlv2:${CMAKE_MATCH_1}\n\ta rdfs:Class")
        message(FATAL_ERROR "${BUNDLE}/dsp.ttl names ${class}, which the LV2 core schema ${SCHEMA} does not define")
    endif()
endforeach()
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
message(STATUS "lv2info: ${URI} is a simulator plug-in with audio in and out, MIDI input and no presets")
