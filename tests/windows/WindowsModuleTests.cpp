// What a Windows host sees of the module beyond the VST3 interfaces: its entry points, its version
// resource and manifest, read through the Windows API; and its audio, against the Linux build's.

#include "HostFixedCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace
{
using namespace hosttest;

std::wstring widePath (const std::string& path)
{
    std::wstring result;
    for (const auto c : path)
        result += c == '/' ? L'\\' : static_cast<wchar_t> (static_cast<unsigned char> (c));
    return result;
}

HMODULE module()
{
    Module::get();
    return GetModuleHandleW (widePath (modulePath()).c_str());
}

std::string versionString (const std::vector<char>& info, const wchar_t* name)
{
    const auto key = std::wstring (L"\\StringFileInfo\\040904E4\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (! VerQueryValueW (info.data(), key.c_str(), reinterpret_cast<void**> (&value), &length) || value == nullptr)
        return "(missing)";
    std::string result;
    for (UINT i = 0; i < length && value[i] != 0; ++i)
        result += static_cast<char> (value[i]);
    return result;
}
} // namespace

TEST (WindowsModule, ExportsTheEntryPointsAWindowsHostCalls)
{
    ASSERT_EQ (Module::get().error(), "");
    const auto handle = module();
    ASSERT_NE (handle, nullptr);
    for (const auto* symbol : { "GetPluginFactory", "InitDll", "ExitDll" })
        EXPECT_NE (reinterpret_cast<void*> (GetProcAddress (handle, symbol)), nullptr) << symbol;
}

TEST (WindowsModule, CarriesTheVersionResourceInUsEnglishAndWindowsLatin1)
{
    const auto path = widePath (modulePath());
    DWORD ignored = 0;
    const auto size = GetFileVersionInfoSizeW (path.c_str(), &ignored);
    ASSERT_GT (size, 0u) << "no version resource";
    std::vector<char> info (size);
    ASSERT_TRUE (GetFileVersionInfoW (path.c_str(), 0, size, info.data()));

    struct Translation
    {
        WORD language, codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    ASSERT_TRUE (VerQueryValueW (info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translations), &length));
    ASSERT_GE (length, sizeof (Translation));
    EXPECT_EQ (translations[0].language, 0x0409);
    EXPECT_EQ (translations[0].codePage, 1252);

    EXPECT_EQ (versionString (info, L"CompanyName"), "Zovediro");
    EXPECT_EQ (versionString (info, L"FileDescription"), "Zozaruvi");
    EXPECT_EQ (versionString (info, L"FileVersion"), "1.2.0");
    EXPECT_EQ (versionString (info, L"ProductName"), "Zozaruvi");
    EXPECT_EQ (versionString (info, L"ProductVersion"), "1.2.0");
    EXPECT_EQ (versionString (info, L"InternalName"), "Zozaruvi.dll");

    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE (VerQueryValueW (info.data(), L"\\", reinterpret_cast<void**> (&fixed), &length));
    EXPECT_EQ (fixed->dwFileVersionMS, (1u << 16) | 2u);
    EXPECT_EQ (fixed->dwFileVersionLS, 0u);
}

TEST (WindowsModule, CarriesTheManifestWindowsReadsForADll)
{
    const auto handle = module();
    ASSERT_NE (handle, nullptr);
    // Resource ID 2 (ISOLATIONAWARE_MANIFEST_RESOURCE_ID) of type RT_MANIFEST.
    const auto resource = FindResourceW (handle, MAKEINTRESOURCEW (2), MAKEINTRESOURCEW (24));
    ASSERT_NE (resource, nullptr) << "no RT_MANIFEST resource 2";
    const auto* data = static_cast<const char*> (LockResource (LoadResource (handle, resource)));
    ASSERT_NE (data, nullptr);
    const std::string manifest (data, SizeofResource (handle, resource));

    EXPECT_NE (manifest.find ("level=\"asInvoker\""), std::string::npos) << manifest;
    EXPECT_NE (manifest.find ("uiAccess=\"false\""), std::string::npos) << manifest;
    EXPECT_NE (manifest.find ("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos) << manifest;
    EXPECT_NE (manifest.find ("version=\"6.0.0.0\""), std::string::npos) << manifest;
}

TEST (WindowsModule, RendersTheFixedCaseAsTheLinuxBuildDoes)
{
    const auto* referencePath = std::getenv ("ZOZARUVI_LINUX_FIXED_CASE");
    ASSERT_NE (referencePath, nullptr) << "ZOZARUVI_LINUX_FIXED_CASE names the Linux build's rendering";

    std::ifstream file (referencePath, std::ios::binary);
    ASSERT_TRUE (file) << referencePath;
    std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::vector<float> reference (bytes.size() / sizeof (float));
    std::memcpy (reference.data(), bytes.data(), reference.size() * sizeof (float));

    const auto windows = renderFixedCase();
    ASSERT_EQ (windows.size(), reference.size()) << Module::get().error();

    // The arithmetic is the same single-precision code with contraction off on both, but the
    // two C runtimes' tanhf (the soft clipper) may differ in the last bit; a millionth is far
    // below anything audible and far above such differences.
    constexpr float tolerance = 1.0e-6f;
    float largest = 0.0f, energy = 0.0f;
    size_t differing = 0, worst = 0;
    for (size_t i = 0; i < windows.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (windows[i])) << "sample " << i;
        const auto difference = std::abs (windows[i] - reference[i]);
        differing += difference > 0.0f ? 1 : 0;
        if (difference > largest)
        {
            largest = difference;
            worst = i;
        }
        energy += std::abs (reference[i]);
    }
    EXPECT_GT (energy, 1000.0f) << "the fixed case should not be silence";
    EXPECT_LE (largest, tolerance) << "at value " << worst << " of " << windows.size() << ", " << differing << " differ";
    std::cout << "[ fixed case ] " << differing << " of " << windows.size() << " values differ, by at most " << largest << "\n";
}
