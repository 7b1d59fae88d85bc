#include "ParameterText.h"

namespace zozaruvi::render
{
namespace
{
const juce::StringArray booleanWords { "on", "off", "true", "false", "yes", "no", "1", "0" };

// The unit the parameter writes after its number (" %", " dB" or nothing), taken from its own text.
juce::String unitOf (const juce::RangedAudioParameter& parameter)
{
    const auto text = parameter.getText (parameter.getDefaultValue(), 0);
    const auto numberLength = leadingNumberLength (text);
    return numberLength > 0 ? text.substring (numberLength).trim() : juce::String();
}

// A range end as a person writes it: "0", "-24", "100", never "100.00".
juce::String compactNumber (float value)
{
    return juce::String (value, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

std::optional<ParameterValue> readBoolean (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    if (! booleanWords.contains (text.trim(), true))
        return std::nullopt;
    return ParameterValue { parameter.getValueForText (text.trim()), {} };
}

std::optional<ParameterValue> readChoice (const juce::AudioParameterChoice& choice, const juce::String& text)
{
    const auto trimmed = text.trim();
    auto index = choice.choices.indexOf (trimmed, false);
    if (index < 0)
        index = choice.choices.indexOf (trimmed, true);
    if (index < 0)
        return std::nullopt;
    const juce::RangedAudioParameter& parameter = choice;
    return ParameterValue { parameter.getValueForText (choice.choices[index]), {} };
}

std::optional<ParameterValue> readNumber (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto numberLength = leadingNumberLength (text);
    if (numberLength == 0)
        return std::nullopt;

    // Only the parameter's own unit may follow the number; anything else is more likely a typo
    // than something the user wants ignored.
    const auto rest = text.substring (numberLength).trim();
    if (rest.isNotEmpty() && ! rest.equalsIgnoreCase (unitOf (parameter)))
        return std::nullopt;

    ParameterValue value { parameter.getValueForText (text), {} };
    const auto number = text.getDoubleValue();
    const auto& range = parameter.getNormalisableRange();
    if (number < range.start || number > range.end)
        value.limitNote = parameter.getParameterID() + "=" + text.trim() + " lies outside "
                          + compactNumber (range.start) + " to " + compactNumber (range.end) + "; it is limited to "
                          + parameter.getText (value.normalised, 0);
    return value;
}
} // namespace

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == id)
                return ranged;
    return nullptr;
}

juce::String parameterIdList (juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->getParameterID());
    return ids.joinIntoString (", ");
}

juce::String acceptedValues (const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        juce::StringArray quoted;
        for (const auto& text : choice->choices)
            quoted.add (text.quoted());
        return quoted.joinIntoString (", ");
    }

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "on or off";

    const auto& range = parameter.getNormalisableRange();
    const auto unit = unitOf (parameter);
    return "a number from " + compactNumber (range.start) + " to " + compactNumber (range.end)
           + (unit.isEmpty() ? juce::String() : " (" + unit + ")");
}

std::optional<ParameterValue> readValueText (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                             juce::String& error)
{
    std::optional<ParameterValue> value;
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        value = readChoice (*choice, text);
    else if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        value = readBoolean (parameter, text);
    else
        value = readNumber (parameter, text);

    if (! value.has_value())
        error = text.trim().quoted() + " is not a value of " + parameter.getParameterID() + "; it accepts "
                + acceptedValues (parameter);
    return value;
}

int leadingNumberLength (const juce::String& text)
{
    const auto* start = text.toRawUTF8();
    const auto* p = start;
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+' || *p == '-')
        ++p;

    auto digits = 0;
    for (; isDigit (*p); ++p)
        ++digits;
    if (*p == '.')
        for (++p; isDigit (*p); ++p)
            ++digits;
    if (digits == 0)
        return 0;

    if (*p == 'e' || *p == 'E')
    {
        auto* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (isDigit (*exponent))
        {
            while (isDigit (*exponent))
                ++exponent;
            p = exponent;
        }
    }
    return static_cast<int> (p - start);
}
} // namespace zozaruvi::render
