#!/usr/bin/env bash
# The Linux VST3 bundle of the test build (the first argument) through Steinberg's VST3 validator,
# built here from the SDK's sources; only the expected failures may appear (scripts/vst3-validator.sh).
#     run-vst3-validator.sh [LINUX_TEST_BUILD_DIR] [VALIDATOR_OPTIONS...]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
linux_build="${1:-$root/build/test}"
shift $(($# > 0 ? 1 : 0))
validator_dir="$root/build/vst3-validator"
stage_start="$SECONDS"

# shellcheck source=vst3-validator.sh
source "$root/scripts/vst3-validator.sh"

start="$SECONDS"
cmake -B "$validator_dir" "${vst3_validator_configure_args[@]}" > "$validator_dir.configure.log" 2>&1 \
    || { tail -n 40 "$validator_dir.configure.log" >&2; exit 1; }
cmake --build "$validator_dir" --parallel "$(nproc)" --target validator > "$validator_dir.build.log" 2>&1 \
    || { tail -n 40 "$validator_dir.build.log" >&2; exit 1; }
echo "[validator] build: $((SECONDS - start)) s"

validator="$validator_dir/bin/Release/validator"
"$validator" -selftest > "$validator_dir.selftest.log" 2>&1 \
    || { tail -n 40 "$validator_dir.selftest.log" >&2; exit 1; }
echo "[validator] self-test: $(grep -E '^Executed|failed test' "$validator_dir.selftest.log" | tr '\n' ' ')"

cmake --build "$linux_build" --target Zozaruvi_VST3 > /dev/null
bundle="$linux_build/Zozaruvi_artefacts/Release/VST3/Zozaruvi.vst3"
log="$validator_dir.linux.log"
start="$SECONDS"
# Its exit status counts the expected failure too; the check below reads the report instead.
"$validator" "$@" "$bundle" > "$log" 2>&1 || true
echo "[validator] Linux bundle: $((SECONDS - start)) s"
vst3_validator_check "$log"

echo "[validator] whole stage: $((SECONDS - stage_start)) s"
