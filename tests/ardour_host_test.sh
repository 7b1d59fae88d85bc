#!/usr/bin/env bash
# The plug-in in Ardour 7 (Debian 12's), headless through ardour7-lua on its None (Dummy) backend
# and without DISPLAY, as producers run it in scripts: every VST3 factory preset loaded through
# Ardour's own preset loading (which holds its plug-in lock during setComponentState and takes
# it again for restartComponent: a hang here is the deadlock), and the LV2's controls as Ardour
# describes them (`on` a toggle with stepped automation, the divisions integer steps).
#   ardour_host_test.sh VST3_BUNDLE VST3_PRESET_DIR LV2_BUNDLE LV2_URI
set -euo pipefail

vst3="$1"
vst3_presets="$2"
lv2="$3"
lv2_uri="$4"
scale="${ZOZARUVI_TEST_TIME_SCALE:-1}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A home of its own: the plug-ins where Ardour looks, and Ardour's caches and settings apart from
# the user's.
export HOME="$work/home"
mkdir -p "$HOME/.vst3/presets/Zovediro" "$HOME/.lv2"
# A copy of the VST3 a minute older than now: Ardour takes a scan as valid only when its cache is
# newer than the module, which a bundle built the same second would not be.
cp -R "$vst3" "$HOME/.vst3/Zozaruvi.vst3"
find "$HOME/.vst3/Zozaruvi.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +
ln -s "$vst3_presets" "$HOME/.vst3/presets/Zovediro/Zozaruvi"
ln -s "$lv2" "$HOME/.lv2/Zozaruvi.lv2"
unset DISPLAY

# ardour7-lua reads VST3 plug-ins from Ardour's scan cache; the GUI would run this scanner itself.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/Zozaruvi.vst3" \
    > "$work/scan.log" 2>&1 || fail "Ardour's VST3 scanner failed: $(cat "$work/scan.log")"

# The start of a script: Ardour on its dummy backend, a new session named after the first argument,
# with one stereo track in `track`.
session_lua()
{
    cat <<LUA
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
local s = create_session ("$work/$1-session", "$1", 48000)
local track = s:new_audio_track (2, 2, nil, 1, "t", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
LUA
}

names=""
for file in "$vst3_presets"/*.vstpreset; do
    names+="\"$(basename "$file" .vstpreset)\", "
done
[ -n "$names" ] || fail "no VST3 presets in $vst3_presets"

{
    session_lua vst3
    cat <<LUA
local p = ARDOUR.LuaAPI.new_plugin (s, "Zozaruvi", ARDOUR.PluginType.VST3, "")
assert (not p:isnil (), "Ardour does not list the VST3")
track:add_processor_by_index (p, 0, nil, true)
local plugin = p:to_insert ():plugin (0)
for _, name in ipairs ({ $names }) do
  local preset = plugin:preset_by_label (name)
  assert (preset, "Ardour does not list the preset " .. name)
  assert (plugin:load_preset (preset), "Ardour could not load the preset " .. name)
  print ("loaded " .. name)
end
close_session ()
print ("all presets loaded")
LUA
} > "$work/vst3.lua"

timeout $((120 * scale)) ardour7-lua "$work/vst3.lua" > "$work/vst3.log" 2>&1 || status=$?
[ "${status:-0}" -ne 124 ] || fail "Ardour hung loading a preset: $(grep '^loaded' "$work/vst3.log" | tail -1)"
grep -q "^all presets loaded" "$work/vst3.log" || fail "the presets did not all load in Ardour: $(cat "$work/vst3.log")"
[ "$(grep -c '^loaded ' "$work/vst3.log")" -eq "$(ls "$vst3_presets"/*.vstpreset | wc -l)" ] \
    || fail "not every preset was loaded: $(cat "$work/vst3.log")"

{
    session_lua lv2
    cat <<LUA
local p = ARDOUR.LuaAPI.new_plugin (s, "$lv2_uri", ARDOUR.PluginType.LV2, "")
assert (not p:isnil (), "Ardour does not list the LV2")
track:add_processor_by_index (p, 0, nil, true)
local controls = p:to_insert ():to_automatable ()
for parameter in controls:all_automatable_params ():iter () do
  local c = controls:automation_control (parameter, false)
  local id = string.match (c:name (), ":(%a+)$")
  if id then
    local d = c:desc ()
    print (string.format ("%s toggled=%s integer=%s interpolation=%d", id, tostring (d.toggled), tostring (d.integer_step), c:alist ():interpolation ()))
  end
end
close_session ()
LUA
} > "$work/lv2.lua"

timeout $((120 * scale)) ardour7-lua "$work/lv2.lua" > "$work/lv2.log" 2>&1 || fail "ardour7-lua failed with the LV2: $(cat "$work/lv2.log")"
# Interpolation 0 is Ardour's Discrete style: an automation lane that steps.
for expected in "on toggled=true integer=false interpolation=0" \
                "speed toggled=false integer=true" "refresh toggled=false integer=true" \
                "depth toggled=false integer=false"; do
    grep -q "^$expected" "$work/lv2.log" || fail "Ardour does not see \"$expected\": $(grep 'toggled=' "$work/lv2.log")"
done
echo "Ardour: every VST3 preset loaded; LV2 on a stepped toggle, divisions integer steps"
