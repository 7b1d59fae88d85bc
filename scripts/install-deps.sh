#!/usr/bin/env bash
# Installs the system packages and fetches the pinned JUCE sources, VST3 SDK sources and fonts.
# Idempotent: a second run only checks what is already there.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/third_party"
juce_version="8.0.6"
juce_debian_version="8.0.6+ds-2"
vst3sdk_version="3.7.10"
vst3sdk_debian_version="3.7.10.14+~4.13.3-4"
fonts_version="0.4.2"
fonts_sha256="f682e0150a070a118b8b113ca64974a6ced7e514d9d8af6ee95619804b48b352"

packages=(
  build-essential cmake ninja-build pkg-config ccache curl ca-certificates dpkg-dev xz-utils
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev
  libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libpng-dev zlib1g-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth clang libclang-rt-14-dev clang-format clang-tidy lilv-utils
  liblilv-dev lv2-dev ardour puredata-doc sound-icons hydrogen-data sonic-pi-samples flac
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
# shellcheck source=apt-wait.sh
source "$root/scripts/apt-wait.sh"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The npm client fetches the fonts; some Node.js builds bring it along, Debian's has it apart.
command -v npm > /dev/null || missing+=(nodejs npm)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing system packages: ${missing[*]}"
  apt_wait as_root apt-get update -qq
  apt_wait as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mkdir -p "$deps"

# JUCE 8 and Steinberg's VST3 SDK from Debian 13's source packages, fetched with a private apt
# configuration (on the mirror the machine's apt uses) so the machine's own sources stay untouched.
# shellcheck source=debian-mirror.sh
source "$root/scripts/debian-mirror.sh"
apt_dir="$deps/apt"
apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=/dev/null"
          -o "Dir::State::Lists=$apt_dir/lists" -o "APT::Sandbox::User=root")
private_apt_ready=0
private_apt_update()
{
  [ "$private_apt_ready" -eq 1 ] && return 0
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/lists/partial"
  echo "deb-src $(debian_mirror) trixie main" > "$apt_dir/sources.list"
  as_root apt-get "${apt_opts[@]}" update -qq
  private_apt_ready=1
}

# The JUCE source package is kept, so that a change of our patches only needs a fresh unpack.
juce_dir="$deps/juce-$juce_version"
juce_src="$deps/juce-src"
if ! ls "$juce_src"/juce_*.dsc > /dev/null 2>&1; then
  private_apt_update
  rm -rf "$juce_src" "$juce_dir"
  mkdir -p "$juce_src.part"
  (cd "$juce_src.part" && apt-get "${apt_opts[@]}" source --download-only "juce=$juce_debian_version")
  mv "$juce_src.part" "$juce_src"
fi

# The VST3 SDK's validator is all the tests need of it: only the upstream tarballs it is built
# from (not VSTGUI, not Debian's packaging), each fetched by apt's own downloader and checked
# against the hash in the archive's signed index, and laid out as the SDK's git checkout is.
vst3sdk_dir="$deps/vst3sdk-$vst3sdk_version"
if [ ! -f "$vst3sdk_dir/public.sdk/samples/vst-hosting/validator/CMakeLists.txt" ]; then
  private_apt_update
  rm -rf "$vst3sdk_dir" "$vst3sdk_dir.part" "$vst3sdk_dir.download"
  mkdir -p "$vst3sdk_dir.part" "$vst3sdk_dir.download"
  # Lines of 'URI' FILE SIZE SHA256:HASH.
  uris="$(apt-get "${apt_opts[@]}" source --print-uris "vst3sdk=$vst3sdk_debian_version" 2> /dev/null)"
  for component in "" base cmake pluginterfaces public-sdk; do
    file="vst3sdk_${vst3sdk_debian_version%-*}.orig${component:+-$component}.tar.gz"
    line="$(awk -v f="$file" '$2 == f' <<< "$uris")"
    [ -n "$line" ] || { echo "vst3sdk=$vst3sdk_debian_version: no $file in the archive" >&2; exit 1; }
    read -r uri _ _ hash <<< "$line"
    /usr/lib/apt/apt-helper "${apt_opts[@]}" download-file "${uri//\'/}" "$vst3sdk_dir.download/$file" "$hash" > /dev/null
    folder="$vst3sdk_dir.part/${component/public-sdk/public.sdk}"
    mkdir -p "$folder"
    tar -xzf "$vst3sdk_dir.download/$file" -C "$folder" --strip-components=1
  done
  rm -rf "$vst3sdk_dir.download"
  mv "$vst3sdk_dir.part" "$vst3sdk_dir"
fi
rm -rf "$apt_dir"

# Our local changes to JUCE, patches/juce/NN-topic.patch, applied in name order right after
# unpacking. The stamp holds the patches' hashes: when the set of patches changes, JUCE is
# unpacked afresh and all of them are applied again.
patches=("$root"/patches/juce/*.patch)
[ -e "${patches[0]}" ] || patches=()
patch_stamp="$(cd "$root" && for p in "${patches[@]}"; do sha256sum "${p#"$root"/}"; done)"
stamp_file="$juce_dir/.zozaruvi-patches"
if [ ! -f "$juce_dir/CMakeLists.txt" ] || [ "$(cat "$stamp_file" 2>/dev/null)" != "$patch_stamp" ]; then
  rm -rf "$juce_dir" "$juce_dir.part"
  (cd "$juce_src" && dpkg-source --no-check -x juce_*.dsc "$juce_dir.part" > /dev/null)
  for p in "${patches[@]}"; do
    echo "Applying ${p#"$root"/}"
    patch -d "$juce_dir.part" -p1 --forward --batch --quiet < "$p"
  done
  printf '%s' "$patch_stamp" > "$juce_dir.part/.zozaruvi-patches"
  mv "$juce_dir.part" "$juce_dir"
fi
found_version="$(sed -n 's/^project(JUCE VERSION \([0-9.]*\).*/\1/p' "$juce_dir/CMakeLists.txt")"
if [ "$found_version" != "$juce_version" ]; then
  echo "Expected JUCE $juce_version in $juce_dir, found '$found_version'" >&2
  exit 1
fi

# DM Sans 4.004 from the pinned npm package, through the npm client and whatever registry it is
# set up with.
fonts_dir="$deps/dm-sans-$fonts_version"
if [ ! -f "$fonts_dir/DMSans-Regular.ttf" ]; then
  tarball="$deps/expo-google-fonts-dm-sans-$fonts_version.tgz"
  rm -f "$tarball"
  (cd "$deps" && npm pack --silent "@expo-google-fonts/dm-sans@$fonts_version" > /dev/null)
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
