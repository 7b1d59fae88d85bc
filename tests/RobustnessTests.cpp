// The processor called directly, as wrappers and hosts without the VST3 block-size contract do:
// blocks longer than announced, re-preparation at other rates, automation, state restores and
// hostile inputs between blocks. processBlock must stay bounded and finite, free of denormals, and
// must neither allocate nor lock once it has run at a prepared size.

#include "RealtimeCounters.h"
#include "TestPlayHead.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

void setLayout (OBZozaruviAudioProcessor& processor, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (processor.setBusesLayout (layout));
}

void fillHostile (juce::AudioBuffer<float>& buffer, int kind, std::mt19937& rng)
{
    std::uniform_real_distribution<float> fullScale (-1.0f, 1.0f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            switch (kind)
            {
                case 0: x[i] = 0.0f; break;
                case 1: x[i] = 1.0f; break;
                case 2: x[i] = INFINITY; break;
                case 3: x[i] = -INFINITY; break;
                case 4: x[i] = NAN; break;
                case 5: x[i] = (i & 1) != 0 ? 1.0e-41f : 3.0e38f; break;
                default: x[i] = fullScale (rng); break;
            }
        }
    }
}

// First fault found in a block, or an empty string.
std::string outputFault (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = buffer.getSample (c, i);
            if (! std::isfinite (v) || std::abs (v) > 1.0f || std::fpclassify (v) == FP_SUBNORMAL)
                return "channel " + std::to_string (c) + " sample " + std::to_string (i) + " = " + std::to_string (v);
        }
    }
    return {};
}

struct Case
{
    int channels;
    int preparedSize;
    int blockSize;
};

class ProcessorRobustness : public ::testing::TestWithParam<Case>
{};

TEST_P (ProcessorRobustness, LongerBlocksRatesAutomationAndStateStayBoundedWithoutAllocatingOrLocking)
{
    const auto setup = GetParam();
    OBZozaruviAudioProcessor processor;
    setLayout (processor, setup.channels);
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);

    std::mt19937 rng (static_cast<unsigned> (setup.channels * 1000 + setup.blockSize));
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    juce::AudioBuffer<float> buffer (setup.channels, setup.blockSize);
    juce::MidiBuffer midi;
    const auto& parameters = processor.getParameters();

    std::string firstFault, firstAllocation;
    int faults = 0, allocatingBlocks = 0, lockingBlocks = 0;

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 48000.0 })
    {
        processor.prepareToPlay (rate, setup.preparedSize);
        auto firstBlock = true;

        for (int block = 0; block < 300; ++block)
        {
            // Between blocks: automation of every parameter over its range, tempo and transport.
            for (auto* parameter : parameters)
                if (unit (rng) < 0.2f)
                    parameter->setValueNotifyingHost (unit (rng) < 0.2f ? std::round (unit (rng)) : unit (rng));
            if (unit (rng) < 0.05f)
                playHead.bpm = 60.0 + 180.0 * unit (rng);
            if (unit (rng) < 0.03f)
                playHead.playing = ! playHead.playing;

            if (block % 50 == 25)
            {
                juce::MemoryBlock saved, restored;
                processor.getStateInformation (saved);
                processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
                processor.getStateInformation (restored);
                EXPECT_EQ (saved, restored) << rate << " Hz, block " << block;
            }

            fillHostile (buffer, block % 10, rng);

            realtime::beginCounting();
            processor.processBlock (buffer, midi);
            const auto counts = realtime::endCounting();

            const auto where = std::to_string (rate) + " Hz, block " + std::to_string (block) + ": ";
            if (! firstBlock)
            {
                if (counts.allocations > 0 && allocatingBlocks++ == 0)
                    firstAllocation = where + std::to_string (counts.allocations) + " allocations";
                if (counts.locks > 0)
                    ++lockingBlocks;
            }
            firstBlock = false;

            const auto fault = outputFault (buffer);
            if (! fault.empty() && faults++ == 0)
                firstFault = where + fault;
        }
    }

    EXPECT_EQ (faults, 0) << firstFault;
    EXPECT_EQ (allocatingBlocks, 0) << firstAllocation;
    EXPECT_EQ (lockingBlocks, 0);
    EXPECT_TRUE (midi.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Blocks, ProcessorRobustness,
                          ::testing::Values (Case { 1, 512, 512 }, Case { 2, 512, 512 }, Case { 2, 512, 1500 },
                                             Case { 1, 250, 4096 }, Case { 2, 1, 1 }, Case { 2, 1, 7 }),
                          [] (const ::testing::TestParamInfo<Case>& test) {
                              return std::string (test.param.channels == 1 ? "Mono" : "Stereo") + "Prepared"
                                     + std::to_string (test.param.preparedSize) + "Block"
                                     + std::to_string (test.param.blockSize);
                          });

// "nan" parses as a number but is none; typed in or stored in a project it must not reach a
// parameter, where no range limit would catch it.
TEST (HostileValues, NanTextReadsAsTextWithoutANumber)
{
    OBZozaruviAudioProcessor processor;
    for (const auto* row : zozaruvi::parameterTable)
    {
        if (row->kind != zozaruvi::Parameter::Kind::number)
            continue;
        const auto* id = row->id;
        auto* parameter = processor.apvts.getParameter (id);
        for (const auto* text : { "nan", "-nan", "NaN %", "nan dB" })
            EXPECT_EQ (parameter->getValueForText (text), parameter->getValueForText ("0")) << id << ": " << text;
    }
}

TEST (HostileValues, NanInAStateChunkIsReadAsAMissingValue)
{
    OBZozaruviAudioProcessor processor;
    processor.apvts.getParameter ("depth")->setValueNotifyingHost (0.25f);
    juce::MemoryBlock chunk;
    juce::XmlElement state ("PARAMETERS");
    for (const auto& [id, value] : { std::pair { "depth", "nan" }, { "shape", "-nan" }, { "mix", "25" } })
    {
        auto* param = state.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

    // Missing entries take their defaults (depth 100, shape 50); the readable one is loaded.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("depth")->load(), 100.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("shape")->load(), 50.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("mix")->load(), 25.0f);
    EXPECT_EQ (processor.engine.depth.load(), 100.0f);
}

// A damaged project: a well-formed header followed by malformed UTF-8 (the framework's XML reader
// would walk past the end of it). The chunk is ignored like any unreadable one.
TEST (HostileValues, MalformedTextInAStateChunkIsIgnored)
{
    OBZozaruviAudioProcessor processor;
    processor.apvts.getParameter ("depth")->setValueNotifyingHost (0.25f);
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    // A lead byte whose sequence is cut short, and bytes that are never valid.
    const std::string text = "<?xml version=\"1.0\" e\xd7\xd7\xd7\xd7\xd7\xff\xff<PARAMETERS/>\xd7";
    std::vector<char> chunk { 'V', 'C', '2', '!' };
    for (int i = 0; i < 4; ++i)
        chunk.push_back (static_cast<char> ((text.size() >> (8 * i)) & 0xff));
    chunk.insert (chunk.end(), text.begin(), text.end());
    processor.setStateInformation (chunk.data(), static_cast<int> (chunk.size()));

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_EQ (before, after);
}

// The counters must see what they are meant to catch, or the zeros above prove nothing.
TEST (RealtimeCounters, SeeAnAllocationAndALock)
{
    juce::CriticalSection lock;
    realtime::beginCounting();
    std::vector<float>* volatile block = new std::vector<float> (64);
    {
        const juce::ScopedLock held (lock);
    }
    const auto counts = realtime::endCounting();
    delete block;

    EXPECT_GE (counts.allocations, 2u) << "the vector object and its storage";
    if (realtime::countsLocks())
    {
        EXPECT_EQ (counts.locks, 1u);
    }
}
} // namespace
