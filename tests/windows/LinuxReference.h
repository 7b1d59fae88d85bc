#pragma once

// A Windows rendering against the Linux build's rendering of the same fixed case, which the test
// command writes first and names in an environment variable.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace moduletest
{
inline std::vector<float> linuxRendering (const char* variable)
{
    const auto* path = std::getenv (variable);
    if (path == nullptr)
        return {};
    std::ifstream file (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::vector<float> reference (bytes.size() / sizeof (float));
    std::memcpy (reference.data(), bytes.data(), reference.size() * sizeof (float));
    return reference;
}

inline void expectLinuxRendering (const char* variable, const std::vector<float>& windows)
{
    const auto reference = linuxRendering (variable);
    ASSERT_FALSE (reference.empty()) << variable << " names the Linux build's rendering";
    ASSERT_EQ (windows.size(), reference.size());

    // The arithmetic is the same single-precision code with contraction off on both, but the
    // two C runtimes' tanhf (the soft clipper) may differ in the last bit; a millionth is far
    // below anything audible and far above such differences.
    constexpr float tolerance = 1.0e-6f;
    float largest = 0.0f, energy = 0.0f;
    size_t differing = 0, worst = 0;
    for (size_t i = 0; i < windows.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (windows[i])) << "sample " << i;
        const auto difference = std::abs (windows[i] - reference[i]);
        differing += difference > 0.0f ? 1 : 0;
        if (difference > largest)
        {
            largest = difference;
            worst = i;
        }
        energy += std::abs (reference[i]);
    }
    EXPECT_GT (energy, 1000.0f) << "the fixed case should not be silence";
    EXPECT_LE (largest, tolerance) << "at value " << worst << " of " << windows.size() << ", " << differing
                                   << " differ";
    std::cout << "[ fixed case ] " << differing << " of " << windows.size() << " values differ, by at most " << largest
              << "\n";
}
} // namespace moduletest
