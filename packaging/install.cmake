# The install step, for one user and without root:
#     cmake --install <build folder>        (or: ninja -C <build folder> install, which builds first)
# puts the VST3 bundle into ~/.vst3 and the LV2 bundle into ~/.lv2, where Linux hosts look for
# them, the VST3 factory presets into ~/.vst3/presets/Zovediro/Zozaruvi, and the Standalone app
# and zozaruvi-render into ~/.local/bin. `--prefix DIR` sends the two programs to DIR/bin instead;
# the plug-ins and presets always go to the installing user's home.
#
# The folders come from HOME when the install runs, not when the build was configured, so a
# build tree can be installed by whoever runs it.

set(zozaruvi_home_prefix "$ENV{HOME}/.local")
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
    set(CMAKE_INSTALL_PREFIX "${zozaruvi_home_prefix}" CACHE PATH "Programs go to <prefix>/bin" FORCE)
endif()

install(CODE "set(zozaruvi_configured_prefix [[${zozaruvi_home_prefix}]])")
install(CODE "set(zozaruvi_vst3_preset_dir [[${ZOZARUVI_VST3_PRESET_DIR}]])")
install(CODE "set(zozaruvi_company [[${ZOZARUVI_COMPANY_NAME}]])")
install(CODE "set(zozaruvi_product [[${ZOZARUVI_PRODUCT_NAME}]])")
install(CODE [[
    if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
        message(FATAL_ERROR "HOME is not set, so there is no home folder to install into")
    endif()

    set(zozaruvi_bin_dir "${CMAKE_INSTALL_PREFIX}/bin")
    if(CMAKE_INSTALL_PREFIX STREQUAL zozaruvi_configured_prefix)
        set(zozaruvi_bin_dir "$ENV{HOME}/.local/bin")
    endif()

    file(INSTALL "$<GENEX_EVAL:$<TARGET_PROPERTY:Zozaruvi_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
         DESTINATION "$ENV{HOME}/.vst3" USE_SOURCE_PERMISSIONS)
    file(INSTALL "$<GENEX_EVAL:$<TARGET_PROPERTY:Zozaruvi_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
         DESTINATION "$ENV{HOME}/.lv2" USE_SOURCE_PERMISSIONS)
    file(INSTALL "${zozaruvi_vst3_preset_dir}/"
         DESTINATION "$ENV{HOME}/.vst3/presets/${zozaruvi_company}/${zozaruvi_product}"
         FILES_MATCHING PATTERN "*.vstpreset")
    file(INSTALL "$<TARGET_FILE:Zozaruvi_Standalone>" "$<TARGET_FILE:zozaruvi-render>"
         DESTINATION "${zozaruvi_bin_dir}" USE_SOURCE_PERMISSIONS)
]])
