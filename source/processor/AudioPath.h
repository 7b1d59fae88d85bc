#pragma once

#include "engine/TurntableEngine.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace zozaruvi
{
// Gain of a level in dB; exactly 0 at or below -100 dB.
inline float decibelsToGain (float level) noexcept { return level > -100.0f ? std::pow (10.0f, level * 0.05f) : 0.0f; }

// Odd cubic soft clipper: slope 1.5 at 0, flat and exactly ±1 at ±1.
inline float softClip (float x) noexcept
{
    // A NaN would pass both limits unchanged and reach the host's output.
    if (std::isnan (x))
        return 0.0f;

    const auto limited = static_cast<double> (juce::jlimit (-1.0f, 1.0f, x));
    const auto shaped = static_cast<float> (1.5 * limited - 0.5 * limited * limited * limited);
    return juce::jlimit (-1.0f, 1.0f, shaped);
}

// The trim that takes the engine's drive into its saturation off again.
inline const float trimGain = std::pow (10.0f, -saturationDriveDecibels / 20.0f);

// Converts a level in dB to a gain, recomputing only when the level changes.
class GainFromDecibels
{
public:
    float operator() (float level) noexcept
    {
        if (! juce::exactlyEqual (level, lastLevel))
        {
            lastLevel = level;
            lastGain = decibelsToGain (level);
        }
        return lastGain;
    }

private:
    float lastLevel = 0.0f;
    float lastGain = 1.0f;
};

// What one sample of the output stage uses: `mix` in percent and `output` in dB.
struct MixAndOutput
{
    float mix = 100.0f;
    float output = 0.0f;
};

// The gain path around the engine: input gain and clipper before it; the mix of dry and wet,
// output gain, trim and the second clipper after it. Each sample's levels are read once and used
// for every channel of that sample, so a change that lands while a sample is being worked on
// reaches all of its channels at the next sample, never one channel before the other.
class GainPath
{
public:
    // In place on `channels`; `inputLevel()` gives the sample's `input` in dB.
    template <typename InputLevel>
    void conditionInput (float* const* channels, int numChannels, int numSamples, InputLevel&& inputLevel) noexcept
    {
        for (auto i = 0; i < numSamples; ++i)
        {
            const auto gain = inputGain (inputLevel());
            for (auto channel = 0; channel < numChannels; ++channel)
                channels[channel][i] = softClip (channels[channel][i] * gain);
        }
    }

    // Replaces the conditioned dry signal in `channels` with the output; `levels()` gives the
    // sample's MixAndOutput.
    template <typename Levels>
    void mixToOutput (float* const* channels, const float* const* wet, int numChannels, int numSamples,
                      Levels&& levels) noexcept
    {
        for (auto i = 0; i < numSamples; ++i)
        {
            const auto sample = levels();
            const auto m = sample.mix / 100.0f;
            const auto gain = outputGain (sample.output);
            for (auto channel = 0; channel < numChannels; ++channel)
            {
                const auto y = (1.0f - m) * channels[channel][i] + m * wet[channel][i];
                channels[channel][i] = softClip ((gain * y) * trimGain);
            }
        }
    }

private:
    GainFromDecibels inputGain, outputGain;
};
} // namespace zozaruvi
