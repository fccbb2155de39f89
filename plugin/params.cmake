# The declaration rows and the effect parameter table (every effect parameter of the rack, by
# type, in declaration order): GUI-free, no sample loading; the rack's test host declares from it
# too.
gorvanth_add_library(gorvanth_param_table
    SOURCES
        params/ParamDecl.cpp
        params/EffectParamTable.cpp
    DEPS gorvanth_pluginbase gorvanth_rack_framework)
target_include_directories(gorvanth_param_table PUBLIC "${CMAKE_CURRENT_LIST_DIR}/params")

# The plug-ins' effect rack: the 102 effect instances, their declarations and their registration
# with the chain. Both plug-ins link it.
gorvanth_add_library(gorvanth_effect_params
    SOURCES params/EffectParams.cpp
    DEPS gorvanth_param_table gorvanth_rack_effects gorvanth_rack_pedals gorvanth_rack_modpedals
         gorvanth_rack_amp gorvanth_rack_cabinets)

# The instrument's parameter tables and their texts, real values and change functions; the note
# values of synced rates; the deferred writes of the one-value settings files; the plug-in's share
# of the sample patch. GUI-free.
gorvanth_add_library(gorvanth_plugin_params
    SOURCES
        params/InstrumentParams.cpp
        params/InstrumentValueTexts.cpp
        params/NoteValues.cpp
        params/SettingWrites.cpp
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
    DEPS gorvanth_plugin_params gorvanth_effect_params)
if(TARGET plugin_params_tests)
    # Only the engine's parameter constants, to check them against the table.
    target_include_directories(plugin_params_tests PRIVATE "${PROJECT_SOURCE_DIR}/performance/engine")
    target_compile_definitions(plugin_params_tests PRIVATE
        GORVANTH_PARAMS_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/tests/golden/instrument_params.txt"
        GORVANTH_ALL_PARAMS_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/tests/golden/all_params.txt")
endif()
