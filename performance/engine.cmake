# The performance engine: block driver, note handling, key packages, delayed events and the note
# engine. The string side (hand model, strums, timelines) and chord detection plug in through the
# interfaces in engine/StringPlayer.h and engine/ChordDetection.h.
gorvanth_add_library(gorvanth_performance_engine
    SOURCES
        engine/EngineParameters.cpp
        engine/FunctionKeyStack.cpp
        engine/MultiKeyPackage.cpp
        engine/ParamPackage.cpp
        engine/PolyNoteEngine.cpp
        engine/VorlakScriptEngine.cpp
    DEPS gorvanth_performance gorvanth_pluginbase)

gorvanth_add_test(performance_engine_tests
    SOURCES
        engine/tests/BlockDriverTests.cpp
        engine/tests/EngineTestRig.cpp
        engine/tests/GoldenTraceTests.cpp
        engine/tests/KeyPackageTests.cpp
        engine/tests/ParamPackageTests.cpp
        engine/tests/PluginQueueTests.cpp
        engine/tests/PropertyTests.cpp
    DEPS gorvanth_performance_engine)
