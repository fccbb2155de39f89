# cmake -DTTL=<bundle>/dsp.ttl -P Lv2MarkEffect.cmake: declares the plug-in's class as
# "lv2:SimulatorPlugin" (LV2 core's class for emulated musical equipment: an amplifier and
# effects rack) besides JUCE's "lv2:Plugin" (see GorvanthLv2.cmake). Running it twice changes
# nothing more.
if(NOT EXISTS "${TTL}")
    message(FATAL_ERROR "no LV2 description at ${TTL}")
endif()
file(READ "${TTL}" text)
string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:SimulatorPlugin , lv2:Plugin ;\n" marked "${text}")
if(NOT marked STREQUAL text)
    file(WRITE "${TTL}" "${marked}")
elseif(NOT text MATCHES "lv2:SimulatorPlugin")
    message(FATAL_ERROR "no plug-in class line in ${TTL}")
endif()
