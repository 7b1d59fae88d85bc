// Where the cycles start, as a host sees it: a setting saved with the state that old states and
// presets without it leave at play start, and the song position the playhead reports placing the
// cycles when it is on the song's bars.

#include "TestPlayHead.h"
#include "processor/AudioPath.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using zozaruvi::CycleStart;

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
}

juce::MemoryBlock chunkWithXml (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    const auto utf8 = xml.toUTF8();
    const auto length = static_cast<int> (std::strlen (utf8));
    out.writeInt (0x21324356);
    out.writeInt (length);
    out.write (utf8, static_cast<size_t> (length));
    out.writeByte (0);
    return block;
}

void setParameter (OBZozaruviAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

TEST (CycleStartState, SavedWithTheStateAndPlayStartWhereAStateDoesNotNameIt)
{
    // A new instance plays from play start and saves exactly the state it saved before the
    // setting existed; the song's bars are saved and restored, into the engine too.
    OBZozaruviAudioProcessor fresh;
    EXPECT_EQ (fresh.getCycleStart(), CycleStart::playStart);
    EXPECT_EQ (fresh.engine.cycleStart.load(), CycleStart::playStart);
    const auto defaultState = stateOf (fresh);
    EXPECT_FALSE (defaultState.toString().contains ("cycleStart"));

    OBZozaruviAudioProcessor onBars;
    onBars.setCycleStart (CycleStart::songBars);
    EXPECT_EQ (onBars.engine.cycleStart.load(), CycleStart::songBars);
    const auto barsState = stateOf (onBars);

    OBZozaruviAudioProcessor restored;
    restore (restored, barsState);
    EXPECT_EQ (restored.getCycleStart(), CycleStart::songBars);
    EXPECT_EQ (restored.engine.cycleStart.load(), CycleStart::songBars);
    EXPECT_EQ (stateOf (restored), barsState);

    // A state without the setting (every state saved before it existed), or with a value this
    // version does not know, plays from play start, whatever was chosen before.
    for (const auto& [what, chunk] :
         { std::pair { "default state", defaultState },
           { "older state", chunkWithXml (R"(<PARAMETERS><PARAM id="depth" value="25.0"/></PARAMETERS>)") },
           { "unknown value", chunkWithXml (R"(<PARAMETERS cycleStart="everywhere"/>)") } })
    {
        restore (restored, barsState);
        restore (restored, chunk);
        EXPECT_EQ (restored.getCycleStart(), CycleStart::playStart) << what;
        EXPECT_EQ (restored.engine.cycleStart.load(), CycleStart::playStart) << what;
    }

    // An unreadable state changes nothing, the setting included.
    restore (restored, barsState);
    restore (restored, chunkWithXml ("not xml <"));
    EXPECT_EQ (restored.engine.cycleStart.load(), CycleStart::songBars);
}

TEST (CycleStartState, ARepeatedIdInARestoredStateTakesTheFirstEntry)
{
    OBZozaruviAudioProcessor processor;
    restore (processor, chunkWithXml (R"(<PARAMETERS><PARAM id="depth" value="25.0"/>)"
                                      R"(<PARAM id="depth" value="75.0"/></PARAMETERS>)"));
    EXPECT_EQ (processor.apvts.getRawParameterValue ("depth")->load(), 25.0f);
    EXPECT_EQ (processor.engine.depth.load(), 25.0f);
}

TEST (CycleStartAudio, TheSongPositionPlacesTheCyclesOnTheSongsBars)
{
    // Playback starting at beat 2.6 of the song at 48 kHz and 120 BPM (24000 samples a beat),
    // with a quarter-note gesture on the fourth beat of every bar (offset 75 %): the gestures are
    // on beats 3 and 7, 0.4 and 4.4 beats in. From play start they would be 3 and 7 beats in.
    // Blocks longer than prepared are cut into slices, each at the song position it reaches.
    const auto input = zozaruvi::softClip (0.5f);
    const auto steady = zozaruvi::softClip (input * zozaruvi::trimGain);
    const auto gestureStart = zozaruvi::softClip (std::tanh (std::pow (10.0f, 0.15f) * input) * zozaruvi::trimGain);

    for (const auto& [cycleStart, blockSize, expected] :
         { std::tuple { CycleStart::songBars, 512, std::vector<int> { 9600, 105600 } },
           { CycleStart::songBars, 4096, std::vector<int> { 9600, 105600 } },
           { CycleStart::playStart, 512, std::vector<int> { 72000, 168000 } } })
    {
        OBZozaruviAudioProcessor processor;
        TestPlayHead playHead { 120.0, true };
        playHead.hasSongPosition = true;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 512);
        processor.setCycleStart (cycleStart);
        setParameter (processor, "speed", 13.0f);
        setParameter (processor, "refresh", 18.0f);
        setParameter (processor, "offset", 75.0f);
        setParameter (processor, "slice", 100.0f);

        std::vector<int> starts;
        auto previous = steady;
        juce::MidiBuffer midi;
        for (auto position = 0; position < 200000; position += blockSize)
        {
            playHead.quarterNotes = 2.6 + position / 24000.0;
            juce::AudioBuffer<float> block (2, blockSize);
            for (auto channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.5f, blockSize);
            processor.processBlock (block, midi);
            for (auto i = 0; i < blockSize; ++i)
            {
                const auto out = block.getSample (0, i);
                if (juce::exactlyEqual (out, gestureStart) && juce::exactlyEqual (previous, steady))
                    starts.push_back (position + i);
                previous = out;
            }
        }
        EXPECT_EQ (starts, expected) << (cycleStart == CycleStart::songBars ? "song's bars" : "play start")
                                     << ", blocks of " << blockSize;
    }
}
