// The settings beside the parameters through the VST3 module as a host gives them: each in the
// state chunk; for the song's bars, the song position in the ProcessContext with or without the
// musical-time flag.

#include "StateChunk.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace hosttest;
using namespace Steinberg;

constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;
// Playback starts at beat 2.6 of the first bar (1.3 s into the song).
constexpr double startBeat = 2.6;
constexpr int64 startSample = 57330;
constexpr int64 barSamples = 88200;

// Speed 1/4 once a bar, starting at 75 % of the bar: on beat 3 of the bar counted from 0 (1.5 s)
// on the song's bars, or 1.5 s after play start. Slice +100 makes a gesture's first sample differ
// from the input passed through outside gestures.
struct Setting
{
    const char* title;
    double normalised;
};
const Setting settings[] { { "Speed", 13.0 / 19.0 }, { "Refresh", 18.0 / 19.0 }, { "Offset", 0.75 }, { "Shape", 1.0 },
                           { "Slice", 1.0 },         { "Depth", 1.0 },           { "Input", 0.5 },   { "Mix", 1.0 },
                           { "Output", 0.5 } };

// The state of an instance with the settings above, saved without the attribute.
std::vector<char> settingsChunk()
{
    Instance plugin;
    if (! plugin.valid() || ! plugin.start (rate, 2, blockSize))
        return {};
    AudioDriver audio (2, blockSize, rate);
    audio.setTransport (bpm, false);
    for (const auto& setting : settings)
        audio.changes().add (plugin.idOf (setting.title), 0, setting.normalised);
    if (audio.process (plugin.audio(), blockSize) != kResultOk)
        return {};
    return plugin.saveState();
}

struct Case
{
    const char* name;
    bool songBars;
    bool musicalTime;
    int64 firstGesture;
};

// The first samples of gestures in 2.5 bars from play start with a constant input: where the
// output leaves the value it passes through outside gestures.
std::vector<int64> gestureStarts (const std::vector<char>& chunk, bool musicalTime)
{
    Instance plugin;
    if (! plugin.valid() || ! plugin.restoreState (chunk) || ! plugin.start (rate, 2, blockSize))
        return {};
    AudioDriver audio (2, blockSize, rate);
    audio.setTransport (bpm, true);
    auto& context = audio.context();
    context.projectTimeSamples = startSample;
    context.projectTimeMusic = startBeat;
    if (musicalTime)
        context.state |= Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kBarPositionValid;

    std::vector<float> out;
    while (out.size() < static_cast<size_t> (barSamples * 5 / 2))
    {
        context.barPositionMusic = std::floor (context.projectTimeMusic / 4.0) * 4.0;
        for (int c = 0; c < 2; ++c)
            std::fill_n (audio.input (c), blockSize, 0.5f);
        if (audio.process (plugin.audio(), blockSize) != kResultOk)
            return {};
        out.insert (out.end(), audio.output (0), audio.output (0) + blockSize);
    }

    // The level passed through: 1000 samples in, after the switch's fade-in and before any gesture.
    // A gesture starts where the output leaves it, and lasts a quarter note (22050 samples), within
    // which the output touches it again where the slice and the jump let the input through.
    std::vector<int64> starts;
    for (size_t i = 1; i < out.size(); ++i)
        if (std::memcmp (&out[i - 1], &out[1000], sizeof (float)) == 0
            && std::memcmp (&out[i], &out[1000], sizeof (float)) != 0
            && (starts.empty() || static_cast<int64> (i) - starts.back() >= 22050))
            starts.push_back (static_cast<int64> (i));
    return starts;
}

// Playback started mid-bar puts the gesture on its beat of the song when the host gives its
// musical position and the state asks for the song's bars; without the musical-time flag, or
// from a state without the attribute, the grid counts from play start as before.
TEST (HostSongPosition, GesturesOnTheSongsBeatsOnlyWithTheSettingAndTheMusicalTime)
{
    const auto chunk = settingsChunk();
    ASSERT_FALSE (chunk.empty()) << Module::get().error();
    const auto songBarsChunk = withRootAttribute (chunk, "cycleStart=\"songBars\"");
    ASSERT_FALSE (songBarsChunk.empty());

    const int64 songBeat3 = 8820;  // beat 3.0 is 0.4 beats, 0.2 s, after beat 2.6
    const int64 playStart = 66150; // 1.5 s after play start
    const Case cases[] { { "song's bars, musical time", true, true, songBeat3 },
                         { "song's bars, no musical time", true, false, playStart },
                         { "no attribute, musical time", false, true, playStart } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto starts = gestureStarts (c.songBars ? songBarsChunk : chunk, c.musicalTime);
        ASSERT_GE (starts.size(), 2u);
        EXPECT_LE (std::abs (starts[0] - c.firstGesture), 2);
        EXPECT_LE (std::abs (starts[1] - c.firstGesture - barSamples), 2);
    }
}
} // namespace

// How the replay stops travels with the state chunk a host keeps: a chunk that names natural stops
// comes back from a fresh instance byte for byte, and one that does not name them (every chunk
// saved before the setting existed) leaves them out again.
TEST (HostSettings, TheStopsTravelWithTheStateChunk)
{
    const auto chunk = settingsChunk();
    ASSERT_FALSE (chunk.empty()) << Module::get().error();
    EXPECT_EQ (chunkXml (chunk).find ("stops="), std::string::npos) << chunkXml (chunk);
    const auto naturalChunk = withRootAttribute (chunk, "stops=\"natural\"");
    ASSERT_FALSE (naturalChunk.empty());

    Instance plugin;
    ASSERT_TRUE (plugin.valid());
    ASSERT_TRUE (plugin.restoreState (naturalChunk));
    EXPECT_EQ (plugin.saveState(), naturalChunk) << chunkXml (plugin.saveState());
    ASSERT_TRUE (plugin.restoreState (chunk));
    EXPECT_EQ (plugin.saveState(), chunk) << chunkXml (plugin.saveState());
}
