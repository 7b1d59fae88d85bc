#include "Automation.h"

#include "ParameterText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace zozaruvi::render
{
namespace
{
std::optional<double> readWholeNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || leadingNumberLength (trimmed) != trimmed.length())
        return std::nullopt;
    return trimmed.getDoubleValue();
}

std::optional<AutomationEvent> parseLine (const juce::String& line, juce::AudioProcessor& processor,
                                          juce::String& error)
{
    auto tokens = juce::StringArray::fromTokens (line, " \t", "");
    tokens.removeEmptyStrings();
    if (tokens.size() < 3)
    {
        error = "expected SECONDS ID VALUE";
        return std::nullopt;
    }

    AutomationEvent event;
    const auto seconds = readWholeNumber (tokens[0]);
    if (! seconds.has_value() || ! std::isfinite (*seconds) || *seconds < 0.0)
    {
        error = tokens[0].quoted() + " is not a time in seconds (0 or more)";
        return std::nullopt;
    }
    event.seconds = *seconds;

    const auto id = tokens[1];
    const auto value = tokens.joinIntoString (" ", 2);

    if (id == "bpm")
    {
        const auto bpm = readBpm (value);
        if (! bpm.has_value())
        {
            error = value.quoted() + " is not a tempo; bpm accepts a number from " + juce::String (minimumBpm) + " to "
                    + juce::String (maximumBpm);
            return std::nullopt;
        }
        event.kind = AutomationEvent::Kind::tempo;
        event.bpm = *bpm;
        return event;
    }

    if (id == "position")
    {
        const auto beats = readSongPosition (value);
        if (! beats.has_value())
        {
            error = value.quoted()
                    + " is not a song position; position accepts beats from the song's start "
                      "(0 or more), or a number of bars followed by \"bars\"";
            return std::nullopt;
        }
        event.kind = AutomationEvent::Kind::songPosition;
        event.beats = *beats;
        return event;
    }

    if (id == "playing")
    {
        if (value != "0" && value != "1")
        {
            error = value.quoted() + " is not a transport state; playing accepts 0 or 1";
            return std::nullopt;
        }
        event.kind = AutomationEvent::Kind::transport;
        event.playing = value == "1";
        return event;
    }

    auto* parameter = findParameter (processor, id);
    if (parameter == nullptr)
    {
        error = "unknown parameter " + id.quoted() + "; the IDs are " + parameterIdList (processor)
                + ", bpm, playing, position";
        return std::nullopt;
    }

    const auto read = readValueText (*parameter, value, error);
    if (! read.has_value())
        return std::nullopt;

    event.parameter = parameter;
    event.normalised = read->normalised;
    event.limitNote = read->limitNote;
    return event;
}
} // namespace

std::optional<double> readBpm (const juce::String& text)
{
    const auto bpm = readWholeNumber (text);
    if (! bpm.has_value() || ! (*bpm >= minimumBpm && *bpm <= maximumBpm))
        return std::nullopt;
    return bpm;
}

std::optional<double> readSongPosition (const juce::String& text)
{
    auto number = text.trim();
    auto beatsPerUnit = 1.0;
    for (const auto& [unit, beats] : { std::pair ("bars", 4.0), std::pair ("bar", 4.0), std::pair ("beats", 1.0) })
        if (number.endsWithIgnoreCase (unit))
        {
            number = number.dropLastCharacters ((int) std::strlen (unit)).trim();
            beatsPerUnit = beats;
            break;
        }

    const auto value = readWholeNumber (number);
    if (! value.has_value() || ! std::isfinite (*value) || *value < 0.0 || *value > maximumSongBeats)
        return std::nullopt;
    return *value * beatsPerUnit;
}

std::optional<std::vector<AutomationEvent>> parseAutomation (const juce::String& text, const juce::String& sourceName,
                                                             juce::AudioProcessor& processor, juce::String& error)
{
    std::vector<AutomationEvent> events;
    auto lines = juce::StringArray::fromLines (text);
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        juce::String lineError;
        auto event = parseLine (line, processor, lineError);
        if (! event.has_value())
        {
            error = sourceName + ":" + juce::String (i + 1) + ": " + lineError;
            return std::nullopt;
        }
        events.push_back (std::move (*event));
    }

    std::stable_sort (events.begin(), events.end(),
                      [] (const AutomationEvent& a, const AutomationEvent& b) { return a.seconds < b.seconds; });
    return events;
}
} // namespace zozaruvi::render
