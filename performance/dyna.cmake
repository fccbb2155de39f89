# The fifteen dynamics tables: tuned constants as constant data (headers only).
add_library(gorvanth_dyna INTERFACE)
target_include_directories(gorvanth_dyna INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
