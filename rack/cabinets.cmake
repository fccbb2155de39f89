# The Cabinets effect and its impulse-response library (built-in responses generated on first use,
# the user's ".wav" files from "user_cab_dsp"). Its rate converter lives in gorvanth_rack_dsp
# (dsp/LagrangeRateConverter.h), shared with the AMP's response data.

gorvanth_add_library(gorvanth_rack_cabinets
    SOURCES
        cabinets/CabinetBuiltinIRs.cpp
        cabinets/CabinetIRLibrary.cpp
        cabinets/Cabinets.cpp
    DEPS gorvanth_rack_framework gorvanth_vesk gorvanth_appdata)
target_include_directories(gorvanth_rack_cabinets PUBLIC "${CMAKE_CURRENT_LIST_DIR}/cabinets")

gorvanth_add_test(rack_cabinets_tests
    SOURCES
        cabinets/tests/CabinetLibraryTests.cpp
        cabinets/tests/CabinetsEffectTests.cpp
    DEPS gorvanth_rack_cabinets gorvanth_rack_testhost)

gorvanth_add_benchmark(cabinets_bench
    SOURCES cabinets/bench/CabinetsBench.cpp
    DEPS gorvanth_rack_cabinets gorvanth_rack_testhost)
