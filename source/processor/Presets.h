#pragma once

#include "engine/TurntableEngine.h"
#include "parameters/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

// The factory presets: settings chosen by ear on the renderer's built-in loop at 120 BPM. They are
// delivered as files where hosts look for presets (VST3 preset files, LV2 preset entries), never
// as programs: the plug-in keeps its single unnamed program.
namespace zozaruvi::presets
{
// One parameter's value in a preset, by the parameter's named row: a number in the parameter's own
// range (0 or 1 for the switch), or for `speed` and `refresh` a division text as the plug-in shows it.
struct Setting
{
    constexpr Setting (const Parameter& row, float number) : parameter (&row), value (number) {}
    constexpr Setting (const Parameter& row, const char* divisionText) : parameter (&row), division (divisionText) {}

    const Parameter* parameter;
    float value = 0.0f;
    const char* division = nullptr;
};

struct Preset
{
    const char* name;
    const char* description;

    // A parameter the preset leaves out keeps its default.
    std::vector<Setting> settings;

    // Every factory preset is named after a place in the bar, so its gestures follow the song's.
    CycleStart cycleStart = CycleStart::songBars;

    // How the replay stops, saved with the preset's state as the cycle start is. Every factory
    // preset stops as a record does, fading with its speed and meeting the track without a click.
    Stops stops = Stops::natural;
};

const std::vector<Preset>& factoryPresets();

// Finds a preset by name, ignoring letter case; nullptr when there is none.
const Preset* findPreset (const juce::String& name);

// The preset's real value of every parameter, by ID in host order: 0 or 1 for `on`, the division
// index for `speed` and `refresh`, the value in the parameter's own range for the others. A
// division text that names no division gives -1.
std::vector<std::pair<juce::String, float>> realValues (const Preset& preset);

// Sets every parameter of the processor to the preset's value, as a host's automation would, and
// the settings beside them: the placement of the cycles and the stops.
void applyPreset (const Preset& preset, juce::AudioProcessor& processor);

// The processor's saved state with the preset applied, as getStateInformation writes it.
juce::MemoryBlock stateFor (const Preset& preset);

// A file name for the preset: its name with characters that some file systems refuse replaced.
juce::String fileNameFor (const Preset& preset);
} // namespace zozaruvi::presets
