#pragma once

#include <cstdint>

namespace zozaruvi
{
// A 10 ms linear fade between two values, advanced by one step per call of `next`.
class Crossfade
{
public:
    float sampleRate = 44100.0f;
    float durationSeconds = 0.01f;
    int32_t position = 0;
    bool finished = false;

    void arm() noexcept
    {
        position = 0;
        finished = false;
    }

    float next (float from, float to) noexcept
    {
        if (finished)
            return to;

        const auto steps = static_cast<int32_t> (durationSeconds * sampleRate);

        if (position >= steps)
        {
            finished = true;
            return to;
        }

        const auto ratio = static_cast<float> (position) / static_cast<float> (steps);
        ++position;
        return (1.0f - ratio) * from + ratio * to;
    }
};
} // namespace zozaruvi
