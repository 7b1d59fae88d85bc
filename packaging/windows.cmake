# Windows settings of the plug-in, for MinGW-w64 (the cross build of build-windows.sh) and for
# Visual Studio with an upstream JUCE checkout.

# The manifest JUCE gives its Windows modules only through an MSVC linker pragma: common controls
# 6 (the module calls TaskDialogIndirect, which only they have) and no elevation. Resource ID 2 is
# the one Windows reads for a DLL.
if(TARGET Zozaruvi_VST3)
    set(zozaruvi_manifest_rc "${CMAKE_CURRENT_BINARY_DIR}/Zozaruvi_manifest.rc")
    file(TO_CMAKE_PATH "${CMAKE_CURRENT_LIST_DIR}/mingw/Zozaruvi.manifest" zozaruvi_manifest)
    file(WRITE "${zozaruvi_manifest_rc}" "2 24 \"${zozaruvi_manifest}\"\n")
    target_sources(Zozaruvi_VST3 PRIVATE "${zozaruvi_manifest_rc}")
    if(MSVC)
        target_link_options(Zozaruvi_VST3 PRIVATE /MANIFEST:NO)
    endif()
endif()

# The version resource, with the internal module name JUCE's own leaves out.
string(REPLACE "." "," zozaruvi_version_commas "${ZOZARUVI_VERSION}")
set(zozaruvi_version_rc "${CMAKE_CURRENT_BINARY_DIR}/Zozaruvi_version.rc")
configure_file("${CMAKE_CURRENT_LIST_DIR}/mingw/version.rc.in" "${zozaruvi_version_rc}" @ONLY)
# Given to JUCE's resource target alone: windres hands definitions to the preprocessor through
# a second shell, which takes one level of quoting away.
if(TARGET Zozaruvi_rc_lib)
    if(MINGW)
        target_compile_definitions(Zozaruvi_rc_lib PRIVATE "JUCE_USER_DEFINED_RC_FILE=\\\"${zozaruvi_version_rc}\\\"")
    else()
        target_compile_definitions(Zozaruvi_rc_lib PRIVATE JUCE_USER_DEFINED_RC_FILE="${zozaruvi_version_rc}")
    endif()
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

# JUCE's VST3 helper writes moduleinfo.json by loading the module; it runs under Wine, as a
# static Unicode console program.
if(TARGET juce_vst3_helper)
    target_link_options(juce_vst3_helper PRIVATE -municode ${zozaruvi_static_link})
endif()
