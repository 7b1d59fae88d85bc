#pragma once

// Hostile material for the host-level tests: random automation, tempos, transport changes and
// input signals, and the checks every output block must pass.

#include "Vst3Host.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

namespace hosttest
{
enum class Signal
{
    silence,
    noise,
    dcPositive,
    dcNegative,
    dcHalf,
    plusInfinity,
    minusInfinity,
    nan,
    specialsInNoise,
    huge,
    denormal,
    count
};

inline const char* signalName (Signal s)
{
    static const char* names[] { "silence", "full-scale noise",           "DC +1", "DC -1",    "DC 0.5", "+inf", "-inf",
                                 "NaN",     "noise with inf/NaN samples", "1e30",  "denormals" };
    return names[static_cast<int> (s)];
}

inline void fillInput (AudioDriver& audio, int numSamples, Signal signal, std::mt19937& rng)
{
    std::uniform_real_distribution<float> fullScale (-1.0f, 1.0f);
    std::uniform_int_distribution<int> rare (0, 63);

    for (int c = 0; c < audio.channels(); ++c)
    {
        auto* x = audio.input (c);
        for (int i = 0; i < numSamples; ++i)
        {
            switch (signal)
            {
                case Signal::silence: x[i] = 0.0f; break;
                case Signal::noise: x[i] = fullScale (rng); break;
                case Signal::dcPositive: x[i] = 1.0f; break;
                case Signal::dcNegative: x[i] = -1.0f; break;
                case Signal::dcHalf: x[i] = 0.5f; break;
                case Signal::plusInfinity: x[i] = INFINITY; break;
                case Signal::minusInfinity: x[i] = -INFINITY; break;
                case Signal::nan: x[i] = NAN; break;
                case Signal::huge: x[i] = (i & 1) != 0 ? 1.0e30f : -1.0e30f; break;
                case Signal::denormal: x[i] = (i & 1) != 0 ? 1.0e-41f : -1.0e-42f; break;
                case Signal::specialsInNoise:
                {
                    const auto r = rare (rng);
                    x[i] = r == 0 ? NAN : r == 1 ? INFINITY : r == 2 ? -INFINITY : fullScale (rng);
                    break;
                }
                case Signal::count: break;
            }
        }
    }
}

// Collects the first problem and a count, so that one broken block does not flood the log.
class OutputChecker
{
public:
    void check (const AudioDriver& audio, int numSamples, const std::string& where)
    {
        for (int c = 0; c < audio.channels(); ++c)
        {
            const auto* y = audio.output (c);
            for (int i = 0; i < numSamples; ++i)
            {
                const auto v = y[i];
                const char* fault = ! std::isfinite (v)                   ? "not finite"
                                    : std::abs (v) > 1.0f                 ? "outside [-1, 1]"
                                    : std::fpclassify (v) == FP_SUBNORMAL ? "denormal"
                                                                          : nullptr;
                if (fault != nullptr)
                    note (where + ", channel " + std::to_string (c) + ", sample " + std::to_string (i) + ": " + fault
                          + " (" + std::to_string (v) + ")");
            }
        }
    }

    void note (const std::string& problem)
    {
        if (problems++ == 0)
            first = problem;
    }

    std::size_t count() const { return problems; }
    const std::string& firstProblem() const { return first; }

private:
    std::size_t problems = 0;
    std::string first;
};

// The plug-in's own parameters (the wrapper's bypass is left alone: bypassing passes the raw
// input, which is the host's business).
inline std::vector<Parameter> automatableParameters (const Instance& plugin)
{
    std::vector<Parameter> result;
    for (const auto& p : plugin.parameters())
        if ((p.flags & Vst::ParameterInfo::kIsBypass) == 0 && (p.flags & Vst::ParameterInfo::kCanAutomate) != 0)
            result.push_back (p);
    return result;
}

// A value across the whole range, with the ends and (for stepped parameters) exact steps often.
inline double randomNormalised (const Parameter& p, std::mt19937& rng)
{
    std::uniform_int_distribution<int> kind (0, 5);
    std::uniform_real_distribution<double> anywhere (0.0, 1.0);
    switch (kind (rng))
    {
        case 0: return 0.0;
        case 1: return 1.0;
        case 2:
            if (p.stepCount > 0)
                return std::uniform_int_distribution<int> (0, p.stepCount) (rng) / static_cast<double> (p.stepCount);
            return anywhere (rng);
        default: return anywhere (rng);
    }
}
} // namespace hosttest
