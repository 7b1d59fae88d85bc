#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on) and
# runs each one for a bounded time from the committed seed corpus. A crash, leak, sanitizer report
# or failed output check fails the run; the input that caused it is kept under build/fuzz/findings.
#   FUZZ_SECONDS  seconds per target (default 60)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-60}"
targets=(StateFuzzer ParameterTextFuzzer EngineFuzzer)
export CCACHE_BASEDIR="$root"

printf '\n== libFuzzer build (%s)\n' "$(date +%T)"
mkdir -p "$build_dir"
CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZOZARUVI_BUILD_FUZZERS=ON -DZOZARUVI_SANITIZE="address,undefined,fuzzer-no-link" \
      > "$build_dir/configure.log" || { cat "$build_dir/configure.log"; exit 1; }
cmake --build "$build_dir" --parallel "$(nproc)" --target "${targets[@]}"

findings="$build_dir/findings"
mkdir -p "$findings"
for target in "${targets[@]}"; do
  printf '\n== %s for %ss (%s)\n' "$target" "$seconds" "$(date +%T)"
  # New inputs go to a scratch folder; the committed corpus is only read.
  scratch="$(mktemp -d)"
  log="$build_dir/$target.log"
  status=0
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$build_dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$findings/$target-" "$scratch" "$root/tests/fuzz/corpus/$target" > "$log" 2>&1 || status=$?
  rm -rf "$scratch"
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb|INFO: seed corpus|#[0-9]+ +DONE)' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$log" >&2
    echo "$target failed (exit $status); the input that caused it is in $findings" >&2
    exit 1
  fi
done
