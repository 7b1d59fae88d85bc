#!/usr/bin/env bash
# Steinberg's VST3 validator, from the SDK sources that install-deps.sh fetches: built natively
# for the Linux bundle, cross-built with MinGW-w64 in the Windows root for the Windows bundle, and
# its report checked against the failures we expect. Sourced by test.sh's stages; expects `root`
# (the repository) to be set.
#
#     vst3_validator_configure_args       CMake options for the validator alone (add -B)
#     vst3_validator_check LOG            0 when LOG shows only the expected failures

# The validator alone: no VSTGUI, no example plug-ins, and no self-test run by the build (a
# cross-built one cannot run there; the stages run it themselves).
vst3_validator_configure_args=(
    -S "$root/tests/vst3-validator" -G Ninja -DCMAKE_BUILD_TYPE=Release
    -DZOZARUVI_VST3_SDK="$root/third_party/vst3sdk-3.7.10"
    -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF
    -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF -DSMTG_RUN_VST_VALIDATOR=OFF
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
)

# "Scan Programs" asks every program of every program list for a name; the plug-in's one list
# holds its single program, unnamed on purpose (its presets are files, not programs), so that
# test fails by design.
vst3_validator_expected_failures=("Scan Programs")

# The validator prints "[Name: description]" before each test, then "[Succeeded]" or
# "[XXXXXXX Failed]" (or that the set-up or tear-down failed), and ends with
# "Result: N tests passed, M tests failed".
vst3_validator_check()
{
    local log="$1" failed expected result
    result="$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed' "$log" | tail -n 1)"
    if [ -z "$result" ]; then
        echo "The VST3 validator did not finish its tests:" >&2
        tail -n 20 "$log" >&2
        return 1
    fi
    failed="$(tr -d '\r' < "$log" | awk '
        /^\[(Succeeded|XXXXXXX Failed)\]$/ { if ($0 ~ /Failed/) print name; next }
        /^Failed to (setup|teardown) test!$/ { print name; next }
        /^\[.*\]$/ { name = substr($0, 2, length($0) - 2); sub(/: .*/, "", name) }' | sort -u)"
    expected="$(printf '%s\n' "${vst3_validator_expected_failures[@]}" | sort -u)"
    echo "[validator] $(tr -d '\r' <<< "$result")"
    if [ "$failed" != "$expected" ]; then
        echo "The VST3 validator's failures differ from the expected ones." >&2
        echo "Failed:" >&2
        sed 's/^/  /' <<< "$failed" >&2
        echo "Expected:" >&2
        sed 's/^/  /' <<< "$expected" >&2
        echo "Its report: $log" >&2
        return 1
    fi
    echo "[validator] only the expected failures: ${vst3_validator_expected_failures[*]}"
}
