#pragma once

// Shared by the fuzz targets: one-time framework set-up, and the checks whose failure counts as
// a finding (libFuzzer saves the input that triggered the abort).

#include "../TestPlayHead.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace fuzzing
{
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

// The framework's singletons are made once, before the first input, so that leak checks per
// input see only what the input itself leaves behind. The framework stays up until the process
// ends: shutting it down from a static destructor would run after its own statics are gone.
inline void initialiseOnce()
{
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void) juce;
    static const bool warmedUp = [] {
        OBZozaruviAudioProcessor processor;
        processor.prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        for (auto* parameter : processor.getParameters())
            parameter->getValueForText (parameter->getText (0.5f, 64));
        return true;
    }();
    (void) warmedUp;
}

// Every parameter inside its range and every engine member consistent with it.
inline void requireSaneParameters (OBZozaruviAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto normalised = parameter->getValue();
        require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
                 "normalised value outside [0, 1]");
    }

    // The engine member of each parameter holds what the parameter's value feeds it, within the
    // parameter's range.
    const auto& parameters = processor.getParameters();
    for (size_t i = 0; i < zozaruvi::parameterTable.size(); ++i)
    {
        const auto& row = *zozaruvi::parameterTable[i];
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (parameters[(int) i]);
        zozaruvi::TurntableEngine fed;
        row.member.feed (fed, parameter->convertFrom0to1 (parameter->getValue()));
        const auto current = row.member.current (processor.engine);
        require (juce::exactlyEqual (current, row.member.current (fed)),
                 "engine member not what its parameter feeds it");
        require (std::isfinite (current) && current >= row.start && current <= row.end,
                 "engine member outside its parameter's range");
    }
}

// The plug-in's promise to every host: output finite and within [-1, 1].
inline void requireBoundedOutput (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            require (std::abs (buffer.getSample (c, i)) <= 1.0f, "output sample not finite or outside [-1, 1]");
}
} // namespace fuzzing
