#include "engine/TurntableEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using zozaruvi::SongPosition;
using zozaruvi::TurntableEngine;

constexpr float dc = 0.5f;
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// Plays a constant input at 120 BPM on the song's bars, the song's position reported with every
// block together with the bar line `reportedBar` gives for it; returns the gestures' first samples,
// which slice +100 leaves as the saturated input after the input itself.
std::vector<int64_t> gestureStarts (double barLength, const std::function<double (double)>& reportedBar)
{
    TurntableEngine engine;
    engine.prepare (rate, 1);
    engine.cycleStart = zozaruvi::CycleStart::songBars;
    engine.speedIndex = 7;    // "1/16"
    engine.refreshIndex = 18; // "1 BAR"
    engine.offset = 75.0f;
    engine.slice = 100.0f;
    engine.shape = 50.0f;
    juce::AudioBuffer<float> settle (1, 1000);
    engine.process (settle, 120.0f, true);
    engine.process (settle, 120.0f, false);

    const auto wet = std::tanh (1.4125376f * dc);
    std::vector<int64_t> starts;
    auto previous = dc;
    for (int64_t at = 0; at < static_cast<int64_t> (6.0 * rate); at += blockSize)
    {
        juce::AudioBuffer<float> block (1, blockSize);
        std::fill_n (block.getWritePointer (0), blockSize, dc);
        const auto beats = static_cast<double> (at) / rate * 2.0;
        engine.process (block, 120.0f, true, SongPosition { beats, reportedBar (beats), barLength });
        for (auto i = 0; i < blockSize; ++i)
        {
            const auto sample = block.getSample (0, i);
            if (juce::exactlyEqual (sample, wet) && juce::exactlyEqual (previous, dc))
                starts.push_back (at + i);
            previous = sample;
        }
    }
    return starts;
}
} // namespace

TEST (SongMeters, ABarLineThatCannotBeThePositionsBarIsCountedInTheMeter)
{
    // "1 BAR" cycles with their gestures three quarters in: on beat 2.25 of every bar of 3/4 and
    // 6/8, 2.625 of 7/8. Ardour 7.3's VST3 host reports the bar's number times four quarter notes
    // (4 at the song's start, 8 in the second bar of 3/4), ahead of the position; a host can also
    // lag a bar or two behind. Either way the gestures stay on the song's bars.
    struct Report
    {
        const char* what;
        std::function<double (double beats, double bar)> barLine;
    };
    const Report reports[] {
        { "as the bar", [] (double beats, double bar) { return std::floor (beats / bar) * bar; } },
        { "as Ardour 7.3", [] (double beats, double bar) { return (std::floor (beats / bar) + 1.0) * 4.0; } },
        { "two bars late", [] (double beats, double bar) { return (std::floor (beats / bar) - 2.0) * bar; } },
    };
    for (const auto barLength : { 3.0, 3.5 })
        for (const auto& report : reports)
        {
            const auto starts =
                gestureStarts (barLength, [&] (double beats) { return report.barLine (beats, barLength); });
            std::vector<int64_t> expected;
            for (auto bar = 0.0; (bar + 0.75) * barLength < 12.0; bar += 1.0)
                expected.push_back (static_cast<int64_t> (std::ceil ((bar + 0.75) * barLength * rate / 2.0)));
            EXPECT_EQ (starts, expected) << report.what << ", bars of " << barLength << " quarter notes";
        }
}
