#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace zozaruvi
{
// Gain of a level in dB; exactly 0 at or below -100 dB.
inline float decibelsToGain (float level) noexcept
{
    return level > -100.0f ? std::pow (10.0f, level * 0.05f) : 0.0f;
}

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

// The -3 dB trim that undoes the engine's +3 dB drive into its saturator.
inline const float trimGain = std::pow (10.0f, -0.15f);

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
} // namespace zozaruvi
