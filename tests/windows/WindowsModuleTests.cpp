// What a Windows host sees of the module beyond the VST3 interfaces: its entry points, its version
// resource and manifest, read through the Windows API; and its audio, against the Linux build's.

#include "HostFixedCase.h"
#include "LinuxReference.h"
#include "ModuleResources.h"

#include <gtest/gtest.h>

namespace
{
using namespace hosttest;

HMODULE module()
{
    Module::get();
    return GetModuleHandleW (moduletest::widePath (modulePath()).c_str());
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
    moduletest::expectVersionResource (modulePath(), "Zozaruvi.dll");
}

TEST (WindowsModule, CarriesTheManifestWindowsReadsForADll) { moduletest::expectDllManifest (module()); }

TEST (WindowsModule, RendersTheFixedCaseAsTheLinuxBuildDoes)
{
    const auto windows = renderFixedCase();
    ASSERT_FALSE (windows.empty()) << Module::get().error();
    moduletest::expectLinuxRendering ("ZOZARUVI_LINUX_FIXED_CASE", windows);
}
