#pragma once

// Fixed renderings through the built module, the same on every platform: exact input (integer
// arithmetic only, no library maths), parameters set by ID, the host's tempo and play state.
// Linux and Windows builds of the module must agree on them. The first has changes inside blocks,
// a stop and a restart at another tempo; the second, at 90 BPM and playing throughout, changes
// parameters at block starts only, so that any host's way of setting parameters renders it.

#include "Vst3Host.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace hosttest
{
constexpr double fixedCaseSampleRate = 48000.0;
constexpr int fixedCaseBlockSize = 512;
constexpr int fixedCaseBlocks = 240;

// The input of both cases: triangles of 218 and 97 samples and a little linear-congruential noise;
// every value is an exact float, the same everywhere.
class FixedCaseInput
{
public:
    void fill (float* left, float* right, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i, ++sample)
        {
            noise = noise * 1664525u + 1013904223u;
            const auto hiss = static_cast<float> (static_cast<int> (noise >> 20) - 2048) / 65536.0f;
            left[i] = static_cast<float> (std::abs (sample % 218 - 109) - 54) / 80.0f + hiss;
            right[i] = static_cast<float> (std::abs (sample % 97 - 48) - 24) / 40.0f - hiss;
        }
    }

private:
    std::uint32_t noise = 12345;
    long sample = 0;
};

// The second case: parameters by name and normalised value, each at the start of its block.
constexpr double alignedCaseTempo = 90.0;
constexpr int alignedCaseBlocks = 240;

struct AlignedCaseSetting
{
    int block;
    const char* parameter;
    double value;
};

inline const AlignedCaseSetting alignedCaseSettings[] {
    { 0, "Speed", 0.7 },   { 0, "Depth", 0.8 }, { 0, "Shape", 0.6 },     { 0, "Slice", 0.35 },  { 0, "Input", 0.7 },
    { 90, "Depth", 0.45 }, { 90, "Mix", 0.8 },  { 140, "Offset", 0.25 }, { 170, "Speed", 0.3 }, { 200, "Output", 0.4 },
};

// Renders the second case through any host: set (name, value) sets a parameter before its
// block, process() runs one block of fixedCaseBlockSize from the two inputs to the two outputs.
template <typename Set, typename Process>
std::vector<float> renderAlignedCase (float* const inputs[2], const float* const outputs[2], Set&& set,
                                      Process&& process)
{
    FixedCaseInput input;
    std::vector<float> rendered;
    for (int block = 0; block < alignedCaseBlocks; ++block)
    {
        input.fill (inputs[0], inputs[1], fixedCaseBlockSize);
        for (const auto& setting : alignedCaseSettings)
            if (setting.block == block && ! set (setting.parameter, setting.value))
                return {};
        if (! process())
            return {};
        for (int c = 0; c < 2; ++c)
            rendered.insert (rendered.end(), outputs[c], outputs[c] + fixedCaseBlockSize);
    }
    return rendered;
}

// Both channels of every block one after the other; empty when the module could not run.
inline std::vector<float> renderFixedCase()
{
    Instance plugin;
    if (! plugin.valid() || ! plugin.start (fixedCaseSampleRate, 2, fixedCaseBlockSize))
        return {};

    AudioDriver audio (2, fixedCaseBlockSize, fixedCaseSampleRate);
    FixedCaseInput input;
    std::vector<float> rendered;

    for (int block = 0; block < fixedCaseBlocks; ++block)
    {
        input.fill (audio.input (0), audio.input (1), fixedCaseBlockSize);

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

// The second case through the VST3 module.
inline std::vector<float> renderAlignedCaseVst3()
{
    Instance plugin;
    if (! plugin.valid() || ! plugin.start (fixedCaseSampleRate, 2, fixedCaseBlockSize))
        return {};

    AudioDriver audio (2, fixedCaseBlockSize, fixedCaseSampleRate);
    audio.setTransport (alignedCaseTempo, true);
    float* const inputs[] { audio.input (0), audio.input (1) };
    const float* const outputs[] { audio.output (0), audio.output (1) };
    return renderAlignedCase (
        inputs, outputs,
        [&] (const char* parameter, double value) { return audio.changes().add (plugin.idOf (parameter), 0, value); },
        [&] { return audio.process (plugin.audio(), fixedCaseBlockSize) == Steinberg::kResultOk; });
}
} // namespace hosttest
