#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 bundle, and the AAX bundle when ZOZARUVI_AAX_SDK_PATH names
# Avid's AAX SDK (see docs/windows.md), and packages them as an installer and a zip (see
# scripts/package-windows.sh), with MinGW-w64 from Debian 13, in a Debian 13 root of its own
# under third_party/ (made once with debootstrap from the machine's Debian mirror), from the same
# sources, identity and parameters as the Linux build. Needs root. A second run reuses the root,
# the libraries and the build folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="$root/build/windows/release"

"$root/scripts/install-deps.sh"
# shellcheck source=scripts/windows-build-env.sh
source "$root/scripts/windows-build-env.sh"
windows_aax_setup
windows_build_configure "$build_dir" -DCMAKE_BUILD_TYPE=Release "${windows_aax_option[@]}"
windows_build_targets "$build_dir" Zozaruvi_VST3 ZozaruviVst3Presets "${windows_aax_targets[@]}"
_windows_time "installer and zip" "$root/scripts/package-windows.sh" "$build_dir"

bundle="$build_dir/Zozaruvi_artefacts/Release/VST3/Zozaruvi.vst3"
echo
echo "The VST3 bundle as built: $bundle"
if [ "${#windows_aax_targets[@]}" -gt 0 ]; then
    echo "The AAX bundle as built (in the installer and the zip too): $build_dir/Zozaruvi_artefacts/Release/AAX/Zozaruvi.aaxplugin"
else
    echo "No AAX bundle: set ZOZARUVI_AAX_SDK_PATH to the AAX SDK (see docs/windows.md, AAX) to build one"
fi
