#pragma once

#include <juce_core/juce_core.h>

// Parameter IDs and display names, shared by the processor and the editor. Hosts automate and
// projects store the parameters by these IDs, so they never change.
namespace zozaruvi::ids
{
extern const juce::String on, speed, refresh, depth, shape, offset, slice, input, mix, output;
}

namespace zozaruvi::names
{
extern const juce::String on, speed, refresh, depth, shape, offset, slice, input, mix, output;
}

namespace zozaruvi
{
constexpr int parameterVersionHint = 1;

// "0" inside ±0.005, otherwise two decimals, followed by the unit (" %" or " dB").
juce::String numberText (double value, const juce::String& unit);

// The leading number of a typed or host-supplied text; units and anything else after it are ignored.
float numberFromText (const juce::String& text);

// The twenty division texts of `speed` and `refresh`, in host order.
juce::StringArray divisionTexts();
} // namespace zozaruvi
