#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and the test suite, and runs every test through
# CTest, ending with its summary.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="$root/build/test"
jobs="$(nproc)"

"$root/scripts/install-deps.sh"

export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOZARUVI_BUILD_TESTS=ON
cmake --build "$build_dir" --parallel "$jobs"

# Stages in build folders of their own: the processor, engine, host and editor tests under
# AddressSanitizer/UndefinedBehaviorSanitizer, the concurrency test under ThreadSanitizer, and
# bounded libFuzzer runs.
"$root/scripts/run-sanitizers.sh"
"$root/scripts/run-fuzzers.sh"

ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs"
