# The factory presets as files for the hosts' preset browsers, written by zozaruvi-presets from the
# table in the source: VST3 preset files in the build folder (installed to where VST3 hosts look),
# and preset entries inside the LV2 bundle, added after the LV2 build has written its manifest.
add_subdirectory(tools/presets)

# The generator opens no display. In the Windows cross build it runs under the cross-compiling
# emulator (Wine).
set(zozaruvi_presets_program ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:zozaruvi-presets>")

set(ZOZARUVI_VST3_PRESET_DIR "${CMAKE_BINARY_DIR}/presets/VST3")
set(ZOZARUVI_PRESET_VALUES "${CMAKE_BINARY_DIR}/presets/values.tsv")
set(zozaruvi_presets_stamp "${CMAKE_BINARY_DIR}/presets/vst3.stamp")
add_custom_command(OUTPUT "${zozaruvi_presets_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${ZOZARUVI_VST3_PRESET_DIR}"
    COMMAND ${zozaruvi_presets_program} --vst3 "${ZOZARUVI_VST3_PRESET_DIR}"
    COMMAND ${zozaruvi_presets_program} --values "${ZOZARUVI_PRESET_VALUES}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${zozaruvi_presets_stamp}"
    DEPENDS zozaruvi-presets
    COMMENT "Writing the VST3 factory presets"
    VERBATIM)
add_custom_target(ZozaruviVst3Presets ALL DEPENDS "${zozaruvi_presets_stamp}")

# After every link of the LV2 module (which rewrites the manifest), and whenever the table changes.
if(TARGET Zozaruvi_LV2)
    add_dependencies(Zozaruvi_LV2 zozaruvi-presets)
    add_custom_command(TARGET Zozaruvi_LV2 POST_BUILD
        COMMAND ${zozaruvi_presets_program} --lv2 "$<TARGET_FILE_DIR:Zozaruvi_LV2>" "${ZOZARUVI_LV2_URI}"
        VERBATIM)
    set(zozaruvi_lv2_presets_stamp "${CMAKE_BINARY_DIR}/presets/lv2.stamp")
    add_custom_command(OUTPUT "${zozaruvi_lv2_presets_stamp}"
        COMMAND ${zozaruvi_presets_program} --lv2 "$<TARGET_FILE_DIR:Zozaruvi_LV2>" "${ZOZARUVI_LV2_URI}"
        COMMAND "${CMAKE_COMMAND}" -E touch "${zozaruvi_lv2_presets_stamp}"
        DEPENDS zozaruvi-presets Zozaruvi_LV2
        COMMENT "Writing the LV2 factory presets"
        VERBATIM)
    add_custom_target(ZozaruviLv2Presets ALL DEPENDS "${zozaruvi_lv2_presets_stamp}")
endif()
