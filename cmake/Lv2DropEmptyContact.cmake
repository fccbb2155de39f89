# cmake -DTTL=<bundle>/dsp.ttl -P Lv2DropEmptyContact.cmake: removes the maintainer's empty
# "foaf:homepage <>" and "foaf:mbox <>" lines (see GorvanthLv2.cmake).
if(NOT EXISTS "${TTL}")
    message(FATAL_ERROR "no LV2 description at ${TTL}")
endif()
file(READ "${TTL}" text)
string(REGEX REPLACE "[ \t]*foaf:(homepage|mbox) <> ;\n" "" cleaned "${text}")
if(NOT cleaned STREQUAL text)
    file(WRITE "${TTL}" "${cleaned}")
endif()
