#include "processor/Presets.h"

#include "processor/Parameters.h"

namespace zozaruvi::presets
{
const std::vector<Preset>& factoryPresets()
{
    // The output levels bring each preset's loudness on the built-in loop to within half a decibel
    // of the dry loop, so that comparing with the plug-in bypassed is fair. A negative slice fades
    // to the dry track before each gesture ends, so no preset clicks there; shape 100 passes the
    // jump at mid-gesture without a click wherever the move need not brake to a standstill.
    // name, description, speed, refresh, depth, shape, offset, slice, input, mix, output
    static const std::vector<Preset> table {
        { "Quarter Brake", "A quarter-note brake to a standstill on the downbeat of every bar, then straight back in",
          "1/2", "1 BAR", 100.0f, 20.0f, 0.0f, -100.0f, 0.0f, 100.0f, -4.5f },
        { "Half-Bar Tape Stop", "The tape winds down over half a bar every two bars, then the track resumes", "1 BAR",
          "2 BARS", 100.0f, 0.0f, 50.0f, -100.0f, 0.0f, 100.0f, -4.0f },
        { "Two-Bar Spin-Down", "A slow bar-long wind-down and restart, once every two bars", "2 BARS", "2 BARS", 100.0f,
          0.0f, 0.0f, -3.0f, 0.0f, 100.0f, -6.5f },
        { "Triplet Stutter", "Sixteenth-triplet repeats on every eighth triplet", "1/16 T", "1/8 T", 30.0f, 100.0f,
          0.0f, -40.0f, 0.0f, 100.0f, -5.5f },
        { "Dotted Stutter", "Dotted-sixteenth repeats that roll across the beat", "1/16 D", "1/8 D", 30.0f, 100.0f,
          0.0f, -20.0f, 0.0f, 100.0f, -5.5f },
        { "Off-Beat Scratch", "An eighth-note scratch on every off-beat", "1/8", "1/4", 100.0f, 100.0f, 50.0f, -16.0f,
          0.0f, 100.0f, -6.5f },
        { "Bar-End Fill", "A scratch on the last beat of every bar, a fill into the next one", "1/4", "1 BAR", 100.0f,
          100.0f, 75.0f, -8.0f, 0.0f, 100.0f, -3.5f },
        { "Subtle Wobble", "A light eighth-note wobble blended under the dry track", "1/8", "1/8", 0.0f, 100.0f, 0.0f,
          -16.0f, 0.0f, 30.0f, -3.0f },
        { "Overshoot Spin-Up",
          "A gentle brake, then a spin-up from standstill that shoots past twice normal speed before the track returns",
          "1/2", "1 BAR", 100.0f, 100.0f, 0.0f, -3.0f, 0.0f, 100.0f, -6.5f },
        { "Soft Landing", "Quarter-note scratches whose ends give way to the dry track", "1/4", "1/2", 70.0f, 100.0f,
          0.0f, -50.0f, 0.0f, 100.0f, -7.0f },
        { "Dry Attack",
          "A late brake: the drums' attack plays on at almost normal speed before each quarter-note scratch takes over",
          "1/4", "1/2", 100.0f, 0.0f, 0.0f, -8.0f, 0.0f, 100.0f, -7.5f },
        { "Parallel Scratch", "Quarter-note scratches every half note, mixed evenly with the dry track", "1/4", "1/2",
          100.0f, 100.0f, 0.0f, -8.0f, 0.0f, 50.0f, -4.5f },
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
    const auto divisions = divisionTexts();
    return {
        { ids::on, preset.on ? 1.0f : 0.0f },
        { ids::speed, static_cast<float> (divisions.indexOf (preset.speed)) },
        { ids::refresh, static_cast<float> (divisions.indexOf (preset.refresh)) },
        { ids::depth, preset.depth },
        { ids::shape, preset.shape },
        { ids::offset, preset.offset },
        { ids::slice, preset.slice },
        { ids::input, preset.input },
        { ids::mix, preset.mix },
        { ids::output, preset.output },
    };
}

void applyPreset (const Preset& preset, juce::AudioProcessor& processor)
{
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
