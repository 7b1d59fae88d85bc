// Cycles on the song's bars: the engine driven as a host drives it, block by block with the song
// position and tempo at each block's start, through seeks, loops and tempo changes.

#include "engine/TurntableEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using zozaruvi::CycleStart;
using zozaruvi::SongPosition;
using zozaruvi::TurntableEngine;

constexpr float dc = 0.5f;
const float dcWet = std::tanh (1.4125376f * dc);

// Division indices.
constexpr int32_t sixteenth = 7, eighth = 10, quarter = 13, half = 16, oneBar = 18, twoBars = 19;

// A song's tempo map: the tempo from each step's time on, in samples of the song.
struct Song
{
    double rate = 44100.0;
    std::vector<std::pair<int64_t, double>> tempo { { 0, 120.0 } };
    // Quarter notes per bar, as the host's time signature gives them.
    double barLength = 4.0;

    double tempoAt (int64_t sample) const
    {
        auto bpm = tempo.front().second;
        for (const auto& [from, value] : tempo)
            if (from <= sample)
                bpm = value;
        return bpm;
    }

    // Exactly, step by step through the map, as a host computes its position.
    double beatsAt (int64_t sample) const
    {
        auto beats = 0.0;
        for (size_t i = 0; i < tempo.size() && tempo[i].first < sample; ++i)
        {
            const auto end = i + 1 < tempo.size() ? std::min (tempo[i + 1].first, sample) : sample;
            beats += static_cast<double> (end - tempo[i].first) / rate * tempo[i].second / 60.0;
        }
        return beats;
    }
};

// What the transport plays: stretches of the song one after another (a seek or a loop starts the
// next one), each in blocks of `blockSize` that end where the stretch ends, as hosts split them.
struct Stretch
{
    int64_t from = 0, length = 0;
    // Where the cycles start while it plays: a stretch that follows on from the one before with
    // the other setting is the setting switched while playing.
    CycleStart cycleStart = CycleStart::songBars;
};

struct Host
{
    Song song;
    int blockSize = 512;
    bool reportsPosition = true;
};

struct Settings
{
    int32_t speed = sixteenth;
    int32_t refresh = half;
    float offset = 0.0f;
    float slice = 100.0f;
};

// With a constant input and slice +100 a gesture's first sample is exactly the saturated input,
// and every sample outside gestures the input itself.
std::vector<int64_t> gestureStarts (const std::vector<float>& out)
{
    std::vector<int64_t> starts;
    for (size_t i = 0; i < out.size(); ++i)
        if (juce::exactlyEqual (out[i], dcWet) && (i == 0 || juce::exactlyEqual (out[i - 1], dc)))
            starts.push_back (static_cast<int64_t> (i));
    return starts;
}

// With a constant input and slice 0 a gesture's first sample is the input and its other samples
// are wet: the lengths of the wet runs, each a gesture's length less 2.
std::vector<int64_t> wetRuns (const std::vector<float>& out)
{
    std::vector<int64_t> runs;
    int64_t run = 0;
    for (const auto sample : out)
        if (! juce::exactlyEqual (sample, dc))
            ++run;
        else if (const auto length = std::exchange (run, int64_t { 0 }); length > 0)
            runs.push_back (length);
    return runs;
}

TurntableEngine& prepared (TurntableEngine& engine, const Host& host, const Settings& settings)
{
    engine.prepare (host.song.rate, 1);
    engine.cycleStart = CycleStart::songBars;
    engine.speedIndex = settings.speed;
    engine.refreshIndex = settings.refresh;
    engine.offset = settings.offset;
    engine.slice = settings.slice;
    engine.shape = 50.0f;
    return engine;
}

// Plays and stops a stretch of silence long enough for the switch's fade-in.
void settled (TurntableEngine& engine)
{
    juce::AudioBuffer<float> settle (1, 1000);
    engine.process (settle, 120.0f, true);
    engine.process (settle, 120.0f, false);
}

// Plays the stretches after a stretch of silence long enough for the switch's fade-in.
std::vector<float> play (const Host& host, const Settings& settings, const std::vector<Stretch>& stretches)
{
    TurntableEngine engine;
    settled (prepared (engine, host, settings));

    std::vector<float> out;
    for (const auto& stretch : stretches)
        for (auto done = int64_t { 0 }; done < stretch.length;)
        {
            engine.cycleStart = stretch.cycleStart;
            const auto count = static_cast<int> (std::min<int64_t> (host.blockSize, stretch.length - done));
            const auto at = stretch.from + done;
            juce::AudioBuffer<float> block (1, count);
            std::fill_n (block.getWritePointer (0), count, dc);

            std::optional<SongPosition> position;
            if (host.reportsPosition)
            {
                const auto beats = host.song.beatsAt (at);
                position = SongPosition { beats, std::floor (beats / host.song.barLength) * host.song.barLength,
                                          host.song.barLength };
            }
            engine.process (block, static_cast<float> (host.song.tempoAt (at)), true, position);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + count);
            done += count;
        }
    return out;
}

// Where the grid puts gesture starts in what is played: the first sample of each stretch at or
// past a gesture position (within two samples of it for the stretch's first sample, which only
// plays a gesture it lands on), in 4/4.
std::vector<int64_t> expectedStarts (const Host& host, const Settings& settings, const std::vector<Stretch>& stretches)
{
    const auto cycle = static_cast<double> (zozaruvi::divisions::beats[(size_t) settings.refresh]);
    const auto wait = static_cast<double> (settings.offset) / 100.0 * cycle;
    const auto& song = host.song;

    std::vector<int64_t> starts;
    int64_t played = 0;
    for (const auto& stretch : stretches)
    {
        for (auto i = int64_t { 0 }; i < stretch.length; ++i)
        {
            const auto beats = song.beatsAt (stretch.from + i);
            const auto gesture = std::floor ((beats - wait) / cycle + 1.0e-9) * cycle + wait;
            const auto landed = i == 0 && beats - gesture <= 2.0 * song.tempoAt (stretch.from) / 60.0 / song.rate;
            const auto crossed = i > 0 && song.beatsAt (stretch.from + i - 1) < gesture - 1.0e-9;
            if (landed || crossed)
                starts.push_back (played + i);
        }
        played += stretch.length;
    }
    return starts;
}

std::string describe (const Host& host)
{
    return std::to_string (static_cast<int> (host.song.rate)) + " Hz, blocks of " + std::to_string (host.blockSize);
}

// Every start where the grid puts it, to the sample, and no other: a position that the host's
// rounding puts a hair under a grid line is taken as on it.
void expectStartsOnTheGrid (const Host& host, const Settings& settings, const std::vector<Stretch>& stretches,
                            const std::string& what)
{
    const auto actual = gestureStarts (play (host, settings, stretches));
    const auto expected = expectedStarts (host, settings, stretches);
    ASSERT_FALSE (expected.empty()) << what;
    ASSERT_EQ (actual.size(), expected.size()) << what << ", " << describe (host);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (actual[i], expected[i])
            << what << ", " << describe (host) << ": start " << i << " at " << actual[i] << ", grid " << expected[i];
}

int64_t samplesOf (double seconds, double rate) { return static_cast<int64_t> (std::llround (seconds * rate)); }

// One run per rate and block size.
template <typename Case>
void forEveryHost (Case&& runCase)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto blockSize : { 1, 333, 1024 })
        {
            Host host;
            host.song.rate = rate;
            host.blockSize = blockSize;
            runCase (host);
        }
}
} // namespace

TEST (SongGrid, PlaybackStartedAnywhereTakesUpTheCycleItLandsIn)
{
    // A bar-long cycle whose quarter-note gesture starts on the fourth beat (offset 75 %).
    const Settings settings { quarter, oneBar, 75.0f };
    forEveryHost ([&] (const Host& host) {
        const auto rate = host.song.rate;
        // Landing in the wait (beat 2.6) or on the gesture's start (beat 3) plays that bar's
        // gesture on beat 4; landing inside it (beat 3.5) waits for the next bar's.
        for (const auto startBeat : { 0.0, 2.6, 3.0, 3.5, 4.2 })
        {
            const Stretch stretch { samplesOf (startBeat * 0.5, rate), samplesOf (5.0, rate) };
            expectStartsOnTheGrid (host, settings, { stretch }, "start at beat " + std::to_string (startBeat));
        }
    });
}

TEST (SongGrid, SeeksAndLoopsKeepEveryGestureOnTheGrid)
{
    const Settings settings { sixteenth, half, 25.0f };
    forEveryHost ([&] (const Host& host) {
        const auto rate = host.song.rate;
        const auto at = [rate] (double seconds) { return samplesOf (seconds, rate); };

        // Forward into a gesture's wait, back into the middle of a gesture, forward past a cycle.
        expectStartsOnTheGrid (
            host, settings,
            { { 0, at (1.3) }, { at (2.1), at (1.0) }, { at (0.77), at (1.2) }, { at (6.4), at (1.5) } }, "seeks");

        // A loop of 1.3 s, not a whole number of one-second cycles, played four times.
        const Stretch loop { at (0.9), at (1.3) };
        expectStartsOnTheGrid (host, settings, { loop, loop, loop, loop }, "loop");
    });
}

TEST (SongGrid, TempoChangeWithinABlockKeepsLaterGesturesOnTheBars)
{
    // 120 BPM, then 90 BPM from bar 3 (4.0 s), which falls inside a block at 44.1 kHz: the cycle
    // starting there is on its bar line, and so is every later one.
    const Settings settings { quarter, oneBar, 0.0f };
    forEveryHost ([&] (Host host) {
        host.song.tempo = { { 0, 120.0 }, { samplesOf (4.0, host.song.rate), 90.0 } };
        expectStartsOnTheGrid (host, settings, { { 0, samplesOf (11.0, host.song.rate) } }, "tempo change");

        const auto starts = gestureStarts (play (host, settings, { { 0, samplesOf (11.0, host.song.rate) } }));
        ASSERT_EQ (starts.size(), 5u);
        EXPECT_NEAR (static_cast<double> (starts[3]) / host.song.rate, 6.0 + 2.0 / 3.0, 1.5 / host.song.rate);
        EXPECT_NEAR (static_cast<double> (starts[4]) / host.song.rate, 9.0 + 1.0 / 3.0, 1.5 / host.song.rate);
    });
}

TEST (SongGrid, WithoutASongPositionTheGridCountsFromPlayStart)
{
    // The same as a song that starts where playback starts, counted on at each block's tempo: a
    // tempo change on a block boundary (a sample that every block size here divides) included.
    const Settings settings { quarter, oneBar, 25.0f };
    forEveryHost ([&] (Host host) {
        host.reportsPosition = false;
        host.song.tempo = { { 0, 120.0 }, { 333 * 1024, 90.0 } };
        expectStartsOnTheGrid (host, settings, { { 0, samplesOf (10.0, host.song.rate) } }, "no song position");
    });
}

TEST (SongGrid, DisagreementsWithinAMillisecondAreNoJump)
{
    // A host that rounds its positions, or lets them run a little apart from the counted ones, is
    // followed without a jump: the gesture it is in plays on. A disagreement of 2 ms is a jump:
    // landing inside the gesture, the engine passes the input through until the next one.
    const Settings settings { quarter, oneBar, 0.0f };
    for (const auto& [shiftMs, gesturePlaysOn] : { std::pair { 0.9, true }, { -0.9, true }, { 2.0, false } })
    {
        Host host;
        host.blockSize = 256;
        TurntableEngine engine;
        prepared (engine, host, settings);

        const auto beatsPerSample = 2.0 / host.song.rate;
        std::vector<float> out;
        for (auto block = 0; block < 60; ++block)
        {
            auto beats = block * host.blockSize * beatsPerSample;
            if (block >= 20)
                beats += shiftMs / 1000.0 * 2.0;
            juce::AudioBuffer<float> buffer (1, host.blockSize);
            std::fill_n (buffer.getWritePointer (0), host.blockSize, dc);
            engine.process (buffer, 120.0f, true, SongPosition { beats, 0.0, 4.0 });
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + host.blockSize);
        }

        // Block 20 lies in the first half of the gesture, block 59 in its spin-up, which is wet.
        const auto lastSample = out.back();
        EXPECT_EQ (! juce::exactlyEqual (lastSample, dc), gesturePlaysOn) << shiftMs << " ms";
    }
}

TEST (SongGrid, OtherMetersRestartShortCyclesAtEveryBarLine)
{
    // 7/8: a bar of 3.5 quarter notes. Quarter-note cycles start on beats 0, 1, 2 and 3 of each
    // bar, the last cut at the bar line; "1 BAR" is one bar of 7/8 and "2 BARS" two.
    const auto barLength = 3.5;
    struct Case
    {
        int32_t refresh;
        std::vector<double> beats;
    };
    for (const auto& [refresh, beats] : { Case { quarter, { 0, 1, 2, 3, 3.5, 4.5, 5.5, 6.5, 7, 8, 9, 10, 10.5, 11.5 } },
                                          Case { oneBar, { 0, 3.5, 7, 10.5 } }, Case { twoBars, { 0, 7 } } })
    {
        Host host;
        host.song.barLength = barLength;
        host.blockSize = 333;
        const auto out = play (host, { sixteenth / 2, refresh, 0.0f }, { { 0, samplesOf (6.0, host.song.rate) } });
        const auto starts = gestureStarts (out);
        ASSERT_EQ (starts.size(), beats.size()) << refresh;
        for (size_t i = 0; i < beats.size(); ++i)
            EXPECT_NEAR (static_cast<double> (starts[i]), beats[i] * 22050.0, 1.0) << refresh << ", start " << i;
    }
}

TEST (SongGrid, GestureLengthComesFromTheTempoWhereItStarts)
{
    // Half-note gestures every two bars, 120 BPM and from 3.0 s (beat 6) 90 BPM, so the second
    // gesture starts at beat 8, 4.333 s: L = (int)(60 / bpm * 2 * rate). With slice 0 a gesture's
    // first sample is the dry input and the next L - 2 are wet.
    Host host;
    host.song.tempo = { { 0, 120.0 }, { samplesOf (3.0, host.song.rate), 90.0 } };
    const auto out = play (host, { half, twoBars, 0.0f, 0.0f }, { { 0, samplesOf (9.0, host.song.rate) } });
    EXPECT_EQ (wetRuns (out), (std::vector<int64_t> { 44100 - 2, 58800 - 2 }));
}

TEST (SongGrid, AGestureAcrossATempoChangeWithinABlockPlaysItsFullLength)
{
    // Quarter-note gestures on every bar at 44.1 kHz in blocks of 1024 samples, the tempo changing
    // 0.2 s into the gesture of bar 1, inside a block: the host's next position differs from the
    // one counted at either tempo by more than a millisecond, yet lies between them, so it is no
    // jump and that gesture plays on. Both last L - 2 wet samples, L = (int) (60 / bpm * rate) at
    // the tempo where they start.
    for (const auto& [from, to] : { std::pair { 120.0, 90.0 }, { 90.0, 120.0 } })
    {
        Host host;
        host.blockSize = 1024;
        const auto barOne = samplesOf (4.0 * 60.0 / from, host.song.rate);
        host.song.tempo = { { 0, from }, { barOne + samplesOf (0.2, host.song.rate), to } };
        const auto out = play (host, { quarter, oneBar, 0.0f, 0.0f }, { { 0, barOne + barOne / 2 } });
        const auto length = static_cast<int64_t> (60.0 / from * host.song.rate);
        EXPECT_EQ (wetRuns (out), (std::vector<int64_t> { length - 2, length - 2 })) << from << " to " << to << " BPM";
    }
}

TEST (SongGrid, AHostPositionAHairUnderABarLineStartsItsGestureOnTheFirstSample)
{
    // A host whose position for a block starting on a bar line rounds a little below it, or
    // lands exactly on it: the bar's gesture starts at the block's first sample, not one later.
    for (const auto beats : { 4.0 - 1.0e-12, 4.0, 8.0 - 1.0e-10 })
    {
        Host host;
        TurntableEngine engine;
        settled (prepared (engine, host, { quarter, oneBar, 0.0f }));
        juce::AudioBuffer<float> block (1, 64);
        std::fill_n (block.getWritePointer (0), 64, dc);
        engine.process (block, 120.0f, true, SongPosition { beats, std::floor (beats / 4.0) * 4.0, 4.0 });
        const std::vector<float> out (block.getReadPointer (0), block.getReadPointer (0) + 64);
        EXPECT_EQ (gestureStarts (out), (std::vector<int64_t> { 0 })) << "beat " << beats;
    }
}

TEST (SongGrid, SwitchingWhereCyclesStartWhilePlayingStartsAfresh)
{
    // 44.1 kHz, 120 BPM, blocks of 32 samples, quarter-note gestures on bar-long cycles (88200
    // samples). Play start from 0: a gesture at 0. Song's bars from 44800, mid-bar: nothing until
    // bar 1 at 88200. Play start again from 115200, after that gesture: a fresh gesture at once.
    // Song's bars again one block later, within a millisecond of the position counted on: the
    // grid is taken up afresh, past that bar's gesture, so the input passes until bar 2 at 176400.
    Host host;
    host.blockSize = 32;
    const auto out = play (host, { quarter, oneBar, 0.0f },
                           { { 0, 44800, CycleStart::playStart },
                             { 44800, 70400, CycleStart::songBars },
                             { 115200, 32, CycleStart::playStart },
                             { 115232, 88200, CycleStart::songBars } });
    EXPECT_EQ (gestureStarts (out), (std::vector<int64_t> { 0, 88200, 115200, 176400 }));
    EXPECT_TRUE (std::all_of (out.begin() + 115232, out.begin() + 176400,
                              [] (float sample) { return juce::exactlyEqual (sample, dc); }));
}
