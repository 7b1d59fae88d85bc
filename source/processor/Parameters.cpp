/*
 * The IDs hosts store and the names they show, one fixed string per parameter, and the number
 * formatting and parsing that the number rows use for their value texts.
 */
#include "processor/Parameters.h"

namespace zozaruvi::ids
{
const juce::String on { "on" }, speed { "speed" }, refresh { "refresh" }, depth { "depth" },
    shape { "shape" }, offset { "offset" }, slice { "slice" }, input { "input" }, mix { "mix" },
    output { "output" };
}

namespace zozaruvi::names
{
const juce::String on { "On" }, speed { "Speed" }, refresh { "Refresh" }, depth { "Depth" },
    shape { "Shape" }, offset { "Offset" }, slice { "Slice" }, input { "Input" }, mix { "Mix" },
    output { "Output" };
}

namespace zozaruvi
{
juce::String numberText (double value, const juce::String& unit)
{
    // Rounding to two decimals would print -0.004 as "-0.00", so that band prints "0"; 3.5 with "
    // %" gives "3.50 %".
    const auto number = (value > -0.005 && value < 0.005) ? juce::String ("0") : juce::String (value, 2);
    return number + unit;
}

float numberFromText (const juce::String& text)
{
    return text.getFloatValue();
}
} // namespace zozaruvi
