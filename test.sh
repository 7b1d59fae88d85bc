#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and the test suite, and runs every test through
# CTest, ending with its summary.
#   --quick   only the in-process unit tests (label `unit`): no bundles, sanitizers or fuzzing
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="$root/build/test"
jobs="$(nproc)"

quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps.sh"

export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOZARUVI_BUILD_TESTS=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

if [ "$quick" -eq 1 ]; then
  cmake --build "$build_dir" --parallel "$jobs" --target zozaruvi-unit-tests
  ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --label-regex '^unit$' --no-tests=error
  exit 0
fi

# Layout kept by clang-format: names the files that differ from .clang-format and fails.
"$root/scripts/check-format.sh"

cmake --build "$build_dir" --parallel "$jobs"

# The checks of .clang-tidy over the plug-in's own sources, with the build's compile commands.
"$root/scripts/run-clang-tidy.sh" "$build_dir"

# Stages in build folders of their own: the tests labelled `asan` under AddressSanitizer and
# UndefinedBehaviorSanitizer, those labelled `tsan` under ThreadSanitizer, and bounded libFuzzer runs.
"$root/scripts/run-sanitizers.sh"
"$root/scripts/run-fuzzers.sh"

# Steinberg's VST3 validator on the Linux bundle.
"$root/scripts/run-vst3-validator.sh" "$build_dir"

# The Windows x64 VST3, and the AAX module when Avid's AAX SDK is at hand, cross-built with
# MinGW-w64 and tested under Wine. The SDK is never part of the repository: ZOZARUVI_AAX_SDK_PATH
# names it, or else the copy in the shared folder beside the repository is taken when there is one.
shared_aax_sdk="$root/../shared/aax-sdk-juce-8.0.6.tar.xz"
if [ -z "${ZOZARUVI_AAX_SDK_PATH:-}" ] && [ -f "$shared_aax_sdk" ]; then
  export ZOZARUVI_AAX_SDK_PATH="$shared_aax_sdk"
fi
if [ -z "${ZOZARUVI_AAX_SDK_PATH:-}" ]; then
  echo "Skipping the AAX stage: no AAX SDK given (set ZOZARUVI_AAX_SDK_PATH, see docs/windows.md, AAX)"
fi
"$root/scripts/run-windows-tests.sh" "$build_dir"

ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --no-tests=error
