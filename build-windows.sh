#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 bundle, and the AAX bundle when ZOZARUVI_AAX_SDK_PATH names
# Avid's AAX SDK (see the README), with MinGW-w64 from Debian 13, in a Debian 13 root of its own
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

bundle="$build_dir/Zozaruvi_artefacts/Release/VST3/Zozaruvi.vst3"
echo
echo "Built the Windows x64 VST3 bundle: $bundle"
echo "On Windows, copy it into C:\\Program Files\\Common Files\\VST3"
echo "Factory presets: $build_dir/presets/VST3 (on Windows: Documents\\VST3 Presets\\Zovediro\\Zozaruvi)"
if [ "${#windows_aax_targets[@]}" -gt 0 ]; then
    echo "Built the Windows x64 AAX bundle: $build_dir/Zozaruvi_artefacts/Release/AAX/Zozaruvi.aaxplugin"
    echo "On Windows, copy it into C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins"
else
    echo "No AAX bundle: set ZOZARUVI_AAX_SDK_PATH to the AAX SDK (see the README's AAX section) to build one"
fi
