#!/usr/bin/env bash
# Packages the Windows build for users: the installer (NSIS, packaging/windows/installer.nsi) and
# a .zip of the same files for those who install by hand. The DLLs inside are stripped; their
# symbols stay in BUILD_DIR/symbols for crash reports. The AAX bundle goes in when one was built.
#     package-windows.sh BUILD_DIR
# Needs the Debian 13 root (for the MinGW tools) and root rights, like the build.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:?usage: package-windows.sh BUILD_DIR}"
# shellcheck source=windows-root.sh
source "$root/scripts/windows-root.sh"

identity() { sed -n "s/^set(ZOZARUVI_$1 \"\\(.*\\)\")\$/\\1/p" "$root/packaging/identity.cmake"; }
product="$(identity PRODUCT_NAME)"
company="$(identity COMPANY_NAME)"
version="$(identity VERSION)"
website="$(identity COMPANY_WEBSITE)"
name="$product-$version-win64"

artefacts="$build_dir/${product}_artefacts/Release"
vst3="$artefacts/VST3/$product.vst3"
aax="$artefacts/AAX/$product.aaxplugin"
work="$build_dir/package"
stage="$work/$name"
symbols="$build_dir/symbols"

# makensis runs on Linux, from Debian's package.
if ! command -v makensis > /dev/null; then
    apt_wait apt-get update -qq
    apt_wait env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nsis > /dev/null
fi

rm -rf "$work"
mkdir -p "$stage" "$symbols"
mkdir -p "$stage/VST3" "$stage/VST3 Presets/$company/$product"
cp -R "$vst3" "$stage/VST3/"
if [ -d "$aax" ]; then
    mkdir -p "$stage/AAX"
    cp -R "$aax" "$stage/AAX/"
fi
cp "$build_dir/presets/VST3/"*.vstpreset "$stage/VST3 Presets/$company/$product/"

# Each module's symbols into a file of its own, linked from the stripped module by name and CRC.
strip_module()
{
    local module="$1" debug="$symbols/$2.debug"
    windows_root_run x86_64-w64-mingw32-objcopy --only-keep-debug "$module" "$debug"
    windows_root_run x86_64-w64-mingw32-strip --strip-all "$module"
    windows_root_run x86_64-w64-mingw32-objcopy --add-gnu-debuglink="$debug" "$module"
}
strip_module "$stage/VST3/$product.vst3/Contents/x86_64-win/$product.vst3" "$product.vst3"
if [ -d "$stage/AAX" ]; then
    strip_module "$stage/AAX/$product.aaxplugin/Contents/x64/$product.aaxplugin" "$product.aaxplugin"
fi

# The licences of what the binaries contain: the font, the framework, the SDKs and the image and
# compression libraries linked into them.
licence()
{
    printf '\n%s\n%s\n\n' "$1" "$(printf '%*s' "${#1}" '' | tr ' ' '=')"
    tr -d '\r' < "$2"
}
deb_copyright="$windows_root_dir/usr/share/doc"
{
    printf '\xef\xbb\xbf'
    echo "$product $version for Windows contains the software and the typeface below, under the licences that follow."
    licence "DM Sans typeface (SIL Open Font License 1.1)" "$root/third_party/dm-sans-0.4.2/OFL.txt"
    licence "JUCE 8.0.6 (GNU AGPLv3 or the JUCE licence)" "$root/third_party/juce-8.0.6/LICENSE.md"
    licence "Steinberg VST3 SDK, as shipped with JUCE (GNU GPLv3 or the Steinberg VST3 licence)" \
        "$root/third_party/juce-8.0.6/modules/juce_audio_processors/format_types/VST3_SDK/LICENSE.txt"
    if [ -d "$stage/AAX" ]; then
        licence "Avid AAX SDK" "$root/third_party/aax-sdk-2.8/LICENSE.txt"
    fi
    licence "libpng (Debian 13's package and its copyright file)" "$deb_copyright/libpng16-16t64/copyright"
    licence "libjpeg-turbo (Debian 13's package and its copyright file)" "$deb_copyright/libjpeg62-turbo/copyright"
    licence "zlib (Debian 13's package and its copyright file)" "$deb_copyright/libz-mingw-w64-dev/copyright"
} > "$stage/LICENCES.txt"

# NSIS macros of the files of each component: File commands, and Delete and RMDir commands for
# the uninstaller, deepest folder first, within the folders ours alone.
nsis_component()
{
    local macro="$1" from="$2" to="$3" file dir
    echo "!macro Install$macro"
    while IFS= read -r dir; do
        echo "    SetOutPath \"$to${dir#"$from"}\""
        find "$dir" -maxdepth 1 -type f | LC_ALL=C sort | while IFS= read -r file; do
            echo "    File \"$file\""
        done
    done < <(find "$from" -type d | LC_ALL=C sort)
    echo "!macroend"
    echo "!macro Uninstall$macro"
    find "$from" -type f | LC_ALL=C sort | while IFS= read -r file; do
        echo "    Delete \"$to${file#"$from"}\""
    done
    find "$from" -depth -type d | while IFS= read -r dir; do
        echo "    RMDir \"$to${dir#"$from"}\""
    done
    echo "!macroend"
}
files_nsh="$work/files.nsh"
{
    nsis_component Vst3 "$stage/VST3/$product.vst3" "\$COMMONFILES64\\VST3\\$product.vst3"
    nsis_component Presets "$stage/VST3 Presets/$company" "\$APPDATA\\VST3 Presets\\$company"
    if [ -d "$stage/AAX" ]; then
        nsis_component Aax "$stage/AAX/$product.aaxplugin" "\$COMMONFILES64\\Avid\\Audio\\Plug-Ins\\$product.aaxplugin"
    else
        printf '!macro UninstallAax\n!macroend\n'
    fi
} > "$files_nsh"
# Windows' separators in the installed paths, the build's own in the sources.
sed -i -E '/^    (SetOutPath|Delete|RMDir) /s|/|\\|g' "$files_nsh"

setup="$build_dir/$name-setup.exe"
nsis_defines=(-DPRODUCT="$product" -DCOMPANY="$company" -DVERSION="$version" -DWEBSITE="$website"
    -DOUTFILE="$setup" -DLICENCES="$stage/LICENCES.txt" -DFILES="$files_nsh")
[ -d "$stage/AAX" ] && nsis_defines+=(-DHAVE_AAX)
makensis -V2 -WX "${nsis_defines[@]}" "$root/packaging/windows/installer.nsi"

zip="$build_dir/$name.zip"
rm -f "$zip"
(cd "$work" && cmake -E tar cf "$zip" --format=zip "$name")

echo "Installer: $setup ($(du -k "$setup" | cut -f1) KB)"
echo "Zip: $zip"
echo "Symbols: $symbols"
