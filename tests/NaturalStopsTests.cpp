#include "Recordings.h"
#include "TestPlayHead.h"
#include "engine/Divisions.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace
{
using namespace zozaruvi::recordings;

constexpr int blockSize = 512;

int divisionIndex (const char* text)
{
    const auto* found = std::find_if (zozaruvi::divisions::texts.begin(), zozaruvi::divisions::texts.end(),
                                      [text] (const char* entry) { return juce::String (entry) == text; });
    return static_cast<int> (found - zozaruvi::divisions::texts.begin());
}

// The plug-in on a mono track at 120 BPM, with natural stops unless told otherwise.
class Plugin
{
public:
    explicit Plugin (double rate, zozaruvi::Stops stops = zozaruvi::Stops::natural)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        processor.setBusesLayout (layout);
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, blockSize);
        processor.engine.stops = stops;
    }

    void set (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void setDivisions (const char* speed, const char* refresh)
    {
        set ("speed", static_cast<float> (divisionIndex (speed)));
        set ("refresh", static_cast<float> (divisionIndex (refresh)));
    }

    // Plays the input in blocks; `beforeBlock` is told each block's first sample.
    juce::AudioBuffer<float> play (const juce::AudioBuffer<float>& input,
                                   const std::function<void (int)>& beforeBlock = {})
    {
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            if (beforeBlock)
                beforeBlock (start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 1, start,
                                            std::min (blockSize, output.getNumSamples() - start));
            processor.processBlock (block, midi);
        }
        return output;
    }

    OBZozaruviAudioProcessor processor;
    TestPlayHead playHead { 120.0, true };
};

struct Material
{
    const char* name;
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
};

// Four seconds of a sustained recording: four gestures at `refresh` 1/2.
Material load (const char* name, const char* path)
{
    Material material { name, {}, 0.0 };
    const auto file = readMono (juce::File (path), material.rate);
    if (file.getNumSamples() > 0)
        material.audio = pingPong (file, static_cast<int> (4.0 * material.rate));
    return material;
}

const std::vector<Material>& materials()
{
    static const std::vector<Material> loaded { load ("the piano", ambientPiano), load ("the bell", bell) };
    return loaded;
}

// The track's own step as it leaves the plug-in at these gains, with no replay mixed in: the
// 99.9th percentile of a render at `mix` 0.
float trackStep (const Material& material, float output = 0.0f)
{
    Plugin dry (material.rate);
    dry.set ("mix", 0.0f);
    dry.set ("output", output);
    return ownStep (dry.play (material.audio));
}

// The fastest a gesture replays: a spin-up ends at (b (2 + 3 a) + 1 - b) / 2 times normal speed,
// with b the curve's share and a the quintic's.
float topSpeed (float depth, float shape)
{
    const auto b = depth / 200.0f + 0.5f;
    const auto a = shape / 100.0f;
    return std::max (1.0f, (b * (2.0f + 3.0f * a) + 1.0f - b) / 2.0f);
}

// A click: a step between neighbouring samples beyond three times the track's own, times the
// replay's top speed.
void expectNoClick (const juce::AudioBuffer<float>& output, float allowance, const std::string& what)
{
    auto at = 0;
    const auto step = largestStep (output, at);
    EXPECT_LE (step, allowance) << what << ": a step of " << step << " at sample " << at << ", allowed " << allowance;
}
} // namespace

TEST (NaturalStops, NoSettingClicksOnRealRecordings)
{
    struct Divisions
    {
        const char *speed, *refresh;
    };
    // The motion table at a quarter every half note, then the shortest gestures, gestures cut short
    // by every cycle start, and long ones.
    const Divisions divisions[] { { "1/4", "1/2" }, { "1/64 T", "1/16" }, { "1 BAR", "1/2" }, { "2 BARS", "1 BAR" } };
    for (const auto& material : materials())
    {
        ASSERT_GT (material.audio.getNumSamples(), 0);
        const auto own = trackStep (material);
        for (const auto& division : divisions)
            for (const auto depth : { 0, 50, 100 })
                for (const auto shape : { 0, 33, 66, 100 })
                    for (const auto slice : { -50, 0, 50 })
                    {
                        // Beyond the quarter, the corners of the table.
                        if (&division != divisions && (depth % 100 != 0 || shape % 100 != 0))
                            continue;
                        Plugin plugin (material.rate);
                        plugin.setDivisions (division.speed, division.refresh);
                        plugin.set ("depth", static_cast<float> (depth));
                        plugin.set ("shape", static_cast<float> (shape));
                        plugin.set ("slice", static_cast<float> (slice));
                        expectNoClick (plugin.play (material.audio),
                                       3.0f * own * topSpeed (static_cast<float> (depth), static_cast<float> (shape)),
                                       std::string (material.name) + ", speed " + division.speed + ", refresh "
                                           + division.refresh + ", depth " + std::to_string (depth) + ", shape "
                                           + std::to_string (shape) + ", slice " + std::to_string (slice));
                    }
    }
}

TEST (NaturalStops, TheReplayHasHandedBackToTheTrackWhereTheGestureEnds)
{
    // From the gesture's end on the output is the track's own, to the bit, as a render at `mix` 0
    // gives it: the replay has faded out before, not stepped out at the end and been smoothed.
    const auto& material = materials().front();
    ASSERT_GT (material.audio.getNumSamples(), 0);
    for (const auto slice : { 0.0f, 50.0f })
    {
        const auto render = [&material, slice] (float mix) {
            Plugin plugin (material.rate);
            plugin.setDivisions ("1/4", "1/2");
            plugin.set ("slice", slice);
            plugin.set ("mix", mix);
            return plugin.play (material.audio);
        };
        const auto wet = render (100.0f), dry = render (0.0f);
        const auto gesture = static_cast<int> (0.5 * material.rate);
        const auto cycle = static_cast<int> (material.rate);
        for (auto end = gesture - 1; end + 100 < wet.getNumSamples(); end += cycle)
            for (auto i = end; i < end + 100; ++i)
                ASSERT_EQ (wet.getSample (0, i), dry.getSample (0, i)) << "slice " << slice << ", sample " << i;
    }
}

TEST (NaturalStops, ABrakeToAStandstillIsSilentAroundTheStandstillAndTheJump)
{
    // `depth` 100 and `shape` 0 brake to a standstill just before the middle of the gesture; the
    // jump back happens there. Without a level that follows the speed the held sample is heard.
    for (const auto& material : materials())
    {
        ASSERT_GT (material.audio.getNumSamples(), 0);
        Plugin plugin (material.rate);
        plugin.setDivisions ("1/4", "1/2");
        plugin.set ("depth", 100.0f);
        plugin.set ("shape", 0.0f);
        const auto output = plugin.play (material.audio);

        const auto gesture = static_cast<int> (0.5 * material.rate);
        const auto cycle = static_cast<int> (material.rate);
        const auto millisecond = static_cast<int> (0.001 * material.rate);
        for (auto start = 0; start + gesture <= output.getNumSamples(); start += cycle)
        {
            const auto middle = start + gesture / 2;
            const auto loudest = output.getMagnitude (0, middle - millisecond, 3 * millisecond);
            EXPECT_LT (juce::Decibels::gainToDecibels (loudest), -60.0f)
                << material.name << ", gesture at " << start << ": " << loudest;
        }
    }
}

TEST (NaturalStops, AtNormalSpeedTheReplayKeepsTheTracksLevel)
{
    // `depth` 100 and `shape` 0 replay at over 99 % of normal speed for the first 15 % of the
    // gesture. Compared over that stretch with the same stretch of the track through the plug-in,
    // quiet and loud: within half a decibel.
    for (const auto input : { -24.0f, 0.0f, 6.0f })
        for (const auto& material : materials())
        {
            ASSERT_GT (material.audio.getNumSamples(), 0);
            const auto render = [&material, input] (float mix) {
                Plugin plugin (material.rate);
                plugin.setDivisions ("1/4", "1/2");
                plugin.set ("depth", 100.0f);
                plugin.set ("shape", 0.0f);
                plugin.set ("input", input);
                plugin.set ("mix", mix);
                return plugin.play (material.audio);
            };
            const auto wet = render (100.0f), dry = render (0.0f);
            const auto from = static_cast<int> (0.02 * material.rate);
            const auto count = static_cast<int> (0.15 * 0.5 * material.rate) - from;
            for (auto start = 0; start + from + count < wet.getNumSamples(); start += static_cast<int> (material.rate))
            {
                const auto level = juce::Decibels::gainToDecibels (wet.getRMSLevel (0, start + from, count)
                                                                   / dry.getRMSLevel (0, start + from, count));
                EXPECT_NEAR (level, 0.0f, 0.5f)
                    << material.name << " at input " << input << " dB, gesture at " << start;
            }
        }
}

TEST (NaturalStops, ControlMovesInTheMiddleOfAGestureDoNotClick)
{
    struct Move
    {
        const char* what;
        const char* id;
        float from, to;
        float louderOutput; // the output gain at which the track's own step is taken
    };
    const Move moves[] {
        { "mix", "mix", 0.0f, 100.0f, 0.0f },      { "output", "output", -24.0f, 24.0f, 24.0f },
        { "input", "input", -24.0f, 12.0f, 0.0f }, { "depth", "depth", 0.0f, 100.0f, 0.0f },
        { "shape", "shape", 0.0f, 100.0f, 0.0f },  { "slice", "slice", -100.0f, 100.0f, 0.0f },
        { "offset", "offset", 0.0f, 60.0f, 0.0f },
    };
    const auto& material = materials().front();
    ASSERT_GT (material.audio.getNumSamples(), 0);
    for (const auto& move : moves)
    {
        const auto own = trackStep (material, move.louderOutput);
        Plugin plugin (material.rate);
        plugin.setDivisions ("1/4", "1/2");
        plugin.set (move.id, move.from);
        // Back and forth every 0.23 s: in every part of the gestures sooner or later.
        const auto every = static_cast<int> (0.23 * material.rate) / blockSize;
        auto flips = 0;
        const auto output = plugin.play (material.audio, [&] (int start) {
            if (start / blockSize % every == 0)
                plugin.set (move.id, ++flips % 2 == 1 ? move.to : move.from);
        });
        expectNoClick (output, 3.0f * own * topSpeed (100.0f, 100.0f), move.what);
    }
}

TEST (NaturalStops, APresetOrStateLoadedWhileGesturesPlayDoesNotClick)
{
    const auto& material = materials().front();
    ASSERT_GT (material.audio.getNumSamples(), 0);

    // Two states far apart, one on the song's bars: loading it moves the cycles, which cuts the
    // running gesture short.
    Plugin source (material.rate);
    source.setDivisions ("1/8", "1/4");
    source.set ("depth", 20.0f);
    source.set ("slice", 40.0f);
    source.processor.setCycleStart (zozaruvi::CycleStart::songBars);
    juce::MemoryBlock bars;
    source.processor.getStateInformation (bars);
    Plugin other (material.rate);
    other.setDivisions ("1/2", "1 BAR");
    other.set ("shape", 100.0f);
    other.set ("output", -6.0f);
    juce::MemoryBlock slow;
    other.processor.getStateInformation (slow);

    Plugin plugin (material.rate);
    plugin.setDivisions ("1/4", "1/2");
    plugin.playHead.hasSongPosition = true;
    const auto every = static_cast<int> (0.37 * material.rate) / blockSize;
    auto loads = 0;
    const auto output = plugin.play (material.audio, [&] (int start) {
        plugin.playHead.quarterNotes = start / material.rate * 2.0;
        if (start / blockSize % every == 0)
        {
            const auto& state = ++loads % 2 == 1 ? bars : slow;
            plugin.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            plugin.processor.engine.stops = zozaruvi::Stops::natural;
        }
    });
    expectNoClick (output, 3.0f * trackStep (material) * topSpeed (100.0f, 100.0f), "states loaded");
}

TEST (NaturalStops, AJumpOfTheSongPositionInTheMiddleOfAGestureDoesNotClick)
{
    // The host loops a stretch that ends inside a gesture: the engine takes up the cycle it lands
    // in, in the middle of its replay.
    const auto& material = materials().back();
    ASSERT_GT (material.audio.getNumSamples(), 0);
    Plugin plugin (material.rate);
    plugin.setDivisions ("1/2", "1 BAR");
    plugin.processor.setCycleStart (zozaruvi::CycleStart::songBars);
    plugin.playHead.hasSongPosition = true;
    const auto loop = 1.3 * material.rate; // 2.6 beats: past the gesture's middle
    const auto output = plugin.play (material.audio, [&] (int start) {
        plugin.playHead.quarterNotes = std::fmod (start, loop) / material.rate * 2.0;
    });
    expectNoClick (output, 3.0f * trackStep (material) * topSpeed (100.0f, 50.0f), "a loop");
}

TEST (NaturalStops, AGestureThatStartsWhereTheLastWasCutShortSoundsAsAFreshOneOnceItsStepIsOut)
{
    // Switched to the song's bars in the middle of a gesture, on a bar line: the next gesture starts
    // at once, while the last still sounded. Once that step is ramped out (a fade) and the switch
    // has faded in on a fresh plug-in, the two play the same gesture alike.
    const auto& material = materials().back();
    ASSERT_GT (material.audio.getNumSamples(), 0);
    constexpr int switchAt = 22 * blockSize; // about a quarter of a second into the first gesture
    Plugin cut (material.rate);
    cut.setDivisions ("1/4", "1/2");
    const auto output = cut.play (material.audio, [&] (int start) {
        if (start == switchAt)
        {
            cut.playHead.hasSongPosition = true;
            cut.processor.setCycleStart (zozaruvi::CycleStart::songBars);
        }
        cut.playHead.quarterNotes = (start - switchAt) / material.rate * 2.0;
    });

    juce::AudioBuffer<float> rest (1, material.audio.getNumSamples() - switchAt);
    rest.copyFrom (0, 0, material.audio, 0, switchAt, rest.getNumSamples());
    Plugin fresh (material.rate);
    fresh.setDivisions ("1/4", "1/2");
    fresh.processor.setCycleStart (zozaruvi::CycleStart::songBars);
    fresh.playHead.hasSongPosition = true;
    const auto expected =
        fresh.play (rest, [&] (int start) { fresh.playHead.quarterNotes = start / material.rate * 2.0; });

    const auto settled = static_cast<int> (0.02 * material.rate);
    for (auto i = settled; i < static_cast<int> (0.49 * material.rate); ++i)
        ASSERT_NEAR (output.getSample (0, switchAt + i), expected.getSample (0, i), 1.0e-6f) << i;
}

TEST (NaturalStops, TheSettingIsTakenUpAtTheNextGestureStart)
{
    // Switched to hard stops and back within a gesture: nothing changes, so the switch itself
    // cannot click.
    const auto& material = materials().front();
    ASSERT_GT (material.audio.getNumSamples(), 0);
    Plugin steady (material.rate);
    steady.setDivisions ("1/4", "1/2");
    Plugin switched (material.rate);
    switched.setDivisions ("1/4", "1/2");
    const auto quarterSecond = static_cast<int> (0.25 * material.rate);
    const auto output = switched.play (material.audio, [&] (int start) {
        const auto inGesture = start % static_cast<int> (material.rate);
        switched.processor.engine.stops =
            inGesture > blockSize && inGesture < quarterSecond ? zozaruvi::Stops::hard : zozaruvi::Stops::natural;
    });
    const auto expected = steady.play (material.audio);
    for (auto i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), expected.getSample (0, i)) << i;
}
