#pragma once

#include "engine/TurntableEngine.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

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

// A level that moves to each new target in a straight line over `rampSamples` samples, or jumps
// there when that is 0. The first target after a reset is taken at once.
class Ramp
{
public:
    float next (float target, int32_t rampSamples) noexcept
    {
        if (! started || ! juce::exactlyEqual (target, goal))
        {
            remaining = started ? juce::jmax (0, rampSamples) : 0;
            step = remaining > 0 ? (target - current) / static_cast<float> (remaining) : 0.0f;
            if (remaining == 0)
                current = target;
            goal = target;
            started = true;
        }

        if (remaining > 0)
            current = --remaining == 0 ? goal : current + step;
        return current;
    }

    void reset() noexcept { started = false; }

private:
    float current = 0.0f;
    float goal = 0.0f;
    float step = 0.0f;
    int32_t remaining = 0;
    bool started = false;
};

// What one sample of the output stage uses: `mix` in percent and `output` in dB.
struct MixAndOutput
{
    float mix = 100.0f;
    float output = 0.0f;
};

// The gain path around the engine: input gain and clipper before it; the mix of dry and wet,
// output gain, trim and the second clipper after it. With a ramp length, a change of `input`,
// `mix` or `output` glides over it instead of stepping. Each sample's levels are read once and used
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
            const auto gain = inputRamp.next (inputGain (inputLevel()), rampSamples);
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
            const auto m = mixRamp.next (sample.mix / 100.0f, rampSamples);
            const auto gain = outputRamp.next (outputGain (sample.output), rampSamples);
            for (auto channel = 0; channel < numChannels; ++channel)
            {
                const auto y = (1.0f - m) * channels[channel][i] + m * wet[channel][i];
                channels[channel][i] = softClip ((gain * y) * trimGain);
            }
        }
    }

    // 0 for steps. A new length applies to the next change.
    void setRampSamples (int32_t samples) noexcept { rampSamples = samples; }

    // The next levels are taken at once, as after a fresh start.
    void reset() noexcept
    {
        inputRamp.reset();
        mixRamp.reset();
        outputRamp.reset();
    }

private:
    GainFromDecibels inputGain, outputGain;
    Ramp inputRamp, mixRamp, outputRamp;
    int32_t rampSamples = 0;
};
} // namespace zozaruvi
