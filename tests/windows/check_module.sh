#!/usr/bin/env bash
# Checks a Windows bundle's layout and its DLL as `objdump -p` reads it: the format's entry points
# exported (for AAX, those alone), a version and a manifest resource, and imports of Windows' own
# DLLs only (everything else, the C++ and thread runtimes included, is linked statically).
#     check_module.sh BUNDLE          a Zozaruvi.vst3 or Zozaruvi.aaxplugin folder
set -euo pipefail

bundle="$1"
case "$bundle" in
    *.vst3)
        dll="$bundle/Contents/x86_64-win/Zozaruvi.vst3"
        files=("$bundle/Contents/Resources/moduleinfo.json" "$bundle/Contents/Resources/DMSans-OFL.txt")
        entry_points=(GetPluginFactory InitDll ExitDll)
        only_entry_points=0
        ;;
    *.aaxplugin)
        dll="$bundle/Contents/x64/Zozaruvi.aaxplugin"
        files=("$bundle/desktop.ini" "$bundle/Plugin.ico")
        entry_points=(ACFRegisterPlugin ACFRegisterComponent ACFGetClassFactory ACFCanUnloadNow ACFStartup
                      ACFShutdown ACFGetSDKVersion)
        only_entry_points=1
        ;;
    *)
        echo "usage: $0 BUNDLE (a .vst3 or .aaxplugin folder)" >&2
        exit 2
        ;;
esac
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

for file in "$dll" "${files[@]}"; do
    [ -s "$file" ] || fail "missing $file"
done
[ "$failures" -eq 0 ] || exit 1

headers="$(objdump -p "$dll")"
grep -q "^architecture: i386:x86-64" <<< "$(objdump -f "$dll")" || fail "not an x86-64 module"
grep -q "^Characteristics .*" <<< "$headers" && grep -q "DLL" <<< "$(grep -A12 '^Characteristics' <<< "$headers")" \
    || fail "not a DLL"

exports="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<< "$headers")"
for symbol in "${entry_points[@]}"; do
    grep -Eq "\] $symbol\$" <<< "$exports" || fail "does not export $symbol"
done
exported="$(grep -Ec '^\s*\[\s*[0-9]+\] ' <<< "$exports" || true)"
[ "$only_entry_points" -eq 0 ] || [ "$exported" -eq "${#entry_points[@]}" ] \
    || fail "exports $exported names, not the ${#entry_points[@]} entry points alone"

# Resource types 0x10 (version) and 0x18 (manifest) at the directory's top level, the manifest
# under ID 2, the one Windows reads for a DLL; objdump indents each level by two more spaces.
resources="$(sed -n '/The .rsrc Resource Directory section/,/^$/p' <<< "$headers")"
grep -Eq "^[0-9a-f]+ {3}Entry: ID: 0x000010," <<< "$resources" || fail "no version resource"
grep -E -A2 "^[0-9a-f]+ {3}Entry: ID: 0x000018," <<< "$resources" | grep -Eq "^[0-9a-f]+ {5}Entry: ID: 0x000002," \
    || fail "no manifest resource with ID 2"

# Windows' own DLLs, all in System32 of every Windows 10 and later.
allowed="^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|SHLWAPI|OLE32|OLEAUT32|RPCRT4|VERSION|WINMM|WS2_32|WININET|IMM32|COMCTL32|COMDLG32|DWMAPI|DBGHELP|D2D1|DWRITE|DXGI|D3D11|DCOMP|SAPI|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$"
imports="$(sed -n 's/^\s*DLL Name: //p' <<< "$headers")"
[ -n "$imports" ] || fail "no import table read"
while read -r name; do
    [ -z "$name" ] && continue
    grep -Eiq "$allowed" <<< "$name" || fail "imports $name, which Windows does not provide"
done <<< "$imports"

if [ "$failures" -gt 0 ]; then
    echo "Imports: $(tr '\n' ' ' <<< "$imports")" >&2
    exit 1
fi
echo "Windows module: exports, resources and imports ($(tr '\n' ' ' <<< "$imports")) as expected"
