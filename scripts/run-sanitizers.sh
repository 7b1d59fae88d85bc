#!/usr/bin/env bash
# Builds and runs the tests labelled `asan` with AddressSanitizer and UndefinedBehaviorSanitizer,
# and those labelled `tsan` with ThreadSanitizer, each in a build folder of its own. Any sanitizer
# report stops the test that caused it and fails the run; so does a stage with no tests.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
export CCACHE_BASEDIR="$root"

stage() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

# run_stage <label> <sanitizers> <build folder> [command ctest runs under]: configures, builds
# the label's programs (the target zozaruvi-<label>-tests, which exists only while some program
# carries the label) and runs the label's tests; the sanitizer options come from the environment.
run_stage() {
  local label="$1" sanitizers="$2" dir="$3"
  shift 3
  stage "$label: build with -fsanitize=$sanitizers"
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOZARUVI_BUILD_TESTS=ON \
        -DZOZARUVI_SANITIZE="$sanitizers" > "$dir/configure.log" || { cat "$dir/configure.log"; return 1; }
  # The build runs instrumented helpers (the VST3 module-info generator, the test listings); their
  # exit-time leak report is not part of what is tested.
  ASAN_OPTIONS=detect_leaks=0 cmake --build "$dir" --parallel "$jobs" --target "zozaruvi-$label-tests"

  stage "$label: run"
  "$@" ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --label-regex "^$label\$" --no-tests=error
}

ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  run_stage asan "address,undefined" "$root/build/asan"

# The tests run without address-space randomisation, so the runtime's fixed shadow layout fits.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  run_stage tsan thread "$root/build/tsan" setarch "$(uname -m)" -R
