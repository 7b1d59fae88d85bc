#!/usr/bin/env bash
# The install step into a home folder of its own: the plug-ins where Linux hosts look for them,
# the two programs in ~/.local/bin, or under --prefix when one is given. Needs a full build.
set -euo pipefail

build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_file() { [ -f "$1" ] || fail "missing $1"; }
expect_program() { [ -f "$1" ] && [ -x "$1" ] || fail "missing or not executable: $1"; }

home="$root/home"
mkdir -p "$home"
HOME="$home" cmake --install "$build" >"$root/install.log" 2>&1 || fail "install failed: $(cat "$root/install.log")"

expect_file "$home/.vst3/Zozaruvi.vst3/Contents/x86_64-linux/Zozaruvi.so"
expect_file "$home/.vst3/Zozaruvi.vst3/Contents/Resources/moduleinfo.json"
expect_file "$home/.lv2/Zozaruvi.lv2/manifest.ttl"
expect_file "$home/.vst3/presets/Zovediro/Zozaruvi/Quarter Brake.vstpreset"
expect_file "$home/.lv2/Zozaruvi.lv2/presets.ttl"
[ -n "$(find "$home/.lv2/Zozaruvi.lv2" -name '*.so')" ] || fail "no binary in the LV2 bundle"
expect_program "$home/.local/bin/Zozaruvi"
expect_program "$home/.local/bin/zozaruvi-render"
"$home/.local/bin/zozaruvi-render" --help | grep -q "^Usage: zozaruvi-render" || fail "the installed renderer does not run"

# lilv, the LV2 library of Ardour and Carla, finds the installed plug-in by its URI, name and maker.
uri="https://www.zovediro.com/plugins/zozaruvi"
LV2_PATH="$home/.lv2" lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"
LV2_PATH="$home/.lv2" lv2info "$uri" >"$root/lv2info.txt" || fail "lv2info failed"
grep -q "Name: *Zozaruvi$" "$root/lv2info.txt" || fail "lv2info shows no name: $(cat "$root/lv2info.txt")"
grep -q "Author: *Zovediro$" "$root/lv2info.txt" || fail "lv2info shows no maker"
grep -q "^[[:space:]]*Quarter Brake$" "$root/lv2info.txt" || fail "lv2info lists no factory presets"

# Nothing outside the home folder was touched.
if grep "Installing:" "$root/install.log" | grep -v -q "$home/"; then
    fail "installed outside the home folder: $(grep 'Installing:' "$root/install.log")"
fi

# --prefix moves the programs; the plug-ins still go to the installing user's home.
other="$root/other"
mkdir -p "$other"
HOME="$other" cmake --install "$build" --prefix "$root/opt" >"$root/prefix.log" 2>&1 || fail "install with --prefix failed"
expect_program "$root/opt/bin/zozaruvi-render"
expect_program "$root/opt/bin/Zozaruvi"
[ ! -e "$other/.local/bin/zozaruvi-render" ] || fail "--prefix still installed into ~/.local/bin"
expect_file "$other/.lv2/Zozaruvi.lv2/manifest.ttl"
expect_file "$other/.vst3/Zozaruvi.vst3/Contents/x86_64-linux/Zozaruvi.so"
echo "ok"
