#pragma once

// What Windows reads of a module's resources, checked alike for each plug-in format's DLL: the
// version resource in US English and Windows Latin-1, and the manifest Windows reads for a DLL.

#include <string>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace moduletest
{
// A Windows path from the one CMake gives (a Z: path with forward slashes).
std::wstring widePath (const std::string& path);

// The identity's version strings, with internalName (the module's file name as the build names it).
void expectVersionResource (const std::string& modulePath, const std::string& internalName);

void expectDllManifest (HMODULE module);
} // namespace moduletest
