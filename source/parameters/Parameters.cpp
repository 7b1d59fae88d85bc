#include "parameters/Parameters.h"

#include "engine/Divisions.h"

#include <cmath>

namespace zozaruvi
{
juce::String numberText (double value, const juce::String& unit)
{
    const auto number = (value > -0.005 && value < 0.005) ? juce::String ("0") : juce::String (value, 2);
    return number + unit;
}

float numberFromText (const juce::String& text)
{
    // "nan" parses as a number but is none: treated like any text without one, so it never
    // reaches a parameter (the framework limits every other value, infinities included).
    const auto value = text.getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}

juce::StringArray divisionTexts()
{
    juce::StringArray texts;
    for (const auto* text : divisions::texts)
        texts.add (text);
    return texts;
}

// The maximum length is ignored: hosts get the whole text.
juce::String percentText (float value, int) { return numberText (value, " %"); }

juce::String decibelText (float value, int) { return numberText (value, " dB"); }

const Parameter& parameterWithId (const juce::String& id)
{
    for (const auto* row : parameterTable)
        if (id == row->id)
            return *row;

    // Only the IDs above are ever asked for.
    jassertfalse;
    return parameters::on;
}
} // namespace zozaruvi
