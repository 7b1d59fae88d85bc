# The plug-in formats, all built from the one shared-code target `Zozaruvi` (its sources are listed
# in source/CMakeLists.txt), which the tests, benchmarks and tools link as well.
set(zozaruvi_formats VST3 LV2 Standalone)

# AAX needs Avid's AAX SDK (the folder JUCE 8.0.6 carries upstream, which Debian's JUCE leaves out)
# and exists for Windows and macOS only. With Debian's JUCE and MinGW-w64 the SDK is the one
# scripts/prepare-aax-sdk.sh patched; Visual Studio takes it as it is.
if(ZOZARUVI_AAX_SDK_PATH)
    if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Windows" OR CMAKE_SYSTEM_NAME STREQUAL "Darwin"))
        message(FATAL_ERROR "AAX plug-ins are built for Windows and macOS only")
    endif()
    juce_set_aax_sdk_path("${ZOZARUVI_AAX_SDK_PATH}")
    list(APPEND zozaruvi_formats AAX)
endif()

juce_add_plugin(Zozaruvi
    PRODUCT_NAME "${ZOZARUVI_PRODUCT_NAME}"
    DESCRIPTION "${ZOZARUVI_DESCRIPTION}"
    VERSION "${ZOZARUVI_VERSION}"
    COMPANY_NAME "${ZOZARUVI_COMPANY_NAME}"
    COMPANY_WEBSITE "${ZOZARUVI_COMPANY_WEBSITE}"
    COMPANY_EMAIL "${ZOZARUVI_COMPANY_EMAIL}"
    PLUGIN_MANUFACTURER_CODE "${ZOZARUVI_MANUFACTURER_CODE}"
    PLUGIN_CODE "${ZOZARUVI_PLUGIN_CODE}"
    FORMATS ${zozaruvi_formats}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES ${ZOZARUVI_VST3_CATEGORIES}
    VST3_AUTO_MANIFEST TRUE
    AAX_IDENTIFIER "${ZOZARUVI_AAX_IDENTIFIER}"
    AAX_CATEGORY ${ZOZARUVI_AAX_CATEGORY}
    LV2URI "${ZOZARUVI_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE)

# Debian's JUCE reads the LV2 URI before the generated definition, so give it to the wrapper
# directly, with the description that our patched wrapper writes into the bundle.
if(TARGET Zozaruvi_LV2)
    target_compile_definitions(Zozaruvi_LV2 PRIVATE
        JucePlugin_LV2URI="${ZOZARUVI_LV2_URI}"
        JucePlugin_LV2Comment="${ZOZARUVI_LV2_COMMENT}")
endif()

# The Standalone app's own application class (source/standalone): JUCE's window and plug-in holder
# with the app's source and transport beside them.
if(TARGET Zozaruvi_Standalone)
    target_link_libraries(Zozaruvi_Standalone PRIVATE ZozaruviStandalone)
    target_compile_definitions(Zozaruvi_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
endif()

# The label font is embedded in every bundle, so its licence travels inside each bundle too.
if(TARGET Zozaruvi_VST3)
    add_custom_command(TARGET Zozaruvi_VST3 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E make_directory "$<TARGET_FILE_DIR:Zozaruvi_VST3>/../Resources"
        COMMAND "${CMAKE_COMMAND}" -E copy "${zozaruvi_font_dir}/OFL.txt"
                "$<TARGET_FILE_DIR:Zozaruvi_VST3>/../Resources/DMSans-OFL.txt"
        VERBATIM)
endif()
if(TARGET Zozaruvi_LV2)
    add_custom_command(TARGET Zozaruvi_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E copy "${zozaruvi_font_dir}/OFL.txt"
                "$<TARGET_FILE_DIR:Zozaruvi_LV2>/DMSans-OFL.txt"
        VERBATIM)
endif()
