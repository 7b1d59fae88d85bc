#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

// The factory presets: settings chosen by ear on the renderer's built-in loop at 120 BPM. They are
// delivered as files where hosts look for presets (VST3 preset files, LV2 preset entries), never
// as programs: the plug-in keeps its single unnamed program.
namespace zozaruvi::presets
{
struct Preset
{
    const char* name;
    const char* description;

    // Division texts of `speed` and `refresh`, as the plug-in shows them.
    const char* speed;
    const char* refresh;
    float depth, shape, offset, slice, input, mix, output;
    bool on = true;
};

const std::vector<Preset>& factoryPresets();

// Finds a preset by name, ignoring letter case; nullptr when there is none.
const Preset* findPreset (const juce::String& name);

// The preset's real values by parameter ID, in host order: 0 or 1 for `on`, the division index for
// `speed` and `refresh`, the value in the parameter's own range for the others.
std::vector<std::pair<juce::String, float>> realValues (const Preset& preset);

// Sets every parameter of the processor to the preset's value, as a host's automation would.
void applyPreset (const Preset& preset, juce::AudioProcessor& processor);

// The processor's saved state with the preset applied, as getStateInformation writes it.
juce::MemoryBlock stateFor (const Preset& preset);

// A file name for the preset: its name with characters that some file systems refuse replaced.
juce::String fileNameFor (const Preset& preset);
} // namespace zozaruvi::presets
