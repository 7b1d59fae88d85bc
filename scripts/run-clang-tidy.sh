#!/usr/bin/env bash
# Runs clang-tidy (14, from Debian) over the plug-in's own sources in source/ and the programs in
# tools/ with the checks of .clang-tidy (bugprone, performance, the naming of classes, functions and
# variables) and fails on any finding. Takes the build folder whose compile_commands.json it reads
# (build/test by default); a file that build does not compile (the artwork programs, built with
# ZOZARUVI_BUILD_TOOLS) is named as not checked.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$root/build/test}"
tidy="${CLANG_TIDY:-clang-tidy}"

if ! command -v "$tidy" > /dev/null; then
  echo "$tidy not found (Debian package clang-tidy)" >&2
  exit 1
fi
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "no compile_commands.json in $build_dir: configure it with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 1
fi

cd "$root"
start=$SECONDS
files=0
failed=0
unchecked=()
while IFS= read -r -d '' file; do
  if ! grep -qF "\"file\": \"$root/$file\"" "$build_dir/compile_commands.json"; then
    unchecked+=("$file")
    continue
  fi
  files=$((files + 1))
  # Findings in our own headers count; the framework's are not ours to change.
  if ! "$tidy" -p "$build_dir" --quiet --header-filter="^$root/(source|tools)/" "$file" 2> /dev/null; then
    failed=$((failed + 1))
  fi
done < <(git ls-files -z -- 'source/*.cpp' 'tools/*.cpp')

[ "${#unchecked[@]}" -eq 0 ] || echo "clang-tidy: not compiled in $build_dir, not checked: ${unchecked[*]}"
echo "clang-tidy: $files files in $((SECONDS - start)) s, $failed with findings"
[ "$failed" -eq 0 ]
