# JUCE runs its LV2 manifest helper ("juce_lv2_helper") after linking every LV2 plug-in; the helper
# constructs the plug-in once. Declared here before any plug-in, so JUCE uses this one: the same
# dump program, run with the per-user folder moved to a scratch folder (see Lv2HelperMain.cpp).
if(NOT TARGET juce_lv2_helper)
    get_target_property(_gvn_module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    add_executable(juce_lv2_helper
        "${_gvn_module_path}/juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/lv2helper/Lv2HelperMain.cpp")
    add_executable(juce::juce_lv2_helper ALIAS juce_lv2_helper)
    set_source_files_properties("${_gvn_module_path}/juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp"
        PROPERTIES COMPILE_DEFINITIONS "main=juceLv2DumpMain")
    target_compile_features(juce_lv2_helper PRIVATE cxx_std_17)
    set_target_properties(juce_lv2_helper PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
    target_link_libraries(juce_lv2_helper PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
endif()
