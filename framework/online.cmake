# The online services: the HTTPS form-post client, the update check, the diagnostics report and
# its scheduling. GUI-free apart from the reminder box; links libcurl (GnuTLS flavour) and
# libsodium (the report's sealed box).
pkg_check_modules(GORVANTH_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(GORVANTH_SODIUM REQUIRED IMPORTED_TARGET libsodium)

gorvanth_add_library(gorvanth_online
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/online/OnlineSettings.cpp
        ${CMAKE_CURRENT_LIST_DIR}/online/ServerConnection.cpp
        ${CMAKE_CURRENT_LIST_DIR}/online/UpdateCheck.cpp
        ${CMAKE_CURRENT_LIST_DIR}/online/DiagnosticsReport.cpp
        ${CMAKE_CURRENT_LIST_DIR}/online/ReportScheduling.cpp
    DEPS gorvanth_usage gorvanth_appdata gorvanth_pluginbase PkgConfig::GORVANTH_CURL PkgConfig::GORVANTH_SODIUM)
target_include_directories(gorvanth_online PUBLIC "${CMAKE_CURRENT_LIST_DIR}/online")

gorvanth_add_test(online_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/online/tests/OnlineTestServer.cpp
        ${CMAKE_CURRENT_LIST_DIR}/online/tests/ServerConnectionTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/online/tests/ConnectionDeletionTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/online/tests/UpdateCheckTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/online/tests/DiagnosticsReportTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/pluginbase_testplugin/TestPlugin.cpp
    DEPS gorvanth_online)
if(TARGET online_tests)
    target_include_directories(online_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/online/tests"
        "${CMAKE_CURRENT_LIST_DIR}/tests/pluginbase_testplugin")
    target_compile_definitions(online_tests PRIVATE
        GORVANTH_ONLINE_TEST_SERVER="${CMAKE_CURRENT_LIST_DIR}/online/tests/https_test_server.py")
endif()
