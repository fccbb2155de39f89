# The instrument's parameter tables and their texts, real values and change functions; the note
# values of synced rates; the deferred writes of the one-value settings files; the plug-in's share
# of the sample patch. GUI-free.
gorvanth_add_library(gorvanth_plugin_params
    SOURCES
        params/InstrumentParams.cpp
        params/InstrumentValueTexts.cpp
        params/NoteValues.cpp
        params/ParamDecl.cpp
        params/SettingWrites.cpp
        params/SettingsFileWriter.cpp
    DEPS gorvanth_pluginbase gorvanth_appdata gorvanth_sampler_library)
target_include_directories(gorvanth_plugin_params PUBLIC "${CMAKE_CURRENT_LIST_DIR}/params")

gorvanth_add_test(plugin_params_tests
    SOURCES
        tests/InstrumentTestPlugin.cpp
        tests/ParamTableTests.cpp
        tests/ValueTextTests.cpp
        tests/SettingWritesTests.cpp
        tests/SharedPatchTests.cpp
    DEPS gorvanth_plugin_params)
if(TARGET plugin_params_tests)
    # Only the engine's parameter constants, to check them against the table.
    target_include_directories(plugin_params_tests PRIVATE "${PROJECT_SOURCE_DIR}/performance/engine")
    target_compile_definitions(plugin_params_tests PRIVATE
        GORVANTH_PARAMS_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/tests/golden/instrument_params.txt")
endif()
