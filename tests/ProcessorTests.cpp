/*
 * Tests the processor as a host meets it. These cover its ten parameters with their order, ranges,
 * defaults and text conversions, its buses and host queries, and the state chunk with its XML
 * wrapper, round trips and broken, partial or older chunks. They also cover how each parameter
 * change reaches the engine and how prepareToPlay pushes every value again. The audio path is
 * checked against hand-worked numbers, hostile input, transport and tempo changes, block sizes and
 * song positions. The helpers build and read state chunks and steady buffers, and allIds fixes the
 * host's parameter order, which the engineFeeds() indices used here follow.
 */
#include "TestPlayHead.h"
#include "parameters/Parameters.h"
#include "processor/AudioPath.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Converts the real value to 0..1 and notifies the host, the path that runs the parameter's
// listeners; a failed ASSERT returns from this helper only, and the calling test continues.
void setParameter (OBZozaruviAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float rawValue (OBZozaruviAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// A fresh block each call, so two states can be compared byte for byte.
juce::MemoryBlock stateOf (OBZozaruviAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
}

// Builds a chunk by hand: a 32-bit magic, the text's byte length, the UTF-8 text and a trailing
// zero, so its size is length + 9; the stream writes both ints little-endian. Lets tests feed XML
// the processor never wrote.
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

// The XML text of a state chunk, after its "VC2!" and length.
juce::String xmlTextOf (const juce::MemoryBlock& chunk)
{
    // The length passed covers everything after the 8-byte header, trailing zero included.
    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8,
                                   static_cast<int> (chunk.getSize()) - 8);
}

// Every sample of every channel holds `value`, so any change over time in the output comes from
// the processor.
juce::AudioBuffer<float> steadyBlock (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (auto channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, samples);
    return buffer;
}

// The host's parameter order; the names, the state test and the engineFeeds() indices below all
// depend on it.
const juce::StringArray allIds {
    "on", "speed", "refresh", "depth", "shape", "offset", "slice", "input", "mix", "output"
};
} // namespace

TEST (Parameters, HostSeesTenParametersInOrderWithVersionHintOne)
{
    OBZozaruviAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // ASSERT stops the loop before names[i] or allIds[i] could run out.
    ASSERT_EQ (parameters.size(), allIds.size());

    const juce::StringArray names { "On",     "Speed", "Refresh", "Depth", "Shape",
                                    "Offset", "Slice", "Input",   "Mix",   "Output" };
    for (auto i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), allIds[i]);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (100), names[i]);
        EXPECT_EQ (parameter->getLabel(), juce::String());
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST (Parameters, RangesAndDefaults)
{
    struct Expected
    {
        const char* id;
        float start, end, interval, defaultValue;
    };
    // Every float parameter is linear (skew 1) with a 0.01 step; only the bounds and defaults
    // differ.
    const Expected table[] {
        { "depth", 0.0f, 100.0f, 0.01f, 100.0f }, { "shape", 0.0f, 100.0f, 0.01f, 50.0f },
        { "offset", 0.0f, 100.0f, 0.01f, 0.0f },  { "slice", -100.0f, 100.0f, 0.01f, 0.0f },
        { "input", -24.0f, 24.0f, 0.01f, 0.0f },  { "mix", 0.0f, 100.0f, 0.01f, 100.0f },
        { "output", -24.0f, 24.0f, 0.01f, 0.0f },
    };

    OBZozaruviAudioProcessor processor;
    for (const auto& row : table)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.apvts.getParameter (row.id));
        ASSERT_NE (parameter, nullptr) << row.id;
        const auto& range = parameter->range;
        EXPECT_EQ (range.start, row.start) << row.id;
        EXPECT_EQ (range.end, row.end) << row.id;
        EXPECT_EQ (range.interval, row.interval) << row.id;
        EXPECT_EQ (range.skew, 1.0f) << row.id;
        EXPECT_FALSE (range.symmetricSkew) << row.id;
        // Right after construction the tree's raw value is the default.
        EXPECT_EQ (rawValue (processor, row.id), row.defaultValue) << row.id;
    }

    auto* on = dynamic_cast<juce::AudioParameterBool*> (processor.apvts.getParameter ("on"));
    ASSERT_NE (on, nullptr);
    EXPECT_TRUE (on->get());

    // Both choice parameters offer the twenty divisions; "1/16" and "1/2" by default.
    const juce::StringArray divisions { "1/64 T", "1/64",   "1/64 D", "1/32 T", "1/32",  "1/32 D", "1/16 T",
                                        "1/16",   "1/16 D", "1/8 T",  "1/8",    "1/8 D", "1/4 T",  "1/4",
                                        "1/4 D",  "1/2 T",  "1/2",    "1/2 D",  "1 BAR", "2 BARS" };
    // Index 7 is "1/16" and index 16 is "1/2" in the list above.
    for (const auto& [id, defaultIndex] : { std::pair { "speed", 7 }, std::pair { "refresh", 16 } })
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (id));
        ASSERT_NE (choice, nullptr) << id;
        EXPECT_EQ (choice->choices, divisions) << id;
        EXPECT_EQ (choice->getIndex(), defaultIndex) << id;
    }
}

TEST (Parameters, ValueTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // A value of zero reads without decimals ("0 %", "0 dB"), others with two; depth and shape
    // carry no unit, and choices read as their division text.
    const Case table[] {
        { "mix", 100.0f, "100.00 %" },                               // default of mix
        { "offset", 0.0f, "0 %" },                                   // default of offset
        { "input", 0.0f, "0 dB" },                                   // default of input
        { "output", -3.5f, "-3.50 dB" }, { "slice", 0.004f, "0 %" }, // inside ±0.005 reads as a plain 0
        { "slice", -0.004f, "0 %" },     { "slice", -0.01f, "-0.01 %" }, { "slice", -100.0f, "-100.00 %" },
        { "input", 12.5f, "12.50 dB" },  { "depth", 100.0f, "100.00" }, // framework default: two decimals, no unit
        { "shape", 50.0f, "50.00" },     { "speed", 7.0f, "1/16" },      { "refresh", 19.0f, "2 BARS" },
    };

    OBZozaruviAudioProcessor processor;
    for (const auto& row : table)
    {
        auto* parameter = processor.apvts.getParameter (row.id);
        // getText takes a normalised value, so the real value is converted first; 1024 is far
        // above any text's length.
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (row.value), 1024), row.text)
            << row.id << " " << row.value;
    }

    // The maximum length is ignored: the text is never shortened.
    auto* mix = processor.apvts.getParameter ("mix");
    // Normalised 1 is a mix of 100, whose eight-character text comes back whole despite the limit
    // of 3.
    EXPECT_EQ (mix->getText (1.0f, 3), "100.00 %");
}

TEST (Parameters, TextToValueReadsTheLeadingNumber)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    // Text after the leading number is ignored; choices map their exact text to an index ("1/4" to
    // 13, "2 BARS" to 19).
    const Case table[] {
        { "input", "12.5 dB", 12.5f },   { "input", "12.5", 12.5f },
        { "input", " 12.5dB", 12.5f },   { "input", "dB", 0.0f }, // no leading number reads as 0
        { "mix", "50.00 %", 50.0f },     { "slice", "-37.5 %", -37.5f },
        { "output", "-3.50 dB", -3.5f }, { "mix", "150", 100.0f }, // limited to the range by the framework
        { "input", "-99 dB", -24.0f },   { "depth", "42.25", 42.25f },
        { "speed", "1/4", 13.0f }, // choices accept their exact text
        { "refresh", "2 BARS", 19.0f },
    };

    OBZozaruviAudioProcessor processor;
    for (const auto& row : table)
    {
        auto* parameter = processor.apvts.getParameter (row.id);
        const auto normalised = parameter->getValueForText (row.text);
        // The tolerance absorbs float error from converting to 0..1 and back.
        EXPECT_NEAR (parameter->convertFrom0to1 (normalised), row.value, 1.0e-4f) << row.id << " '" << row.text << "'";
    }
}

TEST (Processor, AnswersTheHostsQuestions)
{
    OBZozaruviAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Zozaruvi");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // One program whose name is empty, even for an index beyond it.
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    EXPECT_EQ (processor.getProgramName (5), juce::String());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // The default layout is stereo in and stereo out.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (Processor, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Only mono to mono and stereo to stereo pass; mixed, disabled and wider sets are refused.
    const Case table[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    OBZozaruviAudioProcessor processor;
    for (const auto& row : table)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), row.accepted)
            << row.in.getDescription() << " -> " << row.out.getDescription();
    }
}

TEST (State, ChunkIsTheFrameworksXmlWrapper)
{
    OBZozaruviAudioProcessor processor;
    const auto chunk = stateOf (processor);
    const auto* bytes = static_cast<const uint8_t*> (chunk.getData());
    // At least 9 bytes: the 8-byte header and the trailing zero, plus some text.
    ASSERT_GT (chunk.getSize(), 9u);

    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length counts the XML bytes alone: the total less 8 header bytes and the final zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    const auto xml = juce::parseXML (
        juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (chunk.getSize() - 9)));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getNumChildElements(), 10);
    for (auto* param : xml->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_TRUE (allIds.contains (param->getStringAttribute ("id")));
    }
    // A choice saves its index, not its text, in the value attribute.
    EXPECT_EQ (xml->getChildByAttribute ("id", "speed")->getDoubleAttribute ("value"), 7.0); // the division index
    EXPECT_EQ (xml->getChildByAttribute ("id", "on")->getDoubleAttribute ("value"), 1.0);
}

namespace
{
// The engine after the edited values of the state tests below reached it.
void expectEngineHoldsEditedValues (const zozaruvi::TurntableEngine& engine)
{
    // The values set by the round-trip and prepare tests; speed 13 and refresh 18 are the indices
    // of "1/4" and "1 BAR".
    EXPECT_FALSE (engine.on.load());
    EXPECT_EQ (engine.speedIndex.load(), 13);
    EXPECT_EQ (engine.refreshIndex.load(), 18);
    EXPECT_EQ (engine.depth.load(), 42.5f);
    EXPECT_EQ (engine.shape.load(), 12.25f);
    EXPECT_EQ (engine.offset.load(), 33.0f);
    EXPECT_EQ (engine.slice.load(), -50.0f);
    EXPECT_EQ (engine.input.load(), -6.0f);
    EXPECT_EQ (engine.mix.load(), 75.0f);
    EXPECT_EQ (engine.output.load(), 3.5f);
}
} // namespace

TEST (State, RoundTripRestoresEveryValueAndReachesTheEngine)
{
    OBZozaruviAudioProcessor source;
    // `on` goes to 0 and every other value away from its default, so a restore that kept defaults
    // would show.
    setParameter (source, "on", 0.0f);
    setParameter (source, "speed", 13.0f);
    setParameter (source, "refresh", 18.0f);
    setParameter (source, "depth", 42.5f);
    setParameter (source, "shape", 12.25f);
    setParameter (source, "offset", 33.0f);
    setParameter (source, "slice", -50.0f);
    setParameter (source, "input", -6.0f);
    setParameter (source, "mix", 75.0f);
    setParameter (source, "output", 3.5f);
    const auto chunk = stateOf (source);

    OBZozaruviAudioProcessor restored;
    restored.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

    for (const auto& id : allIds)
        EXPECT_EQ (rawValue (restored, id), rawValue (source, id)) << id;
    // The restored processor saves the same bytes, so nothing is dropped, added or reordered on
    // the way.
    EXPECT_EQ (stateOf (restored), chunk);

    const auto& engine = restored.engine;
    expectEngineHoldsEditedValues (engine);
}

TEST (State, PartialAndDifferentlyCasedChunksSetTheNamedParameters)
{
    OBZozaruviAudioProcessor processor;
    // The root tag differs in case from the PARAMETERS the processor writes, and only two
    // parameters are named; both must still reach the tree and the engine.
    const auto chunk =
        chunkWithXml (R"(<Parameters><PARAM id="depth" value="25.0"/><PARAM id="speed" value="13"/></Parameters>)");
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

    EXPECT_EQ (rawValue (processor, "depth"), 25.0f);
    EXPECT_EQ (rawValue (processor, "speed"), 13.0f);
    EXPECT_EQ (processor.engine.depth.load(), 25.0f);
    EXPECT_EQ (processor.engine.speedIndex.load(), 13);
}

TEST (State, UnreadableChunksChangeNothing)
{
    const auto valid = chunkWithXml (R"(<PARAMETERS><PARAM id="depth" value="25.0"/></PARAMETERS>)");
    // Writes `length` into bytes 4 to 7, low byte first, leaving the rest of the valid chunk as it
    // was.
    auto withLength = [&valid] (int32_t length) {
        auto copy = valid;
        auto* bytes = static_cast<uint8_t*> (copy.getData());
        for (auto i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<uint8_t> (static_cast<uint32_t> (length) >> (8 * i));
        return copy;
    };
    auto badMagic = valid;
    // Only the first magic byte changes.
    static_cast<char*> (badMagic.getData())[0] = 'X';

    struct Case
    {
        const char* what;
        juce::MemoryBlock chunk;
    };
    // "eight bytes" is the header alone; a length of zero or below leaves no text to read; "other
    // root tag" is valid XML the processor must not take as its own.
    const Case table[] {
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "empty", juce::MemoryBlock() },
        { "no magic", badMagic },
        { "length zero", withLength (0) },
        { "negative length", withLength (-5) },
        { "not XML", chunkWithXml ("this is not xml <") },
        { "other root tag", chunkWithXml (R"(<STATE><PARAM id="depth" value="25.0"/></STATE>)") },
    };

    for (const auto& row : table)
    {
        // A fresh processor per row with depth moved to 60, so a reset to the default 100 would
        // show as a change.
        OBZozaruviAudioProcessor processor;
        setParameter (processor, "depth", 60.0f);
        const auto before = stateOf (processor);
        processor.setStateInformation (row.chunk.getData(), static_cast<int> (row.chunk.getSize()));
        // Equal bytes show that no parameter moved, and the engine check shows depth stayed there
        // too.
        EXPECT_EQ (stateOf (processor), before) << row.what;
        EXPECT_EQ (processor.engine.depth.load(), 60.0f) << row.what;
    }
}

TEST (State, LengthLargerThanTheChunkIsCutToItsBytes)
{
    auto chunk = chunkWithXml (R"(<PARAMETERS><PARAM id="mix" value="20.0"/></PARAMETERS>)");
    // Drop the trailing zero and claim far more text than the chunk holds.
    chunk.setSize (chunk.getSize() - 1);
    auto* bytes = static_cast<uint8_t*> (chunk.getData());
    // The length bytes become 0x0000FFFF, 65535, far beyond the text the chunk holds, with no
    // trailing zero left.
    bytes[4] = 0xff;
    bytes[5] = 0xff;
    bytes[6] = 0x00;
    bytes[7] = 0x00;

    OBZozaruviAudioProcessor processor;
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    // The value still arrives, so the text is read up to the chunk's last byte.
    EXPECT_EQ (rawValue (processor, "mix"), 20.0f);
}

TEST (Processor, ParameterChangesReachTheEngineAtOnce)
{
    OBZozaruviAudioProcessor processor;
    auto* speed = processor.apvts.getParameter ("speed");
    // No prepareToPlay here: the engine holds the new index right after the host is notified.
    speed->setValueNotifyingHost (speed->getValueForText ("1/4"));
    EXPECT_EQ (processor.engine.speedIndex.load(), 13);

    setParameter (processor, "on", 0.0f);
    EXPECT_FALSE (processor.engine.on.load());
    setParameter (processor, "on", 1.0f);
    EXPECT_TRUE (processor.engine.on.load());
}

TEST (Processor, PrepareTwiceLeavesTheEngineAtTheSecondRateWithCurrentValues)
{
    OBZozaruviAudioProcessor processor;
    // Before the first push the engine holds its own initial values, not the parameters'.
    EXPECT_EQ (processor.engine.shape.load(), 0.5f);

    // The first prepare; the offset change below comes between the two.
    processor.prepareToPlay (44100.0, 512);
    setParameter (processor, "offset", 12.0f);
    // The second prepare pushes every current value again, so shape moves from the engine's own
    // 0.5 to the parameter's 50.
    processor.prepareToPlay (96000.0, 256);

    // The engine takes the second rate, and two channels from the default stereo layout.
    EXPECT_EQ (processor.engine.sampleRate, 96000.0f);
    EXPECT_EQ (processor.engine.numChannels, 2);
    EXPECT_EQ (processor.engine.shape.load(), 50.0f);
    EXPECT_EQ (processor.engine.offset.load(), 12.0f);
}

TEST (Processor, PrepareToPlayAlonePushesEveryValue)
{
    OBZozaruviAudioProcessor processor;
    const auto chunk = chunkWithXml (R"(<PARAMETERS><PARAM id="on" value="0"/><PARAM id="speed" value="13"/>)"
                                     R"(<PARAM id="refresh" value="18"/><PARAM id="depth" value="42.5"/>)"
                                     R"(<PARAM id="shape" value="12.25"/><PARAM id="offset" value="33"/>)"
                                     R"(<PARAM id="slice" value="-50"/><PARAM id="input" value="-6"/>)"
                                     R"(<PARAM id="mix" value="75"/><PARAM id="output" value="3.5"/></PARAMETERS>)");
    // The restore applies the same edited values as the round-trip test.
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

    // The engine loses every value the restore gave it; only prepareToPlay can bring them back.
    auto& engine = processor.engine;
    // Every engine member is overwritten with a value that differs from the restored one.
    engine.on = true;
    engine.speedIndex = 0;
    engine.refreshIndex = 0;
    for (auto* member :
         { &engine.depth, &engine.shape, &engine.offset, &engine.slice, &engine.input, &engine.mix, &engine.output })
        member->store (1.0f);

    // prepareToPlay alone must bring each value back from the tree.
    processor.prepareToPlay (48000.0, 256);

    expectEngineHoldsEditedValues (engine);
}

TEST (Processor, AChangeWritesOnlyItsOwnParameterFromTheValueItCarries)
{
    // Two changes on two threads, replayed step by step in the order that once lost an update.
    OBZozaruviAudioProcessor processor;
    auto& tree = processor.apvts;
    auto* treeMix = tree.getRawParameterValue ("mix");
    const auto& onId = tree.getParameter ("on")->paramID;
    // Indices 0 and 3 are `on` and depth, in allIds order.
    auto& onFeed = *processor.engineFeeds()[0];
    auto& depthFeed = *processor.engineFeeds()[3];

    // 1. The message thread switches `on` off; its notification starts while `mix` is 100 %.
    // 2. Automation on the audio thread moves `mix` to 40 % and its notification completes.
    setParameter (processor, "mix", 40.0f);
    ASSERT_EQ (processor.engine.mix.load(), 40.0f);

    // 3. The message thread's notification runs on, with the tree as it saw it at step 1.
    tree.getRawParameterValue ("on")->store (0.0f);
    // While `on`'s notification runs, the tree shows the mix of 100 the message thread saw; 40 is
    // put back afterwards.
    treeMix->store (100.0f);
    // The `on` feed is handed only `on`'s change; had it copied every member from the tree, the
    // engine's mix would fall back to 100.
    onFeed.parameterChanged (onId, 0.0f);
    treeMix->store (40.0f);

    EXPECT_FALSE (processor.engine.on.load());
    EXPECT_EQ (processor.engine.mix.load(), 40.0f) << "the older mix was stored over the newer one";

    // A notification stores the value it carries, whatever the tree's copy shows at that moment.
    depthFeed.parameterChanged (tree.getParameter ("depth")->paramID, 12.5f);
    // Depth's tree value stays at its default of 100 while the engine takes 12.5, so the feed
    // stores what it is handed.
    EXPECT_EQ (processor.engine.depth.load(), 12.5f);
}

TEST (AudioPath, SoftClipperCurve)
{
    struct Case
    {
        float in, out;
    };
    // Inside ±1 the curve is 1.5x - 0.5x³; inputs beyond are limited to ±1 first, infinities
    // included, and NaN comes out as 0.
    const Case table[] {
        { 0.5f, 0.6875f }, // 1.5 x 0.5 - 0.5 x 0.125
        { 1.0f, 1.0f },
        { 3.0f, 1.0f }, // limited before the cubic
        { -2.0f, -1.0f },
        { 0.0f, 0.0f },
        { std::numeric_limits<float>::infinity(), 1.0f },
        { -std::numeric_limits<float>::infinity(), -1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f }, // a NaN must not reach the host
    };
    for (const auto& row : table)
        EXPECT_EQ (zozaruvi::softClip (row.in), row.out) << row.in;

    // -100 dB and below give exact silence rather than a tiny gain.
    EXPECT_EQ (zozaruvi::decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (zozaruvi::decibelsToGain (-120.0f), 0.0f);
    EXPECT_EQ (zozaruvi::decibelsToGain (0.0f), 1.0f);
}

class AudioPathTest : public ::testing::TestWithParam<int>
{
protected:
    // Sets matching mono or stereo buses, attaches the fixture's play head and prepares at 44.1
    // kHz; ASSERT returns from this helper only.
    void prepare (int channels, int blockSize)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (44100.0, blockSize);
    }

    // Takes the buffer by value and returns the processed copy, so a caller can run the same input
    // twice.
    juce::AudioBuffer<float> run (juce::AudioBuffer<float> buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    OBZozaruviAudioProcessor processor;
    // Stopped by default; tests that need the transport running set `playing` themselves.
    TestPlayHead playHead { 120.0, false };
};

TEST_P (AudioPathTest, SteadyHalfWithMixZeroGivesTheTrimmedClippedDry)
{
    const auto channels = GetParam();
    prepare (channels, 256);
    playHead.playing = true;
    setParameter (processor, "mix", 0.0f);

    // dry 0.6875, trimmed 0.4867127, clipped 1.5 x 0.4867127 - 0.5 x 0.4867127^3.
    const auto out = run (steadyBlock (channels, 256, 0.5f));
    // With mix 0 only the dry path reaches the output, so every sample from the first on equals
    // the worked value, within float rounding.
    for (auto channel = 0; channel < channels; ++channel)
        for (auto i = 0; i < out.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ (out.getSample (channel, i), 0.6724206f) << channel << " " << i;
}

TEST_P (AudioPathTest, StoppedTransportMakesMixIrrelevant)
{
    const auto channels = GetParam();
    prepare (channels, 128);
    // A fixed seed, so the input is the same on every run.
    juce::Random random (7);
    juce::AudioBuffer<float> input (channels, 128);
    for (auto channel = 0; channel < channels; ++channel)
        for (auto i = 0; i < 128; ++i)
            input.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    setParameter (processor, "mix", 100.0f);
    // The same input at mix 100 and then at mix 0; with the transport stopped both must come out
    // bit-identical.
    const auto wetOut = run (input);
    setParameter (processor, "mix", 0.0f);
    const auto dryOut = run (input);

    for (auto channel = 0; channel < channels; ++channel)
        for (auto i = 0; i < 128; ++i)
            ASSERT_EQ (wetOut.getSample (channel, i), dryOut.getSample (channel, i));
}

TEST_P (AudioPathTest, OutputStaysWithinUnitRangeForAnyInput)
{
    const auto channels = GetParam();
    prepare (channels, 64);
    playHead.playing = true;
    setParameter (processor, "input", 24.0f);
    setParameter (processor, "output", 24.0f);

    // Huge, infinite, NaN and denormal samples, plus ordinary ones above and below the unit range.
    const float specials[] { 1.0e30f,
                             -1.0e30f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::denorm_min(),
                             7.0f,
                             -0.9f };
    juce::AudioBuffer<float> input (channels, 64);
    // Indexing by i + channel shifts the pattern per channel, so in stereo the two channels differ
    // at each sample.
    for (auto channel = 0; channel < channels; ++channel)
        for (auto i = 0; i < 64; ++i)
            input.setSample (channel, i, specials[(i + channel) % 8]);

    // The same hostile block at three mixes, with +24 dB in and out.
    for (auto mix : { 0.0f, 50.0f, 100.0f })
    {
        setParameter (processor, "mix", mix);
        const auto out = run (input);
        for (auto channel = 0; channel < channels; ++channel)
            for (auto i = 0; i < 64; ++i)
            {
                const auto y = out.getSample (channel, i);
                // Every sample must be finite and inside ±1.
                ASSERT_TRUE (std::isfinite (y) && y >= -1.0f && y <= 1.0f) << y << " at mix " << mix;
            }
    }
}

TEST_P (AudioPathTest, BlockLongerThanPreparedMatchesPreparedSizeBlocks)
{
    const auto channels = GetParam();
    juce::Random random (3);
    juce::AudioBuffer<float> input (channels, 1000);
    for (auto channel = 0; channel < channels; ++channel)
        for (auto i = 0; i < 1000; ++i)
            input.setSample (channel, i, random.nextFloat() - 0.5f);

    // Prepared for 96 samples but handed 1000 in one block.
    prepare (channels, 96);
    playHead.playing = true;
    const auto whole = run (input);

    OBZozaruviAudioProcessor reference;
    // The reference gets the same layout, play head and rate, and the same input in 96-sample
    // pieces; the last piece holds 1000 - 960 = 40 samples.
    reference.setBusesLayout (processor.getBusesLayout());
    reference.setPlayHead (&playHead);
    reference.prepareToPlay (44100.0, 96);
    for (auto start = 0; start < 1000; start += 96)
    {
        const auto length = std::min (96, 1000 - start);
        juce::AudioBuffer<float> part (channels, length);
        for (auto channel = 0; channel < channels; ++channel)
            part.copyFrom (channel, 0, input, channel, start, length);
        juce::MidiBuffer midi;
        reference.processBlock (part, midi);
        // Each piece's output must equal the long block's output at the same position, bit for
        // bit.
        for (auto channel = 0; channel < channels; ++channel)
            for (auto i = 0; i < length; ++i)
                ASSERT_EQ (whole.getSample (channel, start + i), part.getSample (channel, i)) << start + i;
    }
}

// Every AudioPathTest runs once with 1 and once with 2 channels.
INSTANTIATE_TEST_SUITE_P (MonoAndStereo, AudioPathTest, ::testing::Values (1, 2));

TEST (AudioPath, HalfMixAndInputGainMatchHandWorkedValues)
{
    struct Case
    {
        const char* what;
        float in, inputDb, mix;
        bool on;
        float expected;
    };
    // Rows at mix 0 give the dry path alone; rows switched off at mix 50 give half the dry, the
    // wet being silent.
    const Case table[] {
        // 0.25 x 1.9952624 = 0.4988156, clipped 0.6861665, trimmed 0.4857686, clipped 0.6713393.
        { "input +6 dB", 0.25f, 6.0f, 0.0f, true, 0.6713393f },
        // 0.5 x 0.5011872 = 0.2505936, clipped 0.3680221, trimmed 0.2605397, clipped 0.3819667.
        { "input -6 dB", 0.5f, -6.0f, 0.0f, true, 0.3819667f },
        // Switched off the wet signal is silent: 0.5 x 0.6875 = 0.34375, trimmed 0.2433564,
        // clipped 0.3578285.
        { "mix 50 %", 0.5f, 0.0f, 50.0f, false, 0.3578285f },
        // 0.5 x 0.6861665 = 0.3430832, trimmed 0.2428843, clipped 0.3571623.
        { "mix 50 %, input +6 dB", 0.25f, 6.0f, 50.0f, false, 0.3571623f },
    };

    for (const auto& row : table)
    {
        OBZozaruviAudioProcessor processor;
        setParameter (processor, "input", row.inputDb);
        setParameter (processor, "mix", row.mix);
        setParameter (processor, "on", row.on ? 1.0f : 0.0f);
        TestPlayHead playing { 120.0, true };
        processor.setPlayHead (&playing);
        // Prepared after the settings, which pushes them all to the engine.
        processor.prepareToPlay (44100.0, 1024);

        // One block of the prepared 1024 samples, all at `row.in`.
        auto buffer = steadyBlock (2, 1024, row.in);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        // From sample 441 on the 10 ms switch fade is over.
        for (auto channel = 0; channel < 2; ++channel)
            for (auto i = 441; i < 1024; ++i)
                ASSERT_FLOAT_EQ (buffer.getSample (channel, i), row.expected)
                    << row.what << ", channel " << channel << " sample " << i;
    }
}

TEST (AudioPath, MidiPassesUntouchedAndEmptyBlocksAreHarmless)
{
    OBZozaruviAudioProcessor processor;
    // No play head is attached here.
    processor.prepareToPlay (48000.0, 64);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 10);
    // A copy to compare against after processing.
    const auto before = midi;

    auto buffer = steadyBlock (2, 64, 0.25f);
    processor.processBlock (buffer, midi);
    ASSERT_EQ (midi.getNumEvents(), before.getNumEvents());
    auto expected = before.begin();
    // Events are compared in order, by position and by description text.
    for (const auto event : midi)
    {
        const auto reference = *expected++;
        EXPECT_EQ (event.samplePosition, reference.samplePosition);
        EXPECT_EQ (event.getMessage().getDescription(), reference.getMessage().getDescription());
    }
}

TEST (AudioPath, EmptyBlocksChangeNothingWhilePlayingAndReArmTheCycleWhenStopped)
{
    // 10240 samples into the first cycle at 120 BPM the gesture (samples 0 to 5510) is over.
    // Then an empty block, playing or stopped, or a stopped block of one sample, or nothing.
    enum class Between
    {
        nothing,
        emptyPlaying,
        emptyStopped,
        oneStoppedSample
    };
    // Renders 20 playing blocks, an optional gap block, then four more playing blocks, and returns
    // channel 0 of those four; a fresh processor for each call keeps the cases apart.
    const auto nextBlocks = [] (Between between) {
        OBZozaruviAudioProcessor processor;
        TestPlayHead playHead { 120.0, true };
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (44100.0, 512);
        juce::MidiBuffer midi;
        for (auto block = 0; block < 20; ++block)
        {
            auto buffer = steadyBlock (2, 512, 0.5f);
            processor.processBlock (buffer, midi);
        }

        // Only emptyPlaying keeps the transport running through the gap.
        playHead.playing = between == Between::emptyPlaying;
        // Zero samples for both empty cases, one for oneStoppedSample.
        auto gap = steadyBlock (2, between == Between::oneStoppedSample ? 1 : 0, 0.5f);
        // `nothing` sends no gap block at all.
        if (between != Between::nothing)
            processor.processBlock (gap, midi);
        playHead.playing = true;

        std::vector<float> out;
        for (auto block = 0; block < 4; ++block)
        {
            auto buffer = steadyBlock (2, 512, 0.5f);
            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }
        return out;
    };

    const auto undisturbed = nextBlocks (Between::nothing);
    // An empty block while playing must leave the output as if it had never come.
    EXPECT_EQ (nextBlocks (Between::emptyPlaying), undisturbed);
    const auto restarted = nextBlocks (Between::oneStoppedSample);
    EXPECT_NE (restarted, undisturbed) << "a stopped block starts a fresh cycle with a gesture";
    // An empty stopped block counts as a stop just as a one-sample one does; both restart the
    // cycle the same way.
    EXPECT_EQ (nextBlocks (Between::emptyStopped), restarted);
}
TEST (AudioPath, CyclesFollowTheHostTempoFromTheFirstPlayingSample)
{
    // At 48 kHz, "1/2" is (int)(60 / bpm * 2 * 48000) samples: 64000 at 90 BPM, 48000 at 120.
    // Offset 50 puts each gesture ceil((g - 1) / 2) samples into its cycle; with slice +100 and
    // a steady input its first sample is the only one that turns the steady output into the
    // saturated input. Stops, a tempo changed while stopped and restarts all start afresh.
    OBZozaruviAudioProcessor processor;
    TestPlayHead playHead { 90.0, true };
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);
    setParameter (processor, "offset", 50.0f);
    setParameter (processor, "slice", 100.0f);

    // `input` is the dry after its clipper, `steady` that trimmed and clipped again, and
    // `gestureStart` the first gesture sample expected with slice at +100.
    const auto input = zozaruvi::softClip (0.5f);
    const auto steady = zozaruvi::softClip (input * zozaruvi::trimGain);
    const auto gestureStart = zozaruvi::softClip (std::tanh (std::pow (10.0f, 0.15f) * input) * zozaruvi::trimGain);
    // Renders `length` samples in blocks of 512 and records each position, counted from 0 at each
    // call, where the output steps from steady to gestureStart.
    const auto gestureStarts = [&] (int length) {
        std::vector<int> starts;
        juce::MidiBuffer midi;
        auto previous = steady;
        for (auto position = 0; position < length; position += 512)
        {
            auto block = steadyBlock (2, 512, 0.5f);
            processor.processBlock (block, midi);
            for (auto i = 0; i < 512; ++i)
            {
                const auto out = block.getSample (0, i);
                if (juce::exactlyEqual (out, gestureStart) && juce::exactlyEqual (previous, steady))
                    starts.push_back (position + i);
                previous = out;
            }
        }
        return starts;
    };
    // One 64-sample stopped block counts as a stop; the tempo changes only while stopped, and play
    // resumes at once.
    const auto stop = [&] (double bpm) {
        playHead.playing = false;
        auto block = steadyBlock (2, 64, 0.5f);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        playHead.bpm = bpm;
        playHead.playing = true;
    };

    // At 90 BPM the cycle is 64000 samples: ceil (63999 × 0.5) = 32000, then every 64000; 200192
    // is 391 blocks of 512.
    EXPECT_EQ (gestureStarts (200192), (std::vector<int> { 32000, 96000, 160000 })) << "freshly loaded";
    stop (90.0);
    EXPECT_EQ (gestureStarts (100352), (std::vector<int> { 32000, 96000 })) << "restarted";
    stop (120.0);
    // At 120 BPM the cycle is 48000: ceil (47999 × 0.5) = 24000, then 72000, counted from the
    // restart; 100352 is 196 blocks.
    EXPECT_EQ (gestureStarts (100352), (std::vector<int> { 24000, 72000 })) << "tempo changed while stopped";
}

TEST (AudioPath, MissingPlayheadOrTempoRunsAt120Bpm)
{
    OBZozaruviAudioProcessor processor;
    TestPlayHead playHead { 90.0, true };
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (44100.0, 64);

    auto buffer = steadyBlock (2, 64, 0.1f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // After a block the engine holds the play head's tempo.
    ASSERT_EQ (processor.engine.bpm, 90.0f);

    // A position without a tempo...
    playHead.hasTempo = false;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.engine.bpm, 120.0f);

    // ...and no playhead at all, which also counts as playing.
    playHead.hasTempo = true;
    processor.processBlock (buffer, midi);
    // The tempo returns to 90 first, so the fallback below shows as a change.
    ASSERT_EQ (processor.engine.bpm, 90.0f);
    processor.setPlayHead (nullptr);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.engine.bpm, 120.0f);
}

TEST (AudioPath, SwitchedOffWithFullMixFadesToSilence)
{
    OBZozaruviAudioProcessor processor;
    TestPlayHead playHead { 120.0, true };
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (44100.0, 512);

    juce::MidiBuffer midi;
    // One block while switched on first, so the switch-off happens on a running processor.
    auto warmUp = steadyBlock (2, 1024, 0.3f);
    processor.processBlock (warmUp, midi);

    setParameter (processor, "on", 0.0f);
    auto buffer = steadyBlock (2, 1024, 0.3f);
    processor.processBlock (buffer, midi);

    // 10 ms at 44.1 kHz is 441 samples; from the 442nd on the output is digital silence.
    for (auto channel = 0; channel < 2; ++channel)
    {
        // The first sample still carries sound: the switch fades rather than cuts.
        EXPECT_NE (buffer.getSample (channel, 0), 0.0f);
        for (auto i = 441; i < 1024; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), 0.0f) << channel << " " << i;
    }
}

TEST (Processor, EachParameterReachesItsEngineMemberThroughItsOwnListener)
{
    // Each listener knows its row: the ID text it is handed (another origin's copy, or none) is
    // never looked at, and a host's change of one parameter reaches its member alone.
    OBZozaruviAudioProcessor processor;
    // A string built at run time, not the parameter's own ID object; index 8 is mix in allIds
    // order.
    const juce::String mixId (std::string ("mi") + "x");
    processor.engineFeeds()[8]->parameterChanged (mixId, 25.0f);
    EXPECT_EQ (processor.engine.mix.load(), 25.0f);
    // An empty ID still reaches shape, at index 4.
    processor.engineFeeds()[4]->parameterChanged ({}, 12.0f);
    EXPECT_EQ (processor.engine.shape.load(), 12.0f);

    setParameter (processor, "slice", -30.0f);
    EXPECT_EQ (processor.engine.slice.load(), -30.0f);
    // The host's change of slice leaves shape's 12 untouched.
    EXPECT_EQ (processor.engine.shape.load(), 12.0f);
}

TEST (AudioPath, EveryChannelOfASampleUsesTheSameLevels)
{
    // A change from another thread can land between any two reads of a level; here every read
    // gives a new value, as if a change landed after each. Both channels carry the same signal,
    // so they must come out equal sample by sample.
    constexpr auto numSamples = 8;
    // Plain arrays of eight samples; both channels carry the same input, and both wet channels the
    // same wet.
    float left[numSamples], right[numSamples], wetLeft[numSamples], wetRight[numSamples];
    std::fill (std::begin (left), std::end (left), 0.5f);
    std::fill (std::begin (right), std::end (right), 0.5f);
    std::fill (std::begin (wetLeft), std::end (wetLeft), -0.25f);
    std::fill (std::begin (wetRight), std::end (wetRight), -0.25f);
    float* channels[] { left, right };
    const float* wet[] { wetLeft, wetRight };

    zozaruvi::GainPath path;
    auto reads = 0;
    // Each call of the level source alternates between 0 and 12 dB; had each channel read it
    // separately, left and right would differ.
    path.conditionInput (channels, 2, numSamples, [&reads] { return (reads++ % 2 == 0) ? 0.0f : 12.0f; });
    for (auto i = 0; i < numSamples; ++i)
        ASSERT_EQ (left[i], right[i]) << "input stage, sample " << i;
    // Neighbouring samples differ, so the level is read once for each sample, not once for the
    // block.
    EXPECT_NE (left[0], left[1]) << "each sample reads its level afresh";

    reads = 0;
    // Each call alternates between mix 0 with output 0 dB and mix 100 with output -12 dB.
    path.mixToOutput (channels, wet, 2, numSamples, [&reads] {
        return (reads++ % 2 == 0) ? zozaruvi::MixAndOutput { 0.0f, 0.0f } : zozaruvi::MixAndOutput { 100.0f, -12.0f };
    });
    for (auto i = 0; i < numSamples; ++i)
        ASSERT_EQ (left[i], right[i]) << "output stage, sample " << i;
    EXPECT_NE (left[0], left[1]) << "each sample reads its levels afresh";
}

// Where the cycles start, as a host sees it: a setting saved with the state that old states and
// presets without it leave at play start, and the song position the playhead reports placing the
// cycles when it is on the song's bars.
TEST (CycleStartState, SavedWithTheStateAndPlayStartWhereAStateDoesNotNameIt)
{
    // A new instance plays from play start and saves exactly the state it saved before the
    // setting existed; the song's bars are saved and restored, into the engine too.
    OBZozaruviAudioProcessor fresh;
    EXPECT_EQ (fresh.getCycleStart(), zozaruvi::CycleStart::playStart);
    EXPECT_EQ (fresh.engine.cycleStart.load(), zozaruvi::CycleStart::playStart);
    const auto defaultState = stateOf (fresh);
    // The attribute must be absent, so a state that never chose keeps the bytes it had before the
    // setting existed.
    EXPECT_FALSE (defaultState.toString().contains ("cycleStart"));

    OBZozaruviAudioProcessor onBars;
    onBars.setCycleStart (zozaruvi::CycleStart::songBars);
    EXPECT_EQ (onBars.engine.cycleStart.load(), zozaruvi::CycleStart::songBars);
    const auto barsState = stateOf (onBars);

    OBZozaruviAudioProcessor restored;
    restoreState (restored, barsState);
    EXPECT_EQ (restored.getCycleStart(), zozaruvi::CycleStart::songBars);
    EXPECT_EQ (restored.engine.cycleStart.load(), zozaruvi::CycleStart::songBars);
    // Restored and saved again, the state is byte-identical.
    EXPECT_EQ (stateOf (restored), barsState);

    // A state without the setting (every state saved before it existed), or with a value this
    // version does not know, plays from play start, whatever was chosen before.
    for (const auto& [what, chunk] :
         { std::pair { "default state", defaultState },
           { "older state", chunkWithXml (R"(<PARAMETERS><PARAM id="depth" value="25.0"/></PARAMETERS>)") },
           { "unknown value", chunkWithXml (R"(<PARAMETERS cycleStart="everywhere"/>)") } })
    {
        // songBars first each time, so a fall back to playStart is visible.
        restoreState (restored, barsState);
        restoreState (restored, chunk);
        EXPECT_EQ (restored.getCycleStart(), zozaruvi::CycleStart::playStart) << what;
        EXPECT_EQ (restored.engine.cycleStart.load(), zozaruvi::CycleStart::playStart) << what;
    }

    // An unreadable state changes nothing, the setting included.
    restoreState (restored, barsState);
    // A chunk that is not XML leaves songBars in place.
    restoreState (restored, chunkWithXml ("not xml <"));
    EXPECT_EQ (restored.engine.cycleStart.load(), zozaruvi::CycleStart::songBars);
}

TEST (CycleStartState, ARepeatedIdInARestoredStateTakesTheFirstEntry)
{
    OBZozaruviAudioProcessor processor;
    restoreState (processor, chunkWithXml (R"(<PARAMETERS><PARAM id="depth" value="25.0"/>)"
                                           R"(<PARAM id="depth" value="75.0"/></PARAMETERS>)"));
    // Of two entries for depth, the first wins, in the tree and in the engine.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("depth")->load(), 25.0f);
    EXPECT_EQ (processor.engine.depth.load(), 25.0f);
}

// How the replay stops, saved as where the cycles start is: only when chosen, so that a state
// that never chose keeps its bytes, and hard wherever a state does not name it.
TEST (StopsState, SavedOnlyWhenChosenAndHardWhereAStateDoesNotNameIt)
{
    using zozaruvi::Stops;
    OBZozaruviAudioProcessor fresh;
    // A fresh processor stops hard, unlike the natural stops every factory preset chooses.
    EXPECT_EQ (fresh.getStops(), Stops::hard);
    EXPECT_EQ (fresh.engine.stops.load(), Stops::hard);
    const auto defaultState = stateOf (fresh);
    EXPECT_FALSE (xmlTextOf (defaultState).contains ("stops")) << xmlTextOf (defaultState);

    OBZozaruviAudioProcessor natural;
    natural.setStops (Stops::natural);
    EXPECT_EQ (natural.engine.stops.load(), Stops::natural);
    const auto naturalState = stateOf (natural);
    // Natural is saved as an attribute on the root element.
    EXPECT_TRUE (xmlTextOf (naturalState).contains (R"(<PARAMETERS stops="natural")")) << xmlTextOf (naturalState);

    OBZozaruviAudioProcessor restored;
    restoreState (restored, naturalState);
    EXPECT_EQ (restored.getStops(), Stops::natural);
    EXPECT_EQ (restored.engine.stops.load(), Stops::natural);
    EXPECT_EQ (stateOf (restored), naturalState);

    // Both settings chosen, in either order: each comes back, and the state keeps its bytes.
    for (const auto stopsFirst : { true, false })
    {
        OBZozaruviAudioProcessor both;
        // With stopsFirst, stops is set both before and after the cycle start, so the two settings
        // are chosen in different orders.
        if (stopsFirst)
            both.setStops (Stops::natural);
        both.setCycleStart (zozaruvi::CycleStart::songBars);
        both.setStops (Stops::natural);
        restoreState (restored, stateOf (both));
        EXPECT_EQ (restored.getStops(), Stops::natural) << stopsFirst;
        EXPECT_EQ (restored.getCycleStart(), zozaruvi::CycleStart::songBars) << stopsFirst;
        // The restored processor saves what the source saved, for each order.
        EXPECT_EQ (stateOf (restored), stateOf (both)) << stopsFirst;
    }

    // A state without the setting (every state saved before it existed), or with a value this
    // version does not know, stops hard, whatever was chosen before.
    for (const auto& [what, chunk] :
         { std::pair { "default state", defaultState },
           { "older state", chunkWithXml (R"(<PARAMETERS cycleStart="songBars"><PARAM id="depth" value="25.0"/>)"
                                          R"(</PARAMETERS>)") },
           { "unknown value", chunkWithXml (R"(<PARAMETERS stops="gentle"/>)") } })
    {
        // natural first each time, so the fall back to hard shows.
        restoreState (restored, naturalState);
        restoreState (restored, chunk);
        EXPECT_EQ (restored.getStops(), Stops::hard) << what;
        EXPECT_EQ (restored.engine.stops.load(), Stops::hard) << what;
    }

    // Choosing hard again leaves the state as if nothing had been chosen.
    natural.setStops (Stops::hard);
    EXPECT_EQ (natural.engine.stops.load(), Stops::hard);
    // Hard again leaves no attribute, giving the same bytes as a fresh processor.
    EXPECT_EQ (stateOf (natural), defaultState);
}

// A user's choice of either setting tells the host that the project has changed, so that it asks
// to save; a restored state does not.
TEST (SettingsState, AChoiceTellsTheHostThatTheProjectChanged)
{
    struct HostListener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Counts only notifications flagged as changes to state outside the parameters.
            changes += details.nonParameterStateChanged ? 1 : 0;
        }
        int changes = 0;
    };

    OBZozaruviAudioProcessor processor;
    HostListener host;
    processor.addListener (&host);
    processor.setStops (zozaruvi::Stops::natural);
    EXPECT_EQ (host.changes, 1) << "stops";
    processor.setCycleStart (zozaruvi::CycleStart::songBars);
    EXPECT_EQ (host.changes, 2) << "cycle start";
    // A restore must not count, even one that returns both settings to their defaults.
    restoreState (processor, chunkWithXml ("<PARAMETERS/>"));
    EXPECT_EQ (host.changes, 2) << "restored state";
    // Removed before `host`, declared after the processor, goes out of scope first.
    processor.removeListener (&host);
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

    // Song's bars with blocks of 512 and of 4096, the latter longer than prepared, then play
    // start. A bar is 96000 samples. Offset 75: ceil (95999 × 0.75) = 72000, three beats. From
    // beat 2.6, beat 3 is 0.4 beat = 9600 samples in, the next 9600 + 96000 = 105600. From play
    // start: 72000 and 168000.
    for (const auto& [cycleStart, blockSize, expected] :
         { std::tuple { zozaruvi::CycleStart::songBars, 512, std::vector<int> { 9600, 105600 } },
           { zozaruvi::CycleStart::songBars, 4096, std::vector<int> { 9600, 105600 } },
           { zozaruvi::CycleStart::playStart, 512, std::vector<int> { 72000, 168000 } } })
    {
        OBZozaruviAudioProcessor processor;
        TestPlayHead playHead { 120.0, true };
        // The play head reports a song position, which songBars follows.
        playHead.hasSongPosition = true;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 512);
        processor.setCycleStart (cycleStart);
        // Index 13 is "1/4" and index 18 is "1 BAR".
        setParameter (processor, "speed", 13.0f);
        setParameter (processor, "refresh", 18.0f);
        setParameter (processor, "offset", 75.0f);
        setParameter (processor, "slice", 100.0f);

        std::vector<int> starts;
        auto previous = steady;
        juce::MidiBuffer midi;
        for (auto position = 0; position < 200000; position += blockSize)
        {
            // The play head reports the position at each block's start: 2.6 quarter notes plus the
            // samples so far at 24000 a beat.
            playHead.quarterNotes = 2.6 + position / 24000.0;
            juce::AudioBuffer<float> block (2, blockSize);
            for (auto channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.5f, blockSize);
            processor.processBlock (block, midi);
            for (auto i = 0; i < blockSize; ++i)
            {
                const auto out = block.getSample (0, i);
                // The same step from steady to gestureStart that marks a gesture's first sample
                // above.
                if (juce::exactlyEqual (out, gestureStart) && juce::exactlyEqual (previous, steady))
                    starts.push_back (position + i);
                previous = out;
            }
        }
        EXPECT_EQ (starts, expected) << (cycleStart == zozaruvi::CycleStart::songBars ? "song's bars" : "play start")
                                     << ", blocks of " << blockSize;
    }
}
