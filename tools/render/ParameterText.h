#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace zozaruvi::render
{
// A value text read the way the plug-in reads it, ready for setValueNotifyingHost.
struct ParameterValue
{
    float normalised = 0.0f;
    // Set when the number lay outside the parameter's range and was limited, as the plug-in does.
    juce::String limitNote;
};

// The processor's parameter with this ID, or nullptr.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);

// "on, speed, refresh, ..." in the host's order.
juce::String parameterIdList (juce::AudioProcessor& processor);

// What the parameter accepts, in words: its choice texts, its boolean words or its number range.
juce::String acceptedValues (const juce::RangedAudioParameter& parameter);

// Reads `text` with the parameter's own conversion. Texts the plug-in would silently turn into
// something else (an unknown choice, a word where a number belongs) are refused with a message
// naming the parameter and what it accepts.
std::optional<ParameterValue> readValueText (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                             juce::String& error);

// Length of the number at the start of `text` (after white space), or 0 when there is none.
int leadingNumberLength (const juce::String& text);
} // namespace zozaruvi::render
