#include "ModuleResources.h"

#include <gtest/gtest.h>

#include <vector>

namespace moduletest
{
namespace
{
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

std::wstring widePath (const std::string& path)
{
    std::wstring result;
    for (const auto c : path)
        result += c == '/' ? L'\\' : static_cast<wchar_t> (static_cast<unsigned char> (c));
    return result;
}

void expectVersionResource (const std::string& modulePath, const std::string& internalName)
{
    const auto path = widePath (modulePath);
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
    ASSERT_TRUE (
        VerQueryValueW (info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translations), &length));
    ASSERT_GE (length, sizeof (Translation));
    EXPECT_EQ (translations[0].language, 0x0409);
    EXPECT_EQ (translations[0].codePage, 1252);

    EXPECT_EQ (versionString (info, L"CompanyName"), "Zovediro");
    EXPECT_EQ (versionString (info, L"FileDescription"), "Zozaruvi");
    EXPECT_EQ (versionString (info, L"FileVersion"), "1.2.0");
    EXPECT_EQ (versionString (info, L"ProductName"), "Zozaruvi");
    EXPECT_EQ (versionString (info, L"ProductVersion"), "1.2.0");
    EXPECT_EQ (versionString (info, L"InternalName"), internalName);

    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE (VerQueryValueW (info.data(), L"\\", reinterpret_cast<void**> (&fixed), &length));
    EXPECT_EQ (fixed->dwFileVersionMS, (1u << 16) | 2u);
    EXPECT_EQ (fixed->dwFileVersionLS, 0u);
}

void expectDllManifest (HMODULE module)
{
    ASSERT_NE (module, nullptr);
    // Resource ID 2 (ISOLATIONAWARE_MANIFEST_RESOURCE_ID) of type RT_MANIFEST.
    const auto resource = FindResourceW (module, MAKEINTRESOURCEW (2), MAKEINTRESOURCEW (24));
    ASSERT_NE (resource, nullptr) << "no RT_MANIFEST resource 2";
    const auto* data = static_cast<const char*> (LockResource (LoadResource (module, resource)));
    ASSERT_NE (data, nullptr);
    const std::string manifest (data, SizeofResource (module, resource));

    EXPECT_NE (manifest.find ("level=\"asInvoker\""), std::string::npos) << manifest;
    EXPECT_NE (manifest.find ("uiAccess=\"false\""), std::string::npos) << manifest;
    EXPECT_NE (manifest.find ("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos) << manifest;
    EXPECT_NE (manifest.find ("version=\"6.0.0.0\""), std::string::npos) << manifest;
}
} // namespace moduletest
