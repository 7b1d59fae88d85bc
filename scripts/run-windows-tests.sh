#!/usr/bin/env bash
# The Windows stage of the test command: cross-builds the Windows VST3 bundle and the host-level
# tests for Windows (as build-windows.sh does, in the same build folder), checks the DLL's
# imports and exports with objdump, and runs the tests under Wine in a prefix of the build
# folder's own, without a display. The Windows renderings of the fixed cases are compared with
# the Linux build's, which the Linux test build (the first argument) renders here first. With
# ZOZARUVI_AAX_SDK_PATH set (see build-windows.sh) the AAX module and its host tests too. The
# editor is opened in a host window under Xvfb and its picture compared with the Linux editor's. Then
# Steinberg's VST3 validator, cross-built, checks the VST3 bundle under Wine; last, the installer
# and the zip are made as build-windows.sh makes them, and the installer is tested under Wine.
#     run-windows-tests.sh [LINUX_TEST_BUILD_DIR]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
linux_build="${1:-$root/build/test}"
build_dir="$root/build/windows/release"
stage_start="$SECONDS"

# shellcheck source=windows-build-env.sh
source "$root/scripts/windows-build-env.sh"
# shellcheck source=vst3-validator.sh
source "$root/scripts/vst3-validator.sh"

linux_reference="$root/build/windows/linux-fixed-case.f32"
linux_aligned_reference="$root/build/windows/linux-aligned-case.f32"
mkdir -p "$root/build/windows"
cmake --build "$linux_build" --target ZozaruviHostFixedCase > /dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" "$linux_build/tests/host/ZozaruviHostFixedCase" "$linux_reference" \
    "$linux_aligned_reference"

windows_aax_setup
aax_tests=()
[ "${#windows_aax_targets[@]}" -eq 0 ] || aax_tests=(ZozaruviWindowsAaxTests)
windows_build_configure "$build_dir" -DCMAKE_BUILD_TYPE=Release -DZOZARUVI_BUILD_WINDOWS_TESTS=ON "${windows_aax_option[@]}"
windows_build_targets "$build_dir" Zozaruvi_VST3 ZozaruviVst3Presets ZozaruviWindowsHostTests \
    ZozaruviWindowsEditorTests "${windows_aax_targets[@]}" "${aax_tests[@]}"

bundle="$build_dir/Zozaruvi_artefacts/Release/VST3/Zozaruvi.vst3"
"$root/tests/windows/check_module.sh" "$bundle"

# The preset files written by the Windows program are the Linux build's, byte for byte.
cmake --build "$linux_build" --target ZozaruviVst3Presets > /dev/null
diff -r "$linux_build/presets/VST3" "$build_dir/presets/VST3"
echo "[windows] the factory presets match the Linux build's"

# under_wine [NAME=VALUE...] PROGRAM [ARGS...]: a Windows program in the build folder's own Wine
# prefix, without a display.
wine_env=(env WINEPREFIX="$build_dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=")
under_wine()
{
    local settings=()
    while [[ "$1" == *=* ]]; do
        settings+=("$1")
        shift
    done
    windows_root_run "${wine_env[@]}" "${settings[@]}" /usr/lib/wine/wine64 "$@"
}

run_tests()
{
    under_wine ZOZARUVI_LINUX_FIXED_CASE="Z:$linux_reference" \
        "$build_dir/tests/windows/ZozaruviWindowsHostTests.exe" --gtest_color=no
}
_windows_time "tests under Wine" run_tests

# The editor in a top-level window of the test's own, on an X display (Xvfb inside the root), where
# Direct2D cannot present; its picture is left beside the build. A time limit, so that a view or
# window that never closes fails the stage instead of stalling it. The prefix's Wine server, which
# lingers after each program, is let end before and after: a program joins the running server's
# desktop, which has no display before and a display that is gone after.
editor_limit=120
wait_for_wine_server()
{
    windows_root_run "${wine_env[@]}" /usr/lib/wine/wineserver -w
}
run_editor_test()
{
    local status=0
    wait_for_wine_server
    windows_root_run xvfb-run -a -s "-screen 0 1280x1024x24" timeout "$editor_limit" "${wine_env[@]}" \
        ZOZARUVI_WINDOWS_EDITOR_PICTURE="Z:$build_dir/zozaruvi-windows-wine.png" /usr/lib/wine/wine64 \
        "$build_dir/tests/windows/ZozaruviWindowsEditorTests.exe" --gtest_color=no || status=$?
    if [ "$status" -eq 124 ]; then
        echo "The editor test did not end within $editor_limit s: a hang, in removed() or closing the window" >&2
        windows_root_run "${wine_env[@]}" /usr/lib/wine/wineserver -k || true
    fi
    wait_for_wine_server
    return "$status"
}
_windows_time "editor window under Wine" run_editor_test

if [ "${#aax_tests[@]}" -gt 0 ]; then
    "$root/tests/windows/check_module.sh" "$build_dir/Zozaruvi_artefacts/Release/AAX/Zozaruvi.aaxplugin"

    run_aax_tests()
    {
        under_wine ZOZARUVI_LINUX_ALIGNED_CASE="Z:$linux_aligned_reference" \
            "$build_dir/tests/windows/ZozaruviWindowsAaxTests.exe" --gtest_color=no
    }
    _windows_time "AAX host tests under Wine" run_aax_tests
fi

# Steinberg's VST3 validator, cross-built from the SDK's sources like the plug-in, on the bundle.
validator_dir="$root/build/windows/vst3-validator"
build_validator()
{
    mkdir -p "$validator_dir"
    _windows_in_build_env cmake -B "$validator_dir" "${vst3_validator_configure_args[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$root/packaging/mingw/toolchain.cmake" \
        > "$validator_dir.configure.log" 2>&1 || { tail -n 40 "$validator_dir.configure.log" >&2; return 1; }
    _windows_in_build_env cmake --build "$validator_dir" --parallel 2 --target validator
}
_windows_time "VST3 validator build" build_validator

# run_validator LOG ARGS...: the validator under Wine into LOG. Its own thread tests can hang under
# Wine on a busy machine (seen in the self-test's connection proxy), and a hung run says nothing
# about the plug-in: a run gets 300 s, and one that hangs is run again, three times at most.
run_validator()
{
    local log="$1" attempt status
    shift
    for attempt in 1 2 3; do
        status=0
        windows_root_run timeout 300 "${wine_env[@]}" /usr/lib/wine/wine64 "$validator_dir/bin/validator.exe" "$@" \
            > "$log" 2>&1 || status=$?
        [ "$status" -eq 124 ] || return "$status"
        echo "[validator] run $attempt of $* hung for 300 s" >&2
    done
    return 124
}
validator_selftest()
{
    run_validator "$validator_dir.selftest.log" -selftest \
        || { tail -n 40 "$validator_dir.selftest.log" >&2; return 1; }
    echo "[validator] self-test: $(grep -E '^Executed|failed test' "$validator_dir.selftest.log" | tr -d '\r' | tr '\n' ' ')"
}
# Its exit status counts the expected failure too; vst3_validator_check reads the report instead.
validate_bundle()
{
    run_validator "$validator_dir.windows.log" "$bundle" || true
}
_windows_time "VST3 validator self-test under Wine" validator_selftest
_windows_time "VST3 validator under Wine" validate_bundle
vst3_validator_check "$validator_dir.windows.log"

# The installer and the zip, as build-windows.sh makes them, and the installer under Wine.
_windows_time "installer and zip" "$root/scripts/package-windows.sh" "$build_dir"
version="$(sed -n 's/^set(ZOZARUVI_VERSION "\(.*\)")$/\1/p' "$root/packaging/identity.cmake")"
check_installer()
{
    windows_root_run "$root/tests/windows/check_installer.sh" "$build_dir/Zozaruvi-$version-win64-setup.exe" \
        "$build_dir/package/Zozaruvi-$version-win64" "$build_dir/tests/windows/ZozaruviWindowsHostTests.exe" \
        "$linux_reference"
}
_windows_time "installer under Wine" check_installer

echo "[windows] whole stage: $((SECONDS - stage_start)) s"
