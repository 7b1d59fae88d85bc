#!/usr/bin/env bash
# Builds the processor, engine and host tests with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the concurrency test with ThreadSanitizer, each in a build folder of its own, and runs them.
# Any sanitizer report stops the test that caused it and fails the run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
export CCACHE_BASEDIR="$root"

configure() {
  mkdir -p "$1"
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOZARUVI_BUILD_TESTS=ON \
        -DZOZARUVI_SANITIZE="$2" > "$1/configure.log" || { cat "$1/configure.log"; return 1; }
}

# Test programs that exist in this tree. (The engine's allocation-count test is left out: under
# the sanitizers' allocators it has nothing to count.)
existing_targets() {
  local dir="$1"; shift
  for target in "$@"; do
    ninja -C "$dir" -t query "$target" > /dev/null 2>&1 && echo "$target"
  done
}

stage() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

# AddressSanitizer + UndefinedBehaviorSanitizer: processor, engine, robustness, host and editor tests.
asan_dir="$root/build/asan"
stage "AddressSanitizer + UndefinedBehaviorSanitizer build"
configure "$asan_dir" "address,undefined"
mapfile -t asan_targets < <(existing_targets "$asan_dir" ZozaruviTests ZozaruviEngineTests \
                              ZozaruviRobustnessTests ZozaruviHostTests ZozaruviHostEditorTests ZozaruviEditorTests)
# The build runs instrumented helpers (the VST3 module-info generator); their exit-time leak
# report is not part of what is tested.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$asan_dir" --parallel "$jobs" --target "${asan_targets[@]}"

stage "AddressSanitizer + UndefinedBehaviorSanitizer run: ${asan_targets[*]}"
# CTest knows every test of the tree; run those of the programs built here, by their suites.
suites=()
for target in "${asan_targets[@]}"; do
  program="$(find "$asan_dir/tests" -type f -name "$target" -perm -u+x | head -n 1)"
  mapfile -t -O "${#suites[@]}" suites < <(ASAN_OPTIONS=detect_leaks=0 "$program" --gtest_list_tests | sed -n 's/^\([A-Za-z0-9_/]*\)\.$/\1/p')
done
suite_regex="^($(IFS='|'; echo "${suites[*]}"))\\."
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir "$asan_dir" --output-on-failure --parallel "$jobs" --tests-regex "$suite_regex"

# ThreadSanitizer: parameter writes racing the audio thread.
tsan_dir="$root/build/tsan"
stage "ThreadSanitizer build"
configure "$tsan_dir" "thread"
cmake --build "$tsan_dir" --parallel "$jobs" --target ZozaruviConcurrencyTests

stage "ThreadSanitizer run"
# Without address-space randomisation, so the runtime's fixed shadow layout always fits.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  setarch "$(uname -m)" -R \
  ctest --test-dir "$tsan_dir" --output-on-failure --tests-regex '^Concurrency\.'
