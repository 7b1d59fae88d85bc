#include "processor/Presets.h"

#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

namespace zozaruvi::presets
{
const std::vector<Preset>& factoryPresets()
{
    // Every preset sets input -6 dB and output +2 dB: unity gain through both soft clippers for
    // quiet material, and a low enough drive that loud material between the gestures stays within
    // a third of a decibel of dry. With natural stops a brake at `depth` 100 comes to a dead stop
    // at `shape` 0 (a late, sudden stop, as a hand on the platter) and at `shape` 33 (an earlier,
    // gradual one, as a tape running down); in between it rocks back by a hair, inaudibly. Each
    // preset names only the values it moves away from their defaults.
    static const std::vector<Preset> table {
        { "Quarter Brake",
          "A quarter-note brake to a dead stop on the downbeat of every bar, then straight back in",
          { { parameters::speed, "1/2" },
            { parameters::refresh, "1 BAR" },
            { parameters::shape, 0.0f },
            { parameters::slice, -100.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "Half-Bar Tape Stop",
          "Every two bars the tape runs down to a dead stop over half a bar, then the track starts again",
          { { parameters::speed, "1 BAR" },
            { parameters::refresh, "2 BARS" },
            { parameters::shape, 33.0f },
            { parameters::offset, 50.0f },
            { parameters::slice, -100.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "Two-Bar Spin-Down",
          "A bar winding down to a dead stop and a bar spinning back up to speed, handed back to the track as it "
          "gets there",
          { { parameters::speed, "2 BARS" },
            { parameters::refresh, "2 BARS" },
            { parameters::shape, 0.0f },
            { parameters::slice, -10.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "Half-Bar Slowdown",
          "Every two bars the tape winds down over half a bar to under a third of its speed, then the track resumes",
          { { parameters::speed, "1 BAR" },
            { parameters::refresh, "2 BARS" },
            { parameters::shape, 100.0f },
            { parameters::offset, 50.0f },
            { parameters::slice, -100.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "One-Bar Spin-Down",
          "Every two bars a half-bar wind-down, then a restart from standstill that hands over to the track as it "
          "reaches normal speed",
          { { parameters::speed, "1 BAR" },
            { parameters::refresh, "2 BARS" },
            { parameters::shape, 100.0f },
            { parameters::slice, -20.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "Triplet Stutter",
          "Sixteenth-triplet repeats on every eighth triplet",
          { { parameters::speed, "1/16 T" },
            { parameters::refresh, "1/8 T" },
            { parameters::depth, 30.0f },
            { parameters::shape, 100.0f },
            { parameters::slice, -40.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "Dotted Stutter",
          "Dotted-sixteenth repeats that roll across the beat",
          { { parameters::speed, "1/16 D" },
            { parameters::refresh, "1/8 D" },
            { parameters::depth, 30.0f },
            { parameters::shape, 100.0f },
            { parameters::slice, -20.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "Off-Beat Scratch",
          "An eighth-note scratch on every off-beat",
          { { parameters::speed, "1/8" },
            { parameters::refresh, "1/4" },
            { parameters::shape, 100.0f },
            { parameters::offset, 50.0f },
            { parameters::slice, -16.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "Bar-End Fill",
          "A scratch on the last beat of every bar, a fill into the next one",
          { { parameters::speed, "1/4" },
            { parameters::refresh, "1 BAR" },
            { parameters::shape, 100.0f },
            { parameters::offset, 75.0f },
            { parameters::slice, -8.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "Subtle Wobble",
          "A light eighth-note wobble blended under the dry track",
          { { parameters::speed, "1/8" },
            { parameters::refresh, "1/8" },
            { parameters::depth, 0.0f },
            { parameters::shape, 100.0f },
            { parameters::slice, -16.0f },
            { parameters::mix, 30.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "Overshoot Spin-Up",
          "A gentle brake, then a spin-up from standstill that shoots past twice normal speed before the track returns",
          { { parameters::speed, "1/2" },
            { parameters::refresh, "1 BAR" },
            { parameters::shape, 100.0f },
            { parameters::slice, -3.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "Soft Landing",
          "Quarter-note scratches whose ends give way to the dry track",
          { { parameters::speed, "1/4" },
            { parameters::refresh, "1/2" },
            { parameters::depth, 70.0f },
            { parameters::shape, 100.0f },
            { parameters::slice, -50.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "Dry Attack",
          "A quarter-note scratch a sixteenth after beats one and three, so the drums' attack passes dry",
          { { parameters::speed, "1/4" },
            { parameters::refresh, "1/2" },
            { parameters::shape, 100.0f },
            { parameters::offset, 12.5f },
            { parameters::slice, -8.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
        { "Parallel Scratch",
          "Quarter-note scratches every half note, mixed evenly with the dry track",
          { { parameters::speed, "1/4" },
            { parameters::refresh, "1/2" },
            { parameters::shape, 100.0f },
            { parameters::slice, -8.0f },
            { parameters::mix, 50.0f },
            { parameters::input, -6.0f },
            { parameters::output, 2.0f } } },
    };
    return table;
}

const Preset* findPreset (const juce::String& name)
{
    for (const auto& preset : factoryPresets())
        if (name.trim().equalsIgnoreCase (preset.name))
            return &preset;
    return nullptr;
}

std::vector<std::pair<juce::String, float>> realValues (const Preset& preset)
{
    std::vector<std::pair<juce::String, float>> values;
    for (const auto* row : parameterTable)
    {
        auto value = row->defaultValue;
        for (const auto& setting : preset.settings)
            if (setting.parameter == row)
                value = setting.division != nullptr ? static_cast<float> (divisionTexts().indexOf (setting.division))
                                                    : setting.value;
        values.emplace_back (row->id, value);
    }
    return values;
}

void applyPreset (const Preset& preset, juce::AudioProcessor& processor)
{
    if (auto* plugin = dynamic_cast<OBZozaruviAudioProcessor*> (&processor))
    {
        plugin->setCycleStart (preset.cycleStart);
        plugin->setStops (preset.stops);
    }

    for (const auto& [id, value] : realValues (preset))
    {
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr || ranged->getParameterID() != id)
                continue;
            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
            ranged->endChangeGesture();
        }
    }
}

juce::MemoryBlock stateFor (const Preset& preset)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    applyPreset (preset, *processor);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    return state;
}

juce::String fileNameFor (const Preset& preset) { return juce::File::createLegalFileName (preset.name); }
} // namespace zozaruvi::presets
