#!/usr/bin/env bash
# The Windows installer as a studio's deployment script runs it, under Wine in a fresh prefix:
# a silent install puts every packaged file where hosts look and the uninstall entry in the
# registry; the installed VST3 passes the Windows host tests; installing over it works; a silent
# uninstall leaves nothing of ours and keeps a preset the user saved beside ours.
# Runs inside the Debian 13 root (Wine, MinGW's objdump).
#     check_installer.sh SETUP_EXE STAGE_DIR HOST_TESTS_EXE LINUX_FIXED_CASE
set -euo pipefail

setup="$1"
stage="$2"
host_tests="$3"
linux_fixed_case="$4"
# The version the uninstall entry must carry: the identity's.
version="$(sed -n 's/^set(ZOZARUVI_VERSION "\(.*\)")$/\1/p' "$(dirname "$0")/../../packaging/identity.cmake")"

export WINEPREFIX="${setup%.exe}-test/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
drive="$WINEPREFIX/drive_c"
vst3="$drive/Program Files/Common Files/VST3/Zozaruvi.vst3"
aax="$drive/Program Files/Common Files/Avid/Audio/Plug-Ins/Zozaruvi.aaxplugin"
presets="$drive/ProgramData/VST3 Presets/Zovediro"
program="$drive/Program Files/Zovediro"
uninstaller='C:\Program Files\Zovediro\Zozaruvi\Uninstall Zozaruvi.exe'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zovediro Zozaruvi'

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
step() { echo "[installer] $*"; }

# NSIS's uninstaller runs on from a copy of itself, so every step waits for Wine to go quiet.
run() { "$wine" "$@"; local status=$?; /usr/lib/wine/wineserver -w; return "$status"; }

# Every packaged file, byte for byte where it belongs.
check_installed()
{
    local from="$1" to="$2" file
    while IFS= read -r file; do
        cmp -s "$file" "$to${file#"$from"}" || fail "not installed as packaged: $to${file#"$from"}"
    done < <(find "$from" -type f)
}
check_all_installed()
{
    check_installed "$stage/VST3/Zozaruvi.vst3" "$vst3"
    check_installed "$stage/VST3 Presets/Zovediro" "$presets"
    if [ -d "$stage/AAX" ]; then
        check_installed "$stage/AAX/Zozaruvi.aaxplugin" "$aax"
    fi
    [ -f "$program/Zozaruvi/Uninstall Zozaruvi.exe" ] || fail "no uninstaller"
}

registry_value()
{
    run reg query "$uninstall_key" /v "$1" 2> /dev/null | tr -d '\r' \
        | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

rm -rf "$(dirname "$WINEPREFIX")"
mkdir -p "$(dirname "$WINEPREFIX")"
# Wine looks for a Wayland display there; without one it is a folder of its own.
XDG_RUNTIME_DIR="$(dirname "$WINEPREFIX")/runtime"
export XDG_RUNTIME_DIR
mkdir -m 700 "$XDG_RUNTIME_DIR"
run wineboot --init > /dev/null 2>&1

step "silent install"
run "Z:$setup" /S || fail "the silent install exited with $?"
check_all_installed

step "uninstall entry"
for expected in "DisplayName=Zozaruvi" "DisplayVersion=$version" "Publisher=Zovediro" \
    "UninstallString=\"$uninstaller\"" "QuietUninstallString=\"$uninstaller\" /S"; do
    value="$(registry_value "${expected%%=*}")"
    [ "$value" = "${expected#*=}" ] || fail "${expected%%=*} is '$value', not '${expected#*=}'"
done
# REG_DWORD, in kilobytes: at least the installed DLL's size.
size_kb="$(($(registry_value EstimatedSize)))"
dll_kb="$(($(stat -c %s "$vst3/Contents/x86_64-win/Zozaruvi.vst3") / 1024))"
[ "$size_kb" -ge "$dll_kb" ] || fail "EstimatedSize $size_kb KB, below the DLL's $dll_kb KB"
echo "[installer] EstimatedSize: $size_kb KB"

step "the installed DLL carries no symbols, only the name of its symbols file"
sections="$(x86_64-w64-mingw32-objdump -h "$vst3/Contents/x86_64-win/Zozaruvi.vst3")"
! grep -q ' \.debug_' <<< "$sections" || fail "the installed DLL has debugging sections"
grep -q ' \.gnu_debuglink' <<< "$sections" || fail "the installed DLL does not name its symbols file"

step "the installed VST3 in the Windows host tests"
(
    export ZOZARUVI_VST3_MODULE="C:/Program Files/Common Files/VST3/Zozaruvi.vst3/Contents/x86_64-win/Zozaruvi.vst3"
    export ZOZARUVI_LINUX_FIXED_CASE="Z:$linux_fixed_case"
    run "$host_tests" --gtest_color=no --gtest_brief=1
) || fail "the Windows host tests failed on the installed VST3"

step "silent install over it"
run "Z:$setup" /S || fail "installing again exited with $?"
check_all_installed

step "silent uninstall, with a preset of the user's own beside ours"
user_preset="$presets/Zozaruvi/My Own Scratch.vstpreset"
cp "$(find "$stage/VST3 Presets" -name '*.vstpreset' | head -n 1)" "$user_preset"
run "$uninstaller" /S || fail "the silent uninstall exited with $?"
for gone in "$vst3" "$aax" "$program"; do
    [ ! -e "$gone" ] || fail "left behind: $gone"
done
[ -f "$user_preset" ] || fail "the user's own preset was removed"
left="$(cd "$presets" 2> /dev/null && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')"
[ "$left" = "./Zozaruvi ./Zozaruvi/My Own Scratch.vstpreset " ] || fail "the preset folder holds: $left"
if run reg query "$uninstall_key" > /dev/null 2>&1; then
    fail "the uninstall entry is still in the registry"
fi

[ "$failures" -eq 0 ] || exit 1
echo "[installer] every check passed"
