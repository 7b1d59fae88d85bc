#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace zozaruvi::render
{
// One change at an instant of the render: a parameter value, the tempo or the transport.
struct AutomationEvent
{
    enum class Kind
    {
        parameter,
        tempo,
        transport,
        songPosition
    };

    double seconds = 0.0;
    Kind kind = Kind::parameter;
    juce::RangedAudioParameter* parameter = nullptr;
    float normalised = 0.0f;
    double bpm = 120.0;
    bool playing = true;
    double beats = 0.0;
    juce::String limitNote;
};

// The tempo a render accepts, the span of tempos hosts commonly offer.
constexpr double minimumBpm = 20.0;
constexpr double maximumBpm = 999.0;

// The latest song position a render accepts: ten thousand bars of 4/4.
constexpr double maximumSongBeats = 40000.0;

// Reads a tempo text; nothing when it is not a number within the accepted span.
std::optional<double> readBpm (const juce::String& text);

// Reads a song position: a number of beats (quarter notes) from the song's start, 0 or more,
// optionally followed by "beats", or by "bars" for bars of 4/4. Nothing when it is not one.
std::optional<double> readSongPosition (const juce::String& text);

// Reads lines of `SECONDS ID VALUE`, `SECONDS bpm X`, `SECONDS playing 0|1` or `SECONDS position
// BEATS`, a jump of the song position to BEATS quarter notes from the song's start (blank lines and
// lines starting with # are skipped) and returns the events sorted by time, keeping the file's
// order among events at the same instant. On a bad line, `error` names the file and line.
std::optional<std::vector<AutomationEvent>> parseAutomation (const juce::String& text, const juce::String& sourceName,
                                                             juce::AudioProcessor& processor, juce::String& error);
} // namespace zozaruvi::render
