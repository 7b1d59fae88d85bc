#!/usr/bin/env bash
# The README's renderer examples, run verbatim as a reader runs them: from the clone's folder
# after ./build.sh, which leaves the renderer and the built-in loop's dry file in build/release.
set -euo pipefail

readme="$1"
render="$2"
build="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A stand-in for the clone: the renderer where this build put it, under build/release, and the
# dry loop that ./build.sh renders into build/release/render.
cd "$work"
mkdir -p "build/release/$(dirname "${render#"$build"/}")" build/release/render
ln -s "$render" "build/release/${render#"$build"/}"
"$render" --quiet --out-dir build/release/render

# The indented block after the line that introduces the examples.
awk '/^Examples, run from the clone/ { found = 1; next }
     found && /^    / { sub(/^    /, ""); print; next }
     found && /^$/ { print; next }
     found { exit }' "$readme" >examples.sh
[ "$(grep -c "^build/release/tools/render/zozaruvi-render " examples.sh)" -ge 3 ] \
    || fail "the README's examples were not found: $(cat examples.sh)"

bash -euo pipefail examples.sh >examples.log 2>&1 || fail "an example failed: $(cat examples.log)"

# Every file the examples name as an output exists.
for file in $(grep -o "renders/[A-Za-z0-9_.-]*\.\(wav\|state\)" examples.sh | sort -u); do
    [ -s "$file" ] || fail "the examples did not write $file"
done
# Each run writes files of its own, so none overwrites what an earlier example wrote: the built-in
# loop's two files go into the --out-dir folder (the current one without it), a file's render to
# the command's last word.
sed -e ':a' -e '/\\$/N; s/\\\n//; ta' examples.sh | awk '
    $1 == "build/release/tools/render/zozaruvi-render" {
        if ($NF ~ /\.wav$/) { print $NF; next }
        folder = "."
        for (i = 2; i < NF; ++i) if ($i == "--out-dir") folder = $(i + 1)
        print folder "/zozaruvi-loop-dry.wav"
        print folder "/zozaruvi-loop-processed.wav"
    }' >written.txt
[ -s written.txt ] || fail "no written files found in the examples"
repeated="$(sort written.txt | uniq -d)"
[ -z "$repeated" ] || fail "more than one example writes $repeated"
while read -r file; do
    [ -s "$file" ] || fail "the examples did not write $file"
done <written.txt
echo "ok"
