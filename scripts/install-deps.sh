#!/usr/bin/env bash
# Installs the system packages and fetches the pinned JUCE sources and fonts.
# Idempotent: a second run only checks what is already there.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/third_party"
juce_version="8.0.6"
juce_debian_version="8.0.6+ds-2"
fonts_version="0.4.2"
fonts_sha256="f682e0150a070a118b8b113ca64974a6ced7e514d9d8af6ee95619804b48b352"

packages=(
  build-essential cmake ninja-build pkg-config ccache curl ca-certificates dpkg-dev xz-utils
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev
  libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libpng-dev zlib1g-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth clang libclang-rt-14-dev lilv-utils
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing system packages: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mkdir -p "$deps"

# JUCE 8 from Debian 13's source package, fetched with a private apt configuration so the
# machine's own sources stay untouched.
juce_dir="$deps/juce-$juce_version"
if [ ! -f "$juce_dir/CMakeLists.txt" ]; then
  apt_dir="$deps/apt"
  rm -rf "$apt_dir" "$deps/juce-src"
  mkdir -p "$apt_dir/lists/partial" "$deps/juce-src"
  echo "deb-src http://deb.debian.org/debian trixie main" > "$apt_dir/sources.list"
  apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=/dev/null"
            -o "Dir::State::Lists=$apt_dir/lists" -o "APT::Sandbox::User=root")
  as_root apt-get "${apt_opts[@]}" update -qq
  (cd "$deps/juce-src" && apt-get "${apt_opts[@]}" source --download-only "juce=$juce_debian_version")
  (cd "$deps/juce-src" && dpkg-source --no-check -x juce_*.dsc "$juce_dir")
  rm -rf "$deps/juce-src" "$apt_dir"
fi
found_version="$(sed -n 's/^project(JUCE VERSION \([0-9.]*\).*/\1/p' "$juce_dir/CMakeLists.txt")"
if [ "$found_version" != "$juce_version" ]; then
  echo "Expected JUCE $juce_version in $juce_dir, found '$found_version'" >&2
  exit 1
fi

# DM Sans 4.004 from the pinned npm package, straight from the registry.
fonts_dir="$deps/dm-sans-$fonts_version"
if [ ! -f "$fonts_dir/DMSans-Regular.ttf" ]; then
  tarball="$deps/dm-sans-$fonts_version.tgz"
  curl -fsSL -o "$tarball" "https://registry.npmjs.org/@expo-google-fonts/dm-sans/-/dm-sans-$fonts_version.tgz"
  echo "$fonts_sha256  $tarball" | sha256sum -c --quiet -
  unpacked="$deps/dm-sans-unpacked"
  rm -rf "$fonts_dir" "$unpacked" && mkdir -p "$fonts_dir" "$unpacked"
  tar -xzf "$tarball" -C "$unpacked" --strip-components=1
  # The embedded resource names come from these file names.
  cp "$unpacked/400Regular/DMSans_400Regular.ttf" "$fonts_dir/DMSans-Regular.ttf.part"
  cp "$unpacked/700Bold/DMSans_700Bold.ttf" "$fonts_dir/DMSans-Bold.ttf"
  cp "$unpacked/LICENSE_FONT" "$fonts_dir/OFL.txt"
  mv "$fonts_dir/DMSans-Regular.ttf.part" "$fonts_dir/DMSans-Regular.ttf"
  rm -rf "$unpacked" "$tarball"
fi
