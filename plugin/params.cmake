# Every host parameter as data: the declaration rows, the instrument's tables (0-49, 752-766) with
# their texts, real values and change functions, the note values of synced rates, the deferred
# settings writes, and the effect parameter table (every effect parameter of the rack, by type, in
# declaration order). GUI-free, no sample loading, no effect classes: both plug-ins link it and
# declare the same 1049 parameters; the rack's test host declares its effects from it.
gorvanth_add_library(gorvanth_param_table
    SOURCES
        params/ParamDecl.cpp
        params/EffectParamTable.cpp
        params/InstrumentParams.cpp
        params/InstrumentValueTexts.cpp
        params/NoteValues.cpp
        params/SettingWrites.cpp
    DEPS gorvanth_pluginbase gorvanth_rack_framework)
target_include_directories(gorvanth_param_table PUBLIC "${CMAKE_CURRENT_LIST_DIR}/params")

# The plug-ins' effect rack: the 102 effect instances, their declarations and their registration
# with the chain. Both plug-ins link it.
gorvanth_add_library(gorvanth_effect_params
    SOURCES params/EffectParams.cpp
    DEPS gorvanth_param_table gorvanth_rack_effects gorvanth_rack_pedals gorvanth_rack_modpedals
         gorvanth_rack_amp gorvanth_rack_cabinets)

# What only the instrument plug-in adds: the settings files' writer (per-user folder) and the
# plug-in's share of the sample patch.
gorvanth_add_library(gorvanth_plugin_params
    SOURCES
        params/SettingsFileWriter.cpp
    DEPS gorvanth_param_table gorvanth_pluginbase gorvanth_appdata gorvanth_sampler_library)
target_include_directories(gorvanth_plugin_params PUBLIC "${CMAKE_CURRENT_LIST_DIR}/params")

gorvanth_add_test(plugin_params_tests
    SOURCES
        tests/InstrumentTestPlugin.cpp
        tests/ParamTableTests.cpp
        tests/EffectParamTableTests.cpp
        tests/ValueTextTests.cpp
        tests/SettingWritesTests.cpp
        tests/SharedPatchTests.cpp
    DEPS gorvanth_plugin_params gorvanth_effect_params gorvanth_rack_testhost)
if(TARGET plugin_params_tests)
    # Only the engine's parameter constants, to check them against the table.
    target_include_directories(plugin_params_tests PRIVATE "${PROJECT_SOURCE_DIR}/performance/engine")
    target_compile_definitions(plugin_params_tests PRIVATE
        GORVANTH_PARAMS_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/tests/golden/instrument_params.txt"
        GORVANTH_ALL_PARAMS_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/tests/golden/all_params.txt")
endif()
