#pragma once

// One fixed rendering through the built module, the same on every platform: exact input (integer
// arithmetic only, no library maths), parameters set by ID, the host's tempo and play state, a
// stop and a restart at another tempo. Linux and Windows builds of the module must agree on it.

#include "Vst3Host.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace hosttest
{
constexpr double fixedCaseSampleRate = 48000.0;
constexpr int fixedCaseBlockSize = 512;
constexpr int fixedCaseBlocks = 240;

// Both channels of every block one after the other; empty when the module could not run.
inline std::vector<float> renderFixedCase()
{
    Instance plugin;
    if (! plugin.valid() || ! plugin.start (fixedCaseSampleRate, 2, fixedCaseBlockSize))
        return {};

    AudioDriver audio (2, fixedCaseBlockSize, fixedCaseSampleRate);
    std::vector<float> rendered;
    std::uint32_t noise = 12345;
    long sample = 0;

    for (int block = 0; block < fixedCaseBlocks; ++block)
    {
        for (int i = 0; i < fixedCaseBlockSize; ++i, ++sample)
        {
            // Triangles of 218 and 97 samples and a little linear-congruential noise: every value
            // is an exact float, the same everywhere.
            const auto left = static_cast<float> (std::abs (sample % 218 - 109) - 54) / 80.0f;
            const auto right = static_cast<float> (std::abs (sample % 97 - 48) - 24) / 40.0f;
            noise = noise * 1664525u + 1013904223u;
            const auto hiss = static_cast<float> (static_cast<int> (noise >> 20) - 2048) / 65536.0f;
            audio.input (0)[i] = left + hiss;
            audio.input (1)[i] = right - hiss;
        }

        if (block == 0)
        {
            audio.setTransport (97.0, true);
            audio.changes().add (plugin.idOf ("Speed"), 0, 0.7);
            audio.changes().add (plugin.idOf ("Depth"), 0, 0.8);
            audio.changes().add (plugin.idOf ("Shape"), 0, 0.6);
            audio.changes().add (plugin.idOf ("Slice"), 0, 0.35);
            audio.changes().add (plugin.idOf ("Input"), 0, 0.7);
        }
        else if (block == 90)
        {
            audio.changes().add (plugin.idOf ("Depth"), 123, 0.45);
            audio.changes().add (plugin.idOf ("Mix"), 300, 0.8);
        }
        else if (block == 140)
        {
            audio.setTransport (97.0, false);
        }
        else if (block == 160)
        {
            audio.setTransport (121.0, true);
            audio.changes().add (plugin.idOf ("Offset"), 0, 0.25);
        }

        if (audio.process (plugin.audio(), fixedCaseBlockSize) != Steinberg::kResultOk)
            return {};

        for (int c = 0; c < 2; ++c)
            rendered.insert (rendered.end(), audio.output (c), audio.output (c) + fixedCaseBlockSize);
    }
    return rendered;
}
} // namespace hosttest
