#!/usr/bin/env bash
# Prepares Avid's AAX SDK 2.8 for the Windows build: the SDK folder of upstream JUCE 8.0.6, given
# as that folder or as a .tar.xz of it, is checked, copied into third_party/ (it is never part of
# the repository) and patched for MinGW-w64 with patches/aax-sdk/NN-topic.patch.
#     prepare-aax-sdk.sh SDK_FOLDER_OR_TARBALL
# Prints the prepared folder. A second run with the same SDK and patches only checks.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
given="${1:?usage: prepare-aax-sdk.sh SDK_FOLDER_OR_TARBALL}"
sdk_dir="$root/third_party/aax-sdk-2.8"

# The patches are made for exactly this SDK: the tarball's hash, or for a folder the hash of its
# files' hashes listed by path.
tarball_sha256="00c49e5c51803d30a0aa0b0c6ce7d851f31f2ed1a86a4a6332544ff5c8ce82dd"
tree_sha256="31c50fcc0f91bb0f9ab5aa453e816814ae27632853a27b95d7f0de01211d8a9c"

tree_hash() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1); }

wrong_sdk()
{
    echo "$given is not the AAX SDK 2.8 of JUCE 8.0.6 ($1): take the folder" \
         "modules/juce_audio_plugin_client/AAX/SDK of an upstream JUCE 8.0.6 checkout" >&2
    exit 1
}

patches=("$root"/patches/aax-sdk/*.patch)
stamp="$(cd "$root" && for p in "${patches[@]}"; do sha256sum "${p#"$root"/}"; done)"
if [ "$(cat "$sdk_dir/.zozaruvi-patches" 2> /dev/null)" = "$stamp" ]; then
    echo "$sdk_dir"
    exit 0
fi

rm -rf "$sdk_dir" "$sdk_dir.part"
mkdir -p "$sdk_dir.part"
if [ -f "$given" ]; then
    [ "$(sha256sum "$given" | cut -d' ' -f1)" = "$tarball_sha256" ] || wrong_sdk "its SHA-256 differs"
    # Fresh times, so that a build that used an earlier preparation sees every file as changed.
    tar -xmJf "$given" -C "$sdk_dir.part" --strip-components=1
elif [ -d "$given" ]; then
    [ "$(tree_hash "$given")" = "$tree_sha256" ] || wrong_sdk "its files differ"
    cp -R "$given/." "$sdk_dir.part"
else
    echo "No AAX SDK at $given" >&2
    exit 1
fi
for p in "${patches[@]}"; do
    patch -d "$sdk_dir.part" -p1 --forward --batch --quiet < "$p" >&2
done
printf '%s' "$stamp" > "$sdk_dir.part/.zozaruvi-patches"
mv "$sdk_dir.part" "$sdk_dir"
echo "$sdk_dir"
