# Windows settings of the plug-in, for MinGW-w64 (the cross build of build-windows.sh) and for
# Visual Studio with an upstream JUCE checkout.

# Each module's resources, in place of JUCE's generated ones: the version, with the internal module
# name JUCE's leave out, and the manifest, which JUCE gives its modules only through an MSVC linker
# pragma: common controls 6 (the module calls TaskDialogIndirect, which only they have) and no
# elevation, as resource ID 2, the one Windows reads for a DLL.
string(REPLACE "." "," zozaruvi_version_commas "${ZOZARUVI_VERSION}")
file(TO_CMAKE_PATH "${CMAKE_CURRENT_LIST_DIR}/mingw/Zozaruvi.manifest" zozaruvi_manifest)
function(zozaruvi_windows_resources target internal_name)
    if(NOT TARGET ${target})
        return()
    endif()
    set(zozaruvi_internal_name "${internal_name}")
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc")
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mingw/resources.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
    get_target_property(libraries ${target} LINK_LIBRARIES)
    list(REMOVE_ITEM libraries Zozaruvi_rc_lib)
    set_target_properties(${target} PROPERTIES LINK_LIBRARIES "${libraries}")
    if(MSVC)
        target_link_options(${target} PRIVATE /MANIFEST:NO)
    endif()
endfunction()
zozaruvi_windows_resources(Zozaruvi_VST3 "${ZOZARUVI_PRODUCT_NAME}.dll")
zozaruvi_windows_resources(Zozaruvi_AAX "${ZOZARUVI_PRODUCT_NAME}.aaxdll")
if(TARGET Zozaruvi_rc_lib)
    set_target_properties(Zozaruvi_rc_lib PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()

if(NOT MINGW)
    return()
endif()

# Windows 10 APIs, as JUCE 8's Direct2D and DirectWrite code expects (JUCE sets WINVER and
# _WIN32_WINNT itself); Windows Media Format has no MinGW import library. MinGW ignores JUCE's
# #pragma comment(lib), which the libraries below replace.
target_compile_definitions(Zozaruvi PUBLIC
    NTDDI_VERSION=0x0A00000C
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0)
target_compile_options(Zozaruvi PUBLIC -Wno-unknown-pragmas)

# Headers that fill gaps in MinGW-w64's Windows SDK, ahead of the system ones.
target_include_directories(Zozaruvi BEFORE PUBLIC "${CMAKE_CURRENT_LIST_DIR}/mingw/include")

# Everything static, so that the module needs nothing but Windows' own DLLs; MinGW ignores JUCE's
# #pragma comment(lib), so the system libraries are named here.
set(zozaruvi_static_link -static -static-libgcc -static-libstdc++)
target_link_options(Zozaruvi PUBLIC ${zozaruvi_static_link})
target_link_libraries(Zozaruvi PUBLIC
    kernel32 user32 gdi32 comdlg32 advapi32 shell32 shlwapi ole32 oleaut32 uuid rpcrt4 version
    winmm ws2_32 wininet imm32 comctl32 dwmapi dbghelp d2d1 dwrite dxgi d3d11 dcomp dxguid sapi)

option(ZOZARUVI_BUILD_WINDOWS_TESTS "Build the host-level tests for Windows, to run under Wine" OFF)
if(ZOZARUVI_BUILD_WINDOWS_TESTS)
    add_subdirectory(tests/windows)
endif()

# Avid's SDK and JUCE's AAX wrapper are third-party code that otherwise meets only Visual C++ and
# Clang: the SDK's headers and library sources are read as system headers, and the GCC warnings
# the wrapper still gives are left out for its two files (after JUCE's warning flags).
if(TARGET Zozaruvi_AAX)
    target_include_directories(Zozaruvi_AAX SYSTEM PRIVATE
        "${ZOZARUVI_AAX_SDK_PATH}" "${ZOZARUVI_AAX_SDK_PATH}/Interfaces" "${ZOZARUVI_AAX_SDK_PATH}/Interfaces/ACF")
    set_source_files_properties(
        "${ZOZARUVI_JUCE_DIR}/modules/juce_audio_plugin_client/juce_audio_plugin_client_AAX.cpp"
        "${ZOZARUVI_JUCE_DIR}/modules/juce_audio_plugin_client/juce_audio_plugin_client_AAX_utils.cpp"
        PROPERTIES COMPILE_OPTIONS "-Wno-float-equal;-Wno-sign-conversion;-Wno-stringop-truncation")
endif()

# JUCE's VST3 helper writes moduleinfo.json by loading the module; it runs under Wine, as a
# static Unicode console program.
if(TARGET juce_vst3_helper)
    target_link_options(juce_vst3_helper PRIVATE -municode ${zozaruvi_static_link})
endif()
