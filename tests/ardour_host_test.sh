#!/usr/bin/env bash
# The plug-in in Ardour 7 (Debian 12's), headless through ardour7-lua on its None (Dummy) backend
# and without DISPLAY, as producers run it in scripts: every VST3 factory preset loaded through
# Ardour's own preset loading (which holds its plug-in lock during setComponentState and takes
# it again for restartComponent: a hang here is the deadlock), the LV2's controls as Ardour
# describes them (`on` a toggle with stepped automation, the divisions integer steps), and in both
# formats the gestures of exports on the song's bars.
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

# The start of a script: Ardour on its dummy backend at a sample rate (48 kHz unless the second
# argument names one) and 1024-sample blocks, a new session named after the first argument, with
# one stereo track in `track`.
session_lua()
{
    cat <<LUA
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_sample_rate (${2:-48000})
backend:set_buffer_size (1024)
AudioEngine:start (false)
local s = create_session ("$work/$1-session", "$1", ${2:-48000})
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

# On the song's bars in Ardour, both formats: a constant input (a Lua processor of our own, which
# Ardour finds among its scripts) into the plug-in, the master mix exported, and where the
# gestures start in the file. "Bar-End Fill" brings the song's-bars setting with it.
mkdir -p "$HOME/.config/ardour7/scripts"
cat > "$HOME/.config/ardour7/scripts/zozaruvi_test_constant.lua" <<'LUA'
ardour { ["type"] = "dsp", name = "Zozaruvi Test Constant", category = "Utility", license = "MIT",
         author = "Zovediro", description = [[A constant 0.25 on every channel]] }
function dsp_ioconfig () return { { audio_in = -1, audio_out = -1 } } end
function dsp_run (ins, outs, n_samples)
  for c = 1, #outs do
    local a = outs[c]:array ()
    for i = 1, n_samples do a[i] = 0.25 end
  end
end
LUA
# Exports as 24-bit WAV without dither, so that the dry level is one value.
mkdir -p "$HOME/.config/ardour7/export"
cat > "$HOME/.config/ardour7/export/zozaruvi-test.preset" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="5f0d7c3e-2a41-4e8b-9c6d-7a1e0b3f9d24" name="Zozaruvi test: WAV 24-bit, no analysis">
  <ExportFormat id="e61c1d0f-95bd-48fb-b812-def99dbabe28"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="timespan" enabled="1"/>
  </ExportFilename>
</ExportPreset>
XML

# song_case FORMAT CASE: the tempo case (120 BPM, then 90 BPM from bar 3 at 4.0 s; speed 1/4,
# refresh 1 BAR, shape 100, slice -20, everything else at its default) exported from 0 to 10.5 s,
# or the range case ("Bar-End Fill" as it is) exported from 1.3 to 8.3 s; 44.1 kHz.
song_case()
{
    local format="$1" case="$2" plugin_name="Zozaruvi" from=0 to=10.5
    [ "$format" = LV2 ] && plugin_name="$lv2_uri"
    [ "$case" = range ] && from=1.3 to=8.3
    session_lua "$format-$case" 44100
    if [ "$case" = tempo ]; then
        cat <<LUA
local map = Temporal.TempoMap.fetch_writable ()
map:set_tempo (Temporal.Tempo (120, 120, 4), Temporal.timepos_t (0))
map:set_tempo (Temporal.Tempo (90, 90, 4), Temporal.timepos_t.from_ticks (Temporal.ticks_per_beat * 8))
Temporal.TempoMap.update (map)
LUA
    fi
    cat <<LUA
track:add_processor_by_index (ARDOUR.LuaAPI.new_luaproc (s, "Zozaruvi Test Constant"), 0, nil, true)
local p = ARDOUR.LuaAPI.new_plugin (s, "$plugin_name", ARDOUR.PluginType.$format, "")
assert (not p:isnil (), "Ardour does not list the $format")
track:add_processor_by_index (p, 1, nil, true)
local plugin = p:to_insert ():plugin (0)
assert (plugin:load_preset (plugin:preset_by_label ("Bar-End Fill")), "Ardour could not load Bar-End Fill")
-- The VST3 tells Ardour to read the preset's values on a later turn of its message thread, and
-- Ardour then sends them back to it: the case's own values come after that.
ARDOUR.LuaAPI.usleep (1000000)
LUA
    if [ "$case" = tempo ] && [ "$format" = VST3 ]; then
        # The VST3's controls take normalised values: divisions 0 to 19, -100 to 100 %, -24 to 24 dB.
        cat <<LUA
local values = { Speed = 13 / 19, Refresh = 18 / 19, Depth = 1, Shape = 1, Offset = 0, Slice = 0.4,
                 Input = 0.5, Mix = 1, Output = 0.5 }
for i = 0, plugin:parameter_count () - 1 do
  local value = values[plugin:parameter_label (i)]
  if value then assert (ARDOUR.LuaAPI.set_processor_param (p, i, value)) end
end
LUA
    elif [ "$case" = tempo ]; then
        cat <<LUA
local values = { speed = 13, refresh = 18, depth = 100, shape = 100, offset = 0, slice = -20, input = 0,
                 mix = 100, output = 0 }
local controls = p:to_insert ():to_automatable ()
for parameter in controls:all_automatable_params ():iter () do
  local c = controls:automation_control (parameter, false)
  local value = values[string.match (c:name (), ":(%a+)$") or ""]
  if value then c:set_value (value, PBD.GroupControlDisposition.NoGroup) end
end
LUA
    fi
    cat <<LUA
local export = s:simple_export ()
export:set_name ("$format-$case")
export:set_folder ("$work/exports")
export:set_range (math.floor ($from * 44100 + 0.5), math.floor ($to * 44100 + 0.5))
assert (export:set_preset ("5f0d7c3e-2a41-4e8b-9c6d-7a1e0b3f9d24"), "no WAV export preset")
assert (export:run_export (), "the export failed")
print ("exported")
close_session ()
LUA
}

# The song's times at which gestures start in an exported WAV of a constant input: outside gestures
# the output holds the dry level (its most common value); a gesture starts where it leaves that
# level after at least 20 ms on it, or at the file's start when it is off that level 30 ms in
# (after Ardour's fade-in of the transport's start).
gesture_times()
{
    python3 - "$1" "$2" <<'PY'
import collections, sys, wave
with wave.open(sys.argv[1]) as w:
    rate, n, channels, width = w.getframerate(), w.getnframes(), w.getnchannels(), w.getsampwidth()
    frames = w.readframes(n)
left = [int.from_bytes(frames[i : i + width], "little", signed=True) for i in range(0, len(frames), width * channels)]
dry = collections.Counter(left).most_common(1)[0][0]
on_dry = [abs(v - dry) <= 8 for v in left]
starts = [0] if not on_dry[rate * 3 // 100] else []
run = 0
for i, dry_here in enumerate(on_dry):
    if not dry_here and run >= rate // 50:
        starts.append(i)
    run = run + 1 if dry_here else 0
print(" ".join("%.4f" % (float(sys.argv[2]) + i / rate) for i in starts))
PY
}

# The gestures expected in the song, each within 3 ms.
expect_gestures()
{
    local name="$1" found="$2" expected="$3"
    python3 - "$found" "$expected" <<'PY' || fail "$name: gestures at $found s of the song, expected $expected"
import sys
found, expected = [list(map(float, a.split())) for a in sys.argv[1:]]
sys.exit(len(found) != len(expected) or any(abs(f - e) > 0.003 for f, e in zip(found, expected)))
PY
}

mkdir -p "$work/exports"
for format in VST3 LV2; do
    for case in tempo range; do
        song_case "$format" "$case" > "$work/$format-$case.lua"
        # Ardour 7.3 headless now and then aborts or crashes on a corrupted heap as it takes an
        # export down (in the destructors of its export graph and channels), also in a session
        # without any plug-in: a run that crashed after its export was written counts, one that
        # crashed before is tried again, four times at most.
        for attempt in 1 2 3 4 5; do
            rm -rf "$work/$format-$case-session" "$work/exports/$format-$case"*
            status=0
            timeout $((120 * scale)) ardour7-lua "$work/$format-$case.lua" > "$work/$format-$case.log" 2>&1 || status=$?
            grep -q "^exported" "$work/$format-$case.log" && break
            [ "$status" -eq 134 ] || [ "$status" -eq 139 ] || break
        done
        grep -q "^exported" "$work/$format-$case.log" \
            || fail "ardour7-lua failed with the $format $case case: $(cat "$work/$format-$case.log")"
        exported="$(ls "$work/exports/$format-$case"*.wav)"
        if [ "$case" = tempo ]; then
            expected="0 2 4 6.6667 9.3333"
            found="$(gesture_times "$exported" 0)"
        else
            expected="1.5 3.5 5.5 7.5"
            found="$(gesture_times "$exported" 1.3)"
        fi
        expect_gestures "$format $case" "$found" "$expected"
        echo "Ardour, $format, $case case: gestures at $found s"
    done
done

echo "Ardour: every VST3 preset loaded; LV2 on a stepped toggle, divisions integer steps; gestures on the song's beats"
