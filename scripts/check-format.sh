#!/usr/bin/env bash
# Checks the project's C++ files against .clang-format (clang-format 14 from Debian) and prints
# the name of each file it would change; fails when there is any. Reformat one with
#     clang-format -i FILE
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$format" > /dev/null; then
  echo "$format not found (Debian package clang-format)" >&2
  exit 1
fi

unformatted=0
while IFS= read -r -d '' file; do
  if ! "$format" --style=file --dry-run --Werror "$file" > /dev/null 2>&1; then
    echo "$file"
    unformatted=$((unformatted + 1))
  fi
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')

if [ "$unformatted" -gt 0 ]; then
  echo "$unformatted file(s) not formatted as .clang-format asks" >&2
  exit 1
fi
