/*
 * Checks the command-line renderer against the plug-in's processor driven by hand, and checks the
 * renderer's file handling and option parsing. Most tests write an input into a fresh temporary
 * folder, run a RenderJob through `render`, and compare the output bit for bit with
 * processDirectly. processDirectly feeds the same samples through the processor from
 * createPluginFilter with a TestPlayHead, and applies host changes at exact samples by splitting
 * blocks there. WAV and AIFF-C files built byte by byte drive the decoding and error cases, and
 * each failing run must leave its folder as it was. Timing tests render a steady input and let
 * gestureStarts find the first sample of each gesture, while the rest check parseCommandLine,
 * helpText and the LV2 bundle's manifest.
 */
#include "RenderJob.h"
#include "TestPlayHead.h"
#include "processor/AudioPath.h"
#include "processor/Presets.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zozaruvi::render;

namespace
{
// A folder of its own per test, removed afterwards.
class RenderFolder : public ::testing::Test
{
protected:
    // Runs before each test. A failed ASSERT here skips the test body, and gtest still calls
    // TearDown afterwards.
    void SetUp() override
    {
        // A unique name: test programs run in parallel, and a numbered name can be taken by
        // another process between the check and the creation.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zozaruvi-render-test-" + juce::Uuid().toString());
        // Checked before creating, so a test body never runs in a folder that already held files.
        ASSERT_FALSE (folder.exists());
        ASSERT_TRUE (folder.createDirectory());
    }

    // Removes everything the test wrote, including what a failing test leaves behind, since gtest
    // calls TearDown after a failed assertion too.
    void TearDown() override { folder.deleteRecursively(); }

    // Lists every file, folder and link below the test folder as a path relative to it. Links are
    // listed but not followed, so a link to a folder adds one name. The sorted set lets two
    // listings be compared with EXPECT_EQ.
    std::set<juce::String> folderContents() const
    {
        std::set<juce::String> names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            names.insert (entry.getFile().getRelativePathFrom (folder));
        return names;
    }

    // Assigned anew in each SetUp; each test writes its own files inside it.
    juce::File folder;
};

// Noise plus a sine, loud enough that the input stage's clipper is exercised.
juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples, double sampleRate)
{
    // Channel c carries a sine at 220 × (c + 1) Hz with amplitude 0.6, so the two stereo channels
    // differ. Noise from -0.15 to 0.15 is added, giving peaks near 0.75. The fixed seed gives the
    // same samples on every call.
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    juce::Random random (1234);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (channel, i,
                             0.6f * std::sin (static_cast<float> (i * (channel + 1) * 220.0 * 6.283185307 / sampleRate))
                                 + 0.3f * (random.nextFloat() - 0.5f));
    return audio;
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                 juce::AudioFormat&& format, int bits = 32)
{
    // A FileOutputStream on an existing file writes after its old contents, so the file is removed
    // first and holds only the new audio.
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    // The writer is handed the raw stream while the unique_ptr still owns it. If createWriterFor
    // fails, the ASSERT returns and the unique_ptr deletes the stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // Ownership passes to the writer only once the writer exists. The writer, and the stream with
    // it, is destroyed when the function returns, which finishes the file.
    juce::ignoreUnused (stream.release());
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    writeAudio (file, audio, sampleRate, juce::WavAudioFormat());
}

// What readWav found in a file; every field keeps its default when the file cannot be read.
struct ReadAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool isFloat = false;
};

// Reads a whole WAV into float samples. On a file it cannot read, it returns an empty buffer with
// rate 0, so a later firstDifference reports 0 and the test fails instead of reading garbage.
ReadAudio readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader deletes the input stream, and so does a failed open because of the `true`
    // argument.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ReadAudio result;
    if (reader == nullptr)
        return result;
    // lengthInSamples is 64-bit; the files here are short enough to fit in an int.
    result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = reader->bitsPerSample;
    result.isFloat = reader->usesFloatingPointData;
    return result;
}

// The host side of the comparison, written apart from the renderer: a playhead with only a
// tempo and a play state, and parameters set through the plug-in's own text conversion.
struct HostChange
{
    // The first sample the change applies to. processDirectly runs apply before the block that
    // starts at this sample, and it expects the list sorted by this field.
    juce::int64 sample;
    // Acts on the processor, to set a parameter, or on the play head, to change the tempo or the
    // play state.
    std::function<void (juce::AudioProcessor&, TestPlayHead&)> apply;
};

// Converts the text with the parameter's own getValueForText, so values like "1/8" or "-3 dB" are
// parsed the same way the plug-in parses them. It then sets the normalised value with host
// notification. Parameters that are not ranged are skipped, and an ID that matches no parameter
// fails the test.
void setByText (juce::AudioProcessor& processor, const juce::String& id, const juce::String& text)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged->getParameterID() == id)
        {
            // Returns at the first parameter with the ID, so the FAIL below is reached only when
            // no parameter has it.
            ranged->setValueNotifyingHost (ranged->getValueForText (text));
            return;
        }
    FAIL() << "no parameter " << id;
}

// Captures the ID and the text by value, so the change still holds them when processDirectly calls
// it later.
HostChange setAt (juce::int64 sample, const juce::String& id, const juce::String& text)
{
    return { sample, [id, text] (juce::AudioProcessor& processor, TestPlayHead&) { setByText (processor, id, text); } };
}

// The reference the renderer is held to. It builds a processor with one input bus and one output
// bus of the input's channel count and loads an optional saved state. Next it sets `texts`, then
// plays the input through processBlock in blocks of at most blockSize. The tempo stays fixed
// unless a change alters the play head.
juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                          double bpm, const std::vector<std::pair<juce::String, juce::String>>& texts,
                                          const std::vector<HostChange>& changes = {},
                                          const juce::MemoryBlock* state = nullptr)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    const auto channels = juce::AudioChannelSet::canonicalChannelSet (input.getNumChannels());
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    EXPECT_TRUE (processor->setBusesLayout (layout));
    // The state is loaded before the texts, so a text overrides whatever value the state holds for
    // the same parameter.
    if (state != nullptr)
        processor->setStateInformation (state->getData(), static_cast<int> (state->getSize()));
    for (const auto& [id, text] : texts)
        setByText (*processor, id, text);

    // The processor keeps this play head for the whole run. Changes edit it in place, so the
    // processor sees each change in its next block.
    TestPlayHead playHead;
    playHead.bpm = bpm;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (sampleRate, blockSize);

    // The output starts as a copy of the input, and each block is processed in place inside it.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    size_t next = 0;
    // Each pass first applies every change due at or before `position`, then ends the block at
    // blockSize or at the next change, whichever comes first. With blocks of 512 and a change at
    // 4800, blocks end at 512, 1024 … 4608, then a short block of 192 runs to 4800. The change is
    // applied there, and blocks of 512 resume from 4800.
    for (juce::int64 position = 0; position < output.getNumSamples();)
    {
        for (; next < changes.size() && changes[next].sample <= position; ++next)
            changes[next].apply (*processor, playHead);
        // The last block is shorter when the length is not a multiple of blockSize. A change
        // beyond the end is never applied.
        auto end = juce::jmin<juce::int64> (position + blockSize, output.getNumSamples());
        if (next < changes.size())
            end = juce::jmin (end, changes[next].sample);
        // A buffer over the output's own channel pointers, offset to `position`. No data is
        // copied, so processBlock writes straight into `output`.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(),
                                        static_cast<int> (position), static_cast<int> (end - position));
        processor->processBlock (block, midi);
        position = end;
    }
    return output;
}

// Index of the first sample that differs in any channel, or -1.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // A length or channel mismatch counts as a difference at sample 0, so a short or missing
    // output fails the usual -1 check.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 0;
    // Samples are compared as bytes rather than as floats, so the outputs must agree bit for bit,
    // and +0 and -0 count as different. Channels are scanned inside each sample, so the result is
    // the earliest differing sample across all channels.
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (std::memcmp (a.getReadPointer (channel, i), b.getReadPointer (channel, i), sizeof (float)) != 0)
                return i;
    return -1;
}

// Runs a one-off job on its own copy of the settings, for tests that only need the Result.
juce::Result render (RenderSettings settings) { return RenderJob (std::move (settings)).run(); }

// WAV and AIFF-C files built byte by byte, for encodings and names no writer here produces.
juce::MemoryBlock wavWithEncoding (int formatTag, int bits, bool extensible = false)
{
    // Builds a mono 44.1 kHz WAV whose fmt chunk carries `formatTag` and `bits`, followed by 64
    // zero bytes of data. With `extensible` the fmt chunk grows from 16 to 40 bytes, its tag field
    // holds 0xfffe, and `formatTag` moves into the sub-format GUID.
    juce::MemoryOutputStream out;
    const auto formatLength = extensible ? 40 : 16;
    out.write ("RIFF", 4);
    // The RIFF size counts "WAVE", the fmt chunk with its 8-byte header, and the data chunk with
    // its header. That gives 4 + 8 + 16 + 8 + 64 = 100 bytes for a plain file and 124 for an
    // extensible one.
    out.writeInt (4 + 8 + formatLength + 8 + 64);
    out.write ("WAVEfmt ", 8);
    out.writeInt (formatLength);
    out.writeShort (static_cast<short> (extensible ? 0xfffe : formatTag));
    out.writeShort (1);
    out.writeInt (44100);
    // Byte rate and block align use at least one byte per sample, so the 4-bit and 0-bit encodings
    // still get nonzero fields. For 4 bits that is 44100 bytes a second and a block align of 1.
    out.writeInt (44100 * juce::jmax (1, bits / 8));
    out.writeShort (static_cast<short> (juce::jmax (1, bits / 8)));
    out.writeShort (static_cast<short> (bits));
    if (extensible)
    {
        // Size of the extension, valid bits, channel mask, then the sub-format GUID, whose first
        // two bytes are the format code.
        out.writeShort (22);
        out.writeShort (static_cast<short> (bits));
        out.writeInt (4);
        out.writeInt (formatTag);
        const unsigned char guidTail[] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        out.write (guidTail, sizeof (guidTail));
    }
    out.write ("data", 4);
    out.writeInt (64);
    out.writeRepeatedByte (0, 64);
    return out.getMemoryBlock();
}

// An AIFF-C file; with "fl32" the samples are written as they are.
juce::MemoryBlock aiffc (const char* compression, int bits, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Builds a big-endian AIFF-C file with an FVER, a COMM and an SSND chunk, with `compression`
    // as the four-letter type in COMM. dataBytes is frames × channels × bits / 8. For example,
    // 1000 mono frames at 32 bits give 4000 bytes, and 16 frames at 4 bits give 8.
    const auto frames = audio.getNumSamples();
    const auto channels = audio.getNumChannels();
    const auto dataBytes = frames * channels * bits / 8;

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // The FORM size counts "AIFC" (4), FVER with its header (12), COMM with its header (32), the
    // SSND header with its offset and block-size fields (16), and the samples.
    out.writeIntBigEndian (4 + 12 + 32 + 16 + dataBytes);
    out.write ("AIFCFVER", 8);
    out.writeIntBigEndian (4);
    out.writeIntBigEndian (static_cast<int> (0xa2805140));
    out.write ("COMM", 4);
    // COMM's 24 bytes hold channels (2), frames (4), bits (2), the rate (10), the compression type
    // (4) and the empty name (2).
    out.writeIntBigEndian (24);
    out.writeShortBigEndian (static_cast<short> (channels));
    out.writeIntBigEndian (frames);
    out.writeShortBigEndian (static_cast<short> (bits));
    // The rate as an 80-bit extended float: exponent, then the mantissa with its top bit set.
    auto mantissa = static_cast<juce::uint64> (sampleRate);
    // The integer part of the rate is shifted left until its top bit is set, and each shift takes
    // one off the exponent. For 44100, whose top set bit is bit 15, that takes 48 shifts and
    // leaves an exponent of 16383 + 15 = 16398. The cast drops any fraction of a hertz.
    auto exponent = 16383 + 63;
    for (; (mantissa & (juce::uint64 { 1 } << 63)) == 0; mantissa <<= 1)
        --exponent;
    out.writeShortBigEndian (static_cast<short> (exponent));
    out.writeInt64BigEndian (static_cast<juce::int64> (mantissa));
    out.write (compression, 4);
    out.writeShort (0); // an empty name, padded to an even length
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + dataBytes);
    // The SSND offset and block size, both zero, so the samples start right after them.
    out.writeInt64 (0);
    // Frames are interleaved channel by channel. Only a depth of 32 writes the buffer's samples,
    // as big-endian floats; any other depth writes zero bytes of that width.
    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < channels; ++channel)
            if (bits == 32)
                out.writeFloatBigEndian (audio.getSample (channel, i));
            else
                out.writeRepeatedByte (0, static_cast<size_t> (bits / 8));
    return out.getMemoryBlock();
}

// A 16-bit WAV whose header promises `promised` frames while only `held` follow it; `listLength`
// bytes of a LIST chunk, with the pad byte an odd length takes, stand before the data.
juce::MemoryBlock cutShortWav (int promised, int held, int channels = 1, int sampleRate = 48000, int listLength = 0)
{
    // A LIST chunk takes 8 header bytes plus its length rounded up to even. A listLength of 3
    // gives 12 bytes, and 0 gives no chunk at all.
    const auto listChunk = listLength > 0 ? 8 + listLength + (listLength & 1) : 0;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The sizes count the promised frames, not the held ones. For example, 192000 mono frames
    // promise 384000 data bytes even when only 1600 follow.
    out.writeInt (4 + 8 + 16 + listChunk + 8 + promised * channels * 2);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (static_cast<short> (channels));
    out.writeInt (sampleRate);
    // The product is taken in 64 bits so that a rate near the int limit does not overflow int
    // arithmetic before the result is narrowed to the 32-bit field.
    out.writeInt (static_cast<int> (static_cast<juce::int64> (sampleRate) * channels * 2));
    out.writeShort (static_cast<short> (channels * 2));
    out.writeShort (16);
    if (listLength > 0)
    {
        out.write ("LIST", 4);
        // The size field holds the length without the pad byte, which is written after the
        // contents.
        out.writeInt (listLength);
        out.writeRepeatedByte ('x', static_cast<size_t> (listLength + (listLength & 1)));
    }
    out.write ("data", 4);
    out.writeInt (promised * channels * 2);
    // Held samples cycle through 0, 1000 … 6000, so the data is not silent.
    for (int i = 0; i < held * channels; ++i)
        out.writeShort (static_cast<short> (1000 * (i % 7)));
    return out.getMemoryBlock();
}

// The ID of a process that has ended.
pid_t endedProcess()
{
    // Forks a child that exits at once, then reaps it, so the returned ID belongs to a process
    // that has ended. The child calls _exit so that none of the parent's exit handlers or
    // test-framework teardown run in the copy.
    const auto child = ::fork();
    if (child == 0)
        ::_exit (0);
    ::waitpid (child, nullptr, 0);
    return child;
}

float soft (float x)
{
    // A cubic soft clipper applied to input limited to ±1, computed in double. 1.5x − 0.5x³ maps 1
    // to 1 and 0.5 to 0.6875.
    const auto limited = static_cast<double> (juce::jlimit (-1.0f, 1.0f, x));
    return static_cast<float> (1.5 * limited - 0.5 * limited * limited * limited);
}

// A file of steady 0.5 at `sampleRate`, for finding where gestures start.
juce::File writeSteadyInput (const juce::File& folder, int channels, int numSamples, double sampleRate)
{
    // Always named steady.wav, so a second call in one test replaces the first, because writeAudio
    // deletes the old file.
    const auto input = folder.getChildFile ("steady.wav");
    juce::AudioBuffer<float> steady (channels, numSamples);
    for (int channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::fill (steady.getWritePointer (channel), 0.5f, numSamples);
    writeWav (input, steady, sampleRate);
    return input;
}

// With slice +100, input and output at 0 dB and a steady input of 0.5, a gesture's first sample is
// the only one that turns the steady output into the saturated one.
std::vector<int> gestureStarts (const juce::AudioBuffer<float>& out)
{
    // Works out three exact values: the input clipper's output for 0.5, the steady output (that
    // value through trimGain and the clipper), and a gesture's first sample. For the first sample,
    // the conditioned input passes through tanh at a gain of 10^0.15 before the trim and clipper.
    // These must round exactly as the processor's own computations do, because the comparisons
    // below are exact.
    const auto conditioned = zozaruvi::softClip (0.5f);
    const auto steady = zozaruvi::softClip (conditioned * zozaruvi::trimGain);
    const auto gestureStart =
        zozaruvi::softClip (std::tanh (std::pow (10.0f, 0.15f) * conditioned) * zozaruvi::trimGain);
    std::vector<int> starts;
    // Starts at 1 and needs the previous sample to be steady, so a gesture at sample 0 is never
    // reported, nor is one that follows anything other than the steady output. Only channel 0 is
    // examined.
    for (int i = 1; i < out.getNumSamples(); ++i)
        if (juce::exactlyEqual (out.getSample (0, i), gestureStart)
            && juce::exactlyEqual (out.getSample (0, i - 1), steady))
            starts.push_back (i);
    return starts;
}
} // namespace

//==============================================================================
struct SameAsHostCase
{
    const char* name;
    int channels;
    double sampleRate;
    // Used by both the renderer and processDirectly, so the two split their blocks the same way.
    int blockSize;
    double bpm;
    // When set, the input is written as 24-bit AIFF instead of 32-bit WAV.
    bool aiffInput;
    // Parameter IDs with value texts. The renderer gets them as settings, and the processor gets
    // them through setByText.
    std::vector<std::pair<juce::String, juce::String>> texts;
};

TEST_F (RenderFolder, OutputEqualsTheProcessorDrivenDirectlyBitForBit)
{
    // Between them the cases cover mono and stereo, block sizes of 512, 100 and 1, a fractional
    // tempo, an AIFF input, the effect switched off and the lowest sample rate.
    const std::vector<SameAsHostCase> cases {
        { "mono defaults", 1, 44100.0, 512, 120.0, false, {} },
        { "stereo with settings, odd block",
          2,
          48000.0,
          100,
          93.5,
          false,
          { { "speed", "1/8" }, { "depth", "80" }, { "input", "-3 dB" }, { "mix", "70 %" }, { "slice", "-40 %" } } },
        { "AIFF input at 96 kHz, one-sample blocks",
          2,
          96000.0,
          1,
          174.0,
          true,
          { { "refresh", "1 BAR" }, { "shape", "10" }, { "offset", "25 %" } } },
        { "effect switched off", 2, 44100.0, 512, 120.0, false, { { "on", "off" }, { "mix", "50" } } },
        { "mono at 8 kHz, the lowest rate taken", 1, 8000.0, 512, 120.0, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 1.37 s: no block size divides it, so the last block is short.
        const auto length = static_cast<int> ((c.blockSize == 1 ? 0.2 : 1.37) * c.sampleRate);
        const auto input = makeSignal (c.channels, length, c.sampleRate);
        const auto inputFile = folder.getChildFile (c.aiffInput ? "in.aiff" : "in.wav");
        if (c.aiffInput)
            writeAudio (inputFile, input, c.sampleRate, juce::AiffAudioFormat(), 24);
        else
            writeWav (inputFile, input, c.sampleRate);

        RenderSettings settings;
        settings.input = inputFile;
        settings.output = folder.getChildFile ("out.wav");
        settings.blockSize = c.blockSize;
        settings.bpm = c.bpm;
        settings.parameters = c.texts;
        const auto result = render (settings);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const auto written = readWav (settings.output);
        // What the host would have read from the same file.
        juce::AudioBuffer<float> asRead (c.channels, length);
        {
            // asRead is filled by the framework's reader. A 24-bit AIFF input therefore reaches
            // processDirectly already quantised, just as it reaches the renderer, and not as the
            // float signal it was written from.
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inputFile));
            ASSERT_NE (reader, nullptr);
            reader->read (&asRead, 0, length, 0, true, true);
        }
        // No host changes, so the tempo and parameters stay as set from the first sample.
        const auto expected = processDirectly (asRead, c.sampleRate, c.blockSize, c.bpm, c.texts);

        // 32-bit float WAV at the input's rate and channel count.
        EXPECT_TRUE (written.isFloat);
        EXPECT_EQ (written.bitsPerSample, 32u);
        EXPECT_EQ (written.sampleRate, c.sampleRate);
        // -1 means no sample differs; a length or channel mismatch gives 0.
        EXPECT_EQ (firstDifference (written.audio, expected), -1);
    }
}

TEST_F (RenderFolder, TheInputIsRecognisedByItsContentsNotItsName)
{
    // The same samples go into a WAV in memory and into an AIFF-C with fl32 samples, so both
    // decode to `input` exactly.
    constexpr auto rate = 44100.0;
    const auto input = makeSignal (2, 20000, rate);
    juce::MemoryBlock wavBytes;
    {
        // The writer owns the MemoryOutputStream. At the closing brace both are destroyed, which
        // completes the header and leaves wavBytes holding the whole file.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (wavBytes, false), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples()));
    }
    const auto aiffcBytes = aiffc ("fl32", 32, input, rate);

    struct NameCase
    {
        const char* name;
        // A reference: wavBytes and aiffcBytes outlive the loop.
        const juce::MemoryBlock& bytes;
    };
    // Each holds the same samples, so each renders as the processor given them directly.
    const auto expected = processDirectly (input, rate, 512, 120.0, {});
    // Three names do not match their contents: WAV data under .aiff and under no extension, and
    // AIFF-C data under .wav.
    for (const auto& c :
         { NameCase { "drums.wave", wavBytes }, NameCase { "drums", wavBytes }, NameCase { "drums.aiff", wavBytes },
           NameCase { "drums.aifc", aiffcBytes }, NameCase { "drums.wav", aiffcBytes } })
    {
        SCOPED_TRACE (c.name);
        RenderSettings settings;
        settings.input = folder.getChildFile (c.name);
        settings.output = folder.getChildFile ("out.wav");
        ASSERT_TRUE (settings.input.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto result = render (settings);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (firstDifference (readWav (settings.output).audio, expected), -1);
        // Removed so that each case's input is the only input in the folder.
        settings.input.deleteFile();
    }
}

TEST_F (RenderFolder, AnEncodingItCannotDecodeIsNamed)
{
    // Its samples are never written out: every aiffc call below uses a depth other than 32, which
    // writes zero bytes.
    const juce::AudioBuffer<float> silence (1, 16);
    struct EncodingCase
    {
        const char* fileName;
        juce::MemoryBlock bytes;
        const char* expected;
    };
    // Each case pairs bytes the renderer cannot decode with the encoding name its message must
    // give. The extensible variants carry the code only in the sub-format, so the name has to come
    // from there and not from the fmt tag. The AIFF-C cases include .aif and .aiff names, so those
    // files too are recognised by their contents.
    const std::vector<EncodingCase> cases {
        { "double.wav", wavWithEncoding (3, 64), "is a WAV file in 64-bit float" },
        { "double-extensible.wav", wavWithEncoding (3, 64, true), "is a WAV file in 64-bit float" },
        { "phone.wav", wavWithEncoding (7, 8), "is a WAV file in \xc2\xb5-law" },
        { "phone-extensible.wav", wavWithEncoding (7, 8, true), "is a WAV file in \xc2\xb5-law" },
        { "europe.wav", wavWithEncoding (6, 8), "is a WAV file in A-law" },
        { "ms.wav", wavWithEncoding (2, 4), "is a WAV file in Microsoft ADPCM" },
        { "ima.wav", wavWithEncoding (0x11, 4), "is a WAV file in IMA ADPCM" },
        { "gsm.wav", wavWithEncoding (0x31, 0), "is a WAV file in GSM 6.10" },
        { "twelve.wav", wavWithEncoding (1, 12), "is a WAV file in 12-bit integer" },
        { "double.aifc", aiffc ("fl64", 64, silence, 44100.0), "is an AIFF-C file in 64-bit float" },
        { "phone.aifc", aiffc ("ulaw", 8, silence, 44100.0), "is an AIFF-C file in \xc2\xb5-law" },
        { "europe.aif", aiffc ("alaw", 8, silence, 44100.0), "is an AIFF-C file in A-law" },
        { "ima.aiff", aiffc ("ima4", 4, silence, 44100.0), "is an AIFF-C file in IMA ADPCM" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        RenderSettings settings;
        settings.input = folder.getChildFile (c.fileName);
        settings.output = folder.getChildFile ("out.wav");
        ASSERT_TRUE (settings.input.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto result = render (settings);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (juce::String::fromUTF8 (c.expected)))
            << result.getErrorMessage();
        // A refused input leaves no output file, not even an empty one.
        EXPECT_FALSE (settings.output.exists());
    }
}

TEST_F (RenderFolder, TemporariesOfKilledRunsAreRemovedByTheNextRunIntoTheirFolder)
{
    writeWav (folder.getChildFile ("in.wav"), makeSignal (1, 1000, 44100.0), 44100.0);

    // The machine's name is part of each temporary's name, so a run removes only temporaries made
    // on this machine, where a process ID can be checked.
    const auto here = juce::SystemStats::getComputerName();
    // One ID of a process known to have ended, and one of this test process, which is still
    // running while the render happens.
    const auto ended = juce::String (static_cast<int> (endedProcess()));
    const auto running = juce::String (static_cast<int> (::getpid()));
    // Builds a name in the renderer's temporary pattern: hidden with a leading dot, then the
    // target file's name, a fixed marker, the machine, the process ID and a suffix.
    const auto temporary = [] (const juce::String& target, const juce::String& host, const juce::String& process) {
        return "." + target + ".zozaruvi-render." + host + "." + process + ".0123abcd";
    };

    struct LeftFile
    {
        juce::String name;
        bool removed;
    };
    // Only hidden, fully formed names from this machine and an ended process are removed. This
    // holds for any target in the folder, not just the output being written, so other.wav's
    // temporary goes as well.
    const std::vector<LeftFile> files {
        { temporary ("out.wav", here, ended), true },
        { temporary ("other.wav", here, ended), true },
        { temporary ("out.wav", here, running), false },             // a run still going
        { temporary ("out.wav", "elsewhere", ended), false },        // a run on another machine
        { temporary ("out.wav", here, ended).substring (1), false }, // not hidden: not a name of ours
        { temporary ("out.wav", here, ended) + "x", false },
        { ".out.wav.zozaruvi-render.notes", false },
    };
    for (const auto& file : files)
        ASSERT_TRUE (folder.getChildFile (file.name).replaceWithText ("partial"));
    // Named as ours but not a plain file: left alone, and so is what the link points to.
    const auto linkName = temporary ("link.wav", here, ended);
    // createSymbolicLink is called on the link's target, so this makes a link under the
    // temporary's name that points to in.wav. Removing either the link or what it points to would
    // show in the listing.
    ASSERT_TRUE (folder.getChildFile ("in.wav").createSymbolicLink (folder.getChildFile (linkName), true));
    // A folder under a temporary's name; only regular files may be removed.
    const auto folderName = temporary ("folder.wav", here, ended);
    ASSERT_TRUE (folder.getChildFile (folderName).createDirectory());

    RenderSettings settings;
    settings.input = folder.getChildFile ("in.wav");
    settings.output = folder.getChildFile ("out.wav");
    ASSERT_TRUE (render (settings).wasOk());

    // The expected contents: in.wav and out.wav, the link and the folder, and every name the
    // renderer must leave alone.
    std::set<juce::String> expected { "in.wav", "out.wav", linkName, folderName };
    for (const auto& file : files)
        if (! file.removed)
            expected.insert (file.name);
    EXPECT_EQ (folderContents(), expected);
}

TEST_F (RenderFolder, AutomationSplitsBlocksAndMatchesAHostApplyingItAtThoseSamples)
{
    constexpr auto rate = 48000.0;
    const auto input = makeSignal (2, static_cast<int> (rate), rate);
    writeWav (folder.getChildFile ("in.wav"), input, rate);
    // The automation file holds one "time ID value" line per change. Comments and blank lines are
    // ignored, and the lines are deliberately out of time order. The IDs bpm and playing change
    // the play head rather than a parameter.
    folder.getChildFile ("moves.txt")
        .replaceWithText ("# tempo, transport and parameters, none on a block boundary\n"
                          "0.1 speed 1/32\n"
                          "\n"
                          "0.6 mix 50 %\n"
                          "0.2501 bpm 140\n"
                          "0.5 playing 0\n"
                          "0.75 playing 1\n"
                          "0.9 input -6 dB\n");

    RenderSettings settings;
    settings.input = folder.getChildFile ("in.wav");
    settings.output = folder.getChildFile ("out.wav");
    settings.automation = folder.getChildFile ("moves.txt");
    settings.parameters = { { "depth", "60" } };
    const auto result = render (settings);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // Each instant times 48000, rounded: 0.2501 s falls on sample 12005.
    const std::vector<HostChange> changes {
        setAt (4800, "speed", "1/32"),
        { 12005, [] (juce::AudioProcessor&, TestPlayHead& head) { head.bpm = 140.0; } },
        { 24000, [] (juce::AudioProcessor&, TestPlayHead& head) { head.playing = false; } },
        setAt (28800, "mix", "50 %"),
        { 36000, [] (juce::AudioProcessor&, TestPlayHead& head) { head.playing = true; } },
        setAt (43200, "input", "-6 dB"),
    };
    // The host side gets the same changes, sorted by sample as processDirectly needs, at 0.1,
    // 0.25, 0.5, 0.6, 0.75 and 0.9 s times 48000. None falls on a multiple of 512, so each one
    // splits a block; for example, 4800 ends a 192-sample block that starts at 4608.
    const auto expected = processDirectly (input, rate, 512, 120.0, { { "depth", "60" } }, changes);
    EXPECT_EQ (firstDifference (readWav (settings.output).audio, expected), -1);
}

TEST_F (RenderFolder, AParameterChangeTakesEffectAtItsSample)
{
    // With mix at 0 the output is the conditioned input through output gain, trim and clipper,
    // whatever the engine does, so each sample's value is known.
    constexpr auto rate = 48000.0;
    // A steady 0.5 for one second, so every output sample has a value worked out below.
    juce::AudioBuffer<float> input (1, 48000);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, 0.5f);
    writeWav (folder.getChildFile ("in.wav"), input, rate);
    // The output drops to -24 dB for the middle quarter second and returns to 0 dB at 0.5 s.
    folder.getChildFile ("moves.txt").replaceWithText ("0.25 output -24 dB\n0.5 output 0 dB\n");

    // 0.5 through the input clipper is 0.6875; at 0 dB, times the -3 dB trim, clipped: 0.6724206.
    constexpr auto atZeroDb = 0.6724206f;
    // At -24 dB the gain is 10^-1.2, so the clipper sees 0.6875 x 0.0630957 x 0.7079458.
    const auto atMinus24Db = soft (0.6875f * std::pow (10.0f, -1.2f) * std::pow (10.0f, -0.15f));
    // About 0.046: 0.6875 × 0.0631 × 0.7079 is 0.0307, and the clipper takes that to 0.0460. Since
    // this is far from 0.672, each EXPECT_NEAR below can match only one of the two values.
    ASSERT_LT (atMinus24Db, 0.05f);

    // --tempo-at-block-starts holds back tempo changes only, not parameter changes.
    for (const auto tempoAtBlockStarts : { false, true })
    {
        SCOPED_TRACE (tempoAtBlockStarts ? "tempo at block starts" : "tempo where it falls");
        RenderSettings settings;
        settings.input = folder.getChildFile ("in.wav");
        settings.output = folder.getChildFile ("out.wav");
        settings.automation = folder.getChildFile ("moves.txt");
        settings.parameters = { { "mix", "0" } };
        // The test runs with the option both off and on, so the timing of parameter changes must
        // not depend on it.
        settings.tempoAtBlockStarts = tempoAtBlockStarts;
        ASSERT_TRUE (render (settings).wasOk());
        const auto out = readWav (settings.output).audio;

        // 0.25 s and 0.5 s at 48 kHz are samples 12000 and 24000, inside blocks of 512.
        EXPECT_NEAR (out.getSample (0, 11999), atZeroDb, 1e-6f);
        // 12000 is 23 blocks of 512 plus 224, and 24000 is 46 blocks plus 448. These pairs
        // therefore check that each change splits its block at the exact sample.
        EXPECT_NEAR (out.getSample (0, 12000), atMinus24Db, 1e-6f);
        EXPECT_NEAR (out.getSample (0, 23999), atMinus24Db, 1e-6f);
        EXPECT_NEAR (out.getSample (0, 24000), atZeroDb, 1e-6f);
    }
}

TEST_F (RenderFolder, OutOfRangeValuesAreLimitedAsThePluginDoesAndTheFinalStateIsSaved)
{
    constexpr auto rate = 44100.0;
    const auto input = makeSignal (2, 30000, rate);
    writeWav (folder.getChildFile ("in.wav"), input, rate);

    RenderSettings settings;
    settings.input = folder.getChildFile ("in.wav");
    settings.output = folder.getChildFile ("out.wav");
    // mix 150 and input -40 dB both lie outside their ranges, and "2 bars" is in lower case where
    // the choice is written "2 BARS".
    settings.parameters = { { "mix", "150" }, { "input", "-40 dB" }, { "speed", "2 bars" } };
    settings.saveState = folder.getChildFile ("final.state");
    // A named job, so its notes can be read after run.
    RenderJob job (settings);
    ASSERT_TRUE (job.run().wasOk());

    // Both out-of-range values are reported with what they became.
    EXPECT_TRUE (job.getNotes().joinIntoString ("\n").contains ("limited to 100.00 %"));
    EXPECT_TRUE (job.getNotes().joinIntoString ("\n").contains ("limited to -24.00 dB"));

    // The reference is given the limited values directly. The outputs agree only if the renderer
    // limits to the same values the plug-in would.
    const auto expected =
        processDirectly (input, rate, 512, 120.0, { { "mix", "100" }, { "input", "-24" }, { "speed", "2 BARS" } });
    EXPECT_EQ (firstDifference (readWav (settings.output).audio, expected), -1);

    // The saved chunk is the plug-in's own and holds the limited values; "2 BARS" is index 19.
    juce::MemoryBlock chunk;
    ASSERT_TRUE (settings.saveState.loadFileAsData (chunk));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
    ASSERT_NE (xml, nullptr);
    // Reads a parameter's value from the PARAM children of the saved XML. -1 stands for a missing
    // parameter, a value none of the checks expects.
    const auto valueOf = [&xml] (const char* id) {
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return param->getDoubleAttribute ("value");
        return -1.0;
    };
    EXPECT_EQ (valueOf ("mix"), 100.0);
    EXPECT_EQ (valueOf ("input"), -24.0);
    EXPECT_EQ (valueOf ("speed"), 19.0);

    // Loading that state renders as the same settings given by hand.
    RenderSettings fromState;
    fromState.input = settings.input;
    fromState.output = folder.getChildFile ("from-state.wav");
    // Only the state file provides the values; no parameter texts are set on fromState.
    fromState.state = settings.saveState;
    ASSERT_TRUE (render (fromState).wasOk());
    EXPECT_EQ (firstDifference (readWav (fromState.output).audio, expected), -1);
}

TEST_F (RenderFolder, TheBuiltInLoopIsFourBarsAndIsProcessedLikeAnyInput)
{
    struct LoopCase
    {
        double bpm;
        // 16 beats × 60 / bpm × 48000, which is 384000 samples at 120 BPM and 512000 at 90 BPM.
        int expectedLength;
    };
    // 4 bars = 16 beats; at 120 BPM 8 s and at 90 BPM 10.667 s, at 48 kHz.
    for (const auto& c : { LoopCase { 120.0, 384000 }, LoopCase { 90.0, 512000 } })
    {
        SCOPED_TRACE (c.bpm);
        RenderSettings settings;
        // With a loop folder and no input or output set, the job renders the built-in loop and
        // writes two files into the folder.
        settings.loopFolder = folder;
        settings.bpm = c.bpm;
        RenderJob job (settings);
        ASSERT_TRUE (job.run().wasOk());

        const auto dryFile = folder.getChildFile (dryLoopFileName);
        const auto processedFile = folder.getChildFile (processedLoopFileName);
        // Both the files and their order are checked: the dry loop comes first, then the processed
        // one.
        ASSERT_EQ (job.getWrittenFiles(), (juce::Array<juce::File> { dryFile, processedFile }));

        const auto dry = readWav (dryFile);
        EXPECT_EQ (dry.audio.getNumChannels(), 2);
        EXPECT_EQ (dry.audio.getNumSamples(), c.expectedLength);
        EXPECT_EQ (dry.sampleRate, 48000.0);
        // Normalised to 0.7 peak, leaving headroom for the input stage.
        EXPECT_NEAR (dry.audio.getMagnitude (0, c.expectedLength), 0.7f, 1e-6f);
        // Something plays in every beat: drums and bass, not one hit and silence.
        for (int beat = 0; beat < 16; ++beat)
            EXPECT_GT (dry.audio.getRMSLevel (0, beat * c.expectedLength / 16, c.expectedLength / 16), 0.01f) << beat;

        // The processed file is held to the dry file as read back, at 48 kHz and the case's tempo.
        const auto expected = processDirectly (dry.audio, 48000.0, 512, c.bpm, {});
        EXPECT_EQ (firstDifference (readWav (processedFile).audio, expected), -1);
    }
}

TEST_F (RenderFolder, GesturesFallOnTheTempoGivenFromTheFirstSample)
{
    // --bpm 100 at 48 kHz: "1/2" is 57600 samples from the first one, and offset 50 puts each
    // gesture ceil(57599 / 2) = 28800 samples into its cycle.
    const auto input = writeSteadyInput (folder, 2, 57600 * 3 + 100, 48000.0);

    RenderSettings settings;
    settings.input = input;
    settings.output = folder.getChildFile ("out.wav");
    settings.bpm = 100.0;
    settings.parameters = { { "offset", "50" }, { "slice", "100" } };
    ASSERT_TRUE (render (settings).wasOk());
    const auto out = readWav (settings.output).audio;
    // The output keeps the input's length: three 57600-sample cycles plus 100 samples.
    ASSERT_EQ (out.getNumSamples(), 57600 * 3 + 100);
    // One gesture per cycle, 57600 samples apart: 28800, 86400 and 144000. The next would start at
    // 201600, past the end at 172900.
    EXPECT_EQ (gestureStarts (out), (std::vector<int> { 28800, 86400, 144000 }));
}

TEST_F (RenderFolder, ATempoChangeOnACycleStartTimesThatCycle)
{
    // --bpm 90, speed "1/4", refresh "1 BAR" at 48 kHz: cycles of 128000 samples, so the third
    // starts at 5.3333333 s (sample 256000). At 140 BPM a bar is 82285 samples. A change on that
    // sample or before it times the third cycle at 140 BPM; one a sample later waits a cycle.
    const auto input = writeSteadyInput (folder, 1, 11 * 48000, 48000.0);

    struct TempoCase
    {
        const char* automation;
        std::vector<int> starts;
    };
    // 5.3333333 s × 48000 rounds to 256000, on the cycle start, and 5.33 s gives 255840, before
    // it; both time the third cycle at 140 BPM. 5.3333542 s gives 256001, one sample late, so the
    // cycle at 256000 keeps 90 BPM and 140 BPM starts with the cycle at 384000. Each cycle at 140
    // BPM is a whole 82285 samples: 256000 + 2 × 82285 = 420570, where exact bars would reach
    // 420571.
    const std::vector<TempoCase> cases {
        { "5.3333333 bpm 140\n", { 128000, 256000, 338285, 420570, 502855 } },
        { "5.33 bpm 140\n", { 128000, 256000, 338285, 420570, 502855 } },
        { "5.3333542 bpm 140\n", { 128000, 256000, 384000, 466285 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.automation);
        // Each case replaces the file, so only its own line applies.
        folder.getChildFile ("tempo.txt").replaceWithText (c.automation);
        RenderSettings settings;
        settings.input = input;
        settings.output = folder.getChildFile ("out.wav");
        settings.bpm = 90.0;
        settings.automation = folder.getChildFile ("tempo.txt");
        settings.parameters = { { "speed", "1/4" }, { "refresh", "1 BAR" }, { "slice", "100" } };
        const auto result = render (settings);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (gestureStarts (readWav (settings.output).audio), c.starts);
    }
}

//==============================================================================
struct FailureCase
{
    const char* name;
    // Sets up one way to fail. It may change the settings and write files into the case's folder.
    std::function<void (const juce::File& folder, RenderSettings&)> arrange;
    // Each part must appear somewhere in the error message; their order is not checked.
    std::vector<const char*> messageParts;
};

TEST_F (RenderFolder, BadInputsFailWithAMessageAndLeaveNoFile)
{
    constexpr auto rate = 44100.0;
    const auto stereo = makeSignal (2, 4410, rate);

    // The cases cover missing or undecodable inputs, parameter texts the plug-in cannot take, and
    // outputs that are a folder, sit in a missing folder or are the input itself. They also cover
    // saved states that are absent or damaged, and bad automation lines.
    const std::vector<FailureCase> cases {
        { "missing input",
          [] (const juce::File& f, RenderSettings& s) { s.input = f.getChildFile ("nothing.wav"); },
          { "nothing.wav", "does not exist" } },
        { "not audio",
          [] (const juce::File& f, RenderSettings& s) {
              // Text under a .wav name: the contents decide, and they are not audio.
              s.input = f.getChildFile ("notes.wav");
              s.input.replaceWithText ("these are not samples");
          },
          { "notes.wav", "is not a WAV or AIFF file" } },
        { "six channels",
          [] (const juce::File& f, RenderSettings& s) {
              s.input = f.getChildFile ("surround.wav");
              // The six-channel file is written without trouble; the renderer must refuse it on
              // reading.
              writeWav (s.input, makeSignal (6, 1000, 44100.0), 44100.0);
          },
          { "surround.wav", "has 6 channels", "only mono and stereo" } },
        { "unknown parameter",
          [] (const juce::File&, RenderSettings& s) {
              s.parameters = { { "speeed", "1/8" } };
          },
          { "unknown parameter \"speeed\"", "on, speed, refresh, depth, shape, offset, slice, input, mix, output" } },
        { "choice that does not exist",
          [] (const juce::File&, RenderSettings& s) {
              s.parameters = { { "speed", "1/7" } };
          },
          { "\"1/7\" is not a value of speed", "\"1/64 T\"", "\"2 BARS\"" } },
        { "word for a number",
          [] (const juce::File&, RenderSettings& s) {
              s.parameters = { { "depth", "loud" } };
          },
          { "\"loud\" is not a value of depth", "a number from 0 to 100" } },
        { "wrong unit",
          [] (const juce::File&, RenderSettings& s) {
              s.parameters = { { "mix", "50 dB" } };
          },
          { "\"50 dB\" is not a value of mix", "a number from 0 to 100 (%)" } },
        { "switch word",
          [] (const juce::File&, RenderSettings& s) {
              s.parameters = { { "on", "maybe" } };
          },
          { "\"maybe\" is not a value of on", "on or off" } },
        { "output folder missing",
          [] (const juce::File& f, RenderSettings& s) { s.output = f.getChildFile ("no-such-folder/out.wav"); },
          { "no-such-folder", "does not exist" } },
        { "input cut short",
          [] (const juce::File& f, RenderSettings& s) {
              s.input = f.getChildFile ("cut.wav");
              // 192000 frames promised, which is 4 s at 48 kHz, but only 800 present.
              const auto bytes = cutShortWav (192000, 800);
              s.input.replaceWithData (bytes.getData(), bytes.getSize());
          },
          { "cut.wav", "is cut short", "promises 192000 sample frames", "holds 800" } },
        { "AIFF-C input cut short",
          [] (const juce::File& f, RenderSettings& s) {
              // 1000 float frames promised; the last 700 cut off.
              juce::AudioBuffer<float> silence (1, 1000);
              silence.clear();
              auto bytes = aiffc ("fl32", 32, silence, 44100.0);
              // Cuts off the last 700 four-byte frames, leaving 300 of the 1000 that COMM and the
              // chunk sizes still promise.
              bytes.setSize (bytes.getSize() - 700 * 4);
              s.input = f.getChildFile ("cut.aifc");
              s.input.replaceWithData (bytes.getData(), bytes.getSize());
          },
          { "cut.aifc", "is cut short", "promises 1000 sample frames", "holds 300" } },
        { "output is a folder",
          [] (const juce::File& f, RenderSettings& s) { s.output = f; },
          { "is a folder; name a file in it", "out.wav" } },
        { "loop folder is a file",
          [] (const juce::File&, RenderSettings& s) {
              // The loop folder is pointed at the WAV input, and input and output are cleared.
              // Only the built-in loop path is then taken, and it must refuse a file.
              s.loopFolder = s.input;
              s.input = juce::File();
              s.output = juce::File();
          },
          { "in.wav", "is a file; it must name a folder" } },
        { "output is the input",
          [] (const juce::File&, RenderSettings& s) { s.output = s.input; },
          { "is the input file" } },
        { "output links to the input",
          [] (const juce::File& f, RenderSettings& s) {
              s.output = f.getChildFile ("link.wav");
              // The link is a different path to the same file, so the check must look through it.
              ASSERT_TRUE (s.input.createSymbolicLink (s.output, true));
          },
          { "is the input file" } },
        { "state saved over the output",
          [] (const juce::File&, RenderSettings& s) { s.saveState = s.output; },
          { "would overwrite an audio file" } },
        { "state file missing",
          [] (const juce::File& f, RenderSettings& s) { s.state = f.getChildFile ("gone.state"); },
          { "cannot read the state file", "gone.state", "No such file or directory" } },
        { "state whose text is not UTF-8",
          [] (const juce::File& f, RenderSettings& s) {
              // A chunk the processor refuses whole, though the framework's XML reader would take it:
              // the stray byte swallows the three spaces after it.
              const char xml[] =
                  "<PARAMETERS><PARAM id=\"mix\" value=\"50\"/><PARAM id=\"depth\" value=\"2\xff   \"/></PARAMETERS>";
              juce::MemoryOutputStream chunk;
              chunk.writeInt (0x21324356);
              // The size field counts the text without its terminator, while write copies sizeof
              // (xml) bytes, the terminating zero included.
              chunk.writeInt (static_cast<int> (sizeof (xml) - 1));
              chunk.write (xml, sizeof (xml));
              s.state = f.getChildFile ("damaged.state");
              s.state.replaceWithData (chunk.getData(), chunk.getDataSize());
          },
          { "damaged.state", "is not a saved state of Zozaruvi" } },
        { "state that is not a state",
          [] (const juce::File& f, RenderSettings& s) {
              s.state = f.getChildFile ("preset.bin");
              // Plain XML text, without the header that the previous case's chunk starts with.
              s.state.replaceWithText ("<PARAMETERS/>");
          },
          { "preset.bin", "is not a saved state of Zozaruvi" } },
        { "automation line with an unknown ID",
          [] (const juce::File& f, RenderSettings& s) {
              s.automation = f.getChildFile ("moves.txt");
              // The error must name the file and its second line, and list bpm and playing among
              // the IDs a line may use.
              s.automation.replaceWithText ("0.5 mix 20\n1.0 sped 1/8\n");
          },
          { "moves.txt:2: unknown parameter \"sped\"", "bpm, playing" } },
        { "automation tempo out of range",
          [] (const juce::File& f, RenderSettings& s) {
              s.automation = f.getChildFile ("moves.txt");
              s.automation.replaceWithText ("1 bpm 0\n");
          },
          { "moves.txt:1:", "\"0\" is not a tempo" } },
        { "automation at a negative time",
          [] (const juce::File& f, RenderSettings& s) {
              s.automation = f.getChildFile ("moves.txt");
              s.automation.replaceWithText ("-1 playing 0\n");
          },
          { "moves.txt:1:", "\"-1\" is not a time" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own subfolder, so one case's files cannot show up in another's
        // listing.
        const auto caseFolder = folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '-'));
        ASSERT_TRUE (caseFolder.createDirectory());
        const auto input = caseFolder.getChildFile ("in.wav");
        writeWav (input, stereo, rate);
        // Kept to show afterwards that the failed run did not write to its input.
        const auto inputBytes = input.loadFileAsString();

        RenderSettings settings;
        settings.input = input;
        settings.output = caseFolder.getChildFile ("out.wav");
        // Set before arrange, so every case also checks that no state file appears; one case
        // redirects it onto the output.
        settings.saveState = caseFolder.getChildFile ("final.state");
        c.arrange (caseFolder, settings);

        // Names are listed recursively and without following links, after arrange, so only
        // leftovers of the render itself could differ.
        std::set<juce::String> before;
        for (const auto& entry : juce::RangedDirectoryIterator (
                 caseFolder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
            before.insert (entry.getFile().getFileName());

        const auto result = render (settings);
        // Every case must fail; the ASSERT ends the test at the first case that does not.
        ASSERT_TRUE (result.failed());
        for (const auto* part : c.messageParts)
            EXPECT_TRUE (result.getErrorMessage().contains (part)) << result.getErrorMessage() << "\n  lacks: " << part;

        // No output, no saved state and no temporary file left; the input untouched.
        std::set<juce::String> after;
        for (const auto& entry : juce::RangedDirectoryIterator (
                 caseFolder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
            after.insert (entry.getFile().getFileName());
        EXPECT_EQ (after, before);
        EXPECT_EQ (input.loadFileAsString(), inputBytes);
    }
}

// Inputs with nothing faithful to render and an output the user protected, each refused with a
// message before anything is written.
TEST_F (RenderFolder, InputsWithoutUsableAudioAndReadOnlyOutputsAreRefused)
{
    // Makes an arrange step that overwrites in.wav with the given bytes. The bytes are copied into
    // the lambda so they outlive this list.
    const auto input = [] (const juce::MemoryBlock& bytes) {
        return [bytes] (const juce::File&, RenderSettings& s) {
            ASSERT_TRUE (s.input.replaceWithData (bytes.getData(), bytes.getSize()));
        };
    };
    // cutShortWav (0, 0) promises and holds nothing. Rates of 1 and 2147483647 Hz fall outside
    // 8000 to 768000. In the stereo case, 600 frames are 2400 bytes; at two bytes per mono frame
    // that would be 1200 frames, above the 1000 promised, so the count must use the stereo frame
    // size.
    const std::vector<FailureCase> cases {
        { "no sample frames", input (cutShortWav (0, 0)), { "in.wav\" holds no sample frames" } },
        { "rate of 1 Hz", input (cutShortWav (100, 100, 1, 1)), { "sample rate of 1 Hz", "takes 8000 to 768000 Hz" } },
        { "rate of 2147483647 Hz",
          input (cutShortWav (100, 100, 1, 2147483647)),
          { "sample rate of 2147483647 Hz", "takes 8000 to 768000 Hz" } },
        // Counted in mono frames, 60 % of the stereo frames would seem enough.
        { "stereo cut short", input (cutShortWav (1000, 600, 2)), { "is cut short", "promises 1000", "holds 600" } },
        // The data chunk is found only by stepping over the pad byte after the odd-length chunk.
        { "cut short after an odd-length chunk",
          input (cutShortWav (1000, 400, 1, 48000, 3)),
          { "is cut short", "promises 1000", "holds 400" } },
        { "read-only output",
          [] (const juce::File&, RenderSettings& s) {
              // The protected output holds "kept", and the contents check requires that text to
              // survive.
              ASSERT_TRUE (s.output.replaceWithText ("kept"));
              ASSERT_TRUE (s.output.setReadOnly (true));
          },
          { "cannot write", "out.wav\": the file exists and is read-only" } },
    };

    // Unlike the listing above, this maps each file's name to its text, so a file rewritten in
    // place shows up as well as one added or removed. It does not descend into subfolders.
    const auto contents = [] (const juce::File& caseFolder) {
        std::map<juce::String, juce::String> files;
        for (const auto& entry : juce::RangedDirectoryIterator (caseFolder, false))
            files[entry.getFile().getFileName()] = entry.getFile().loadFileAsString();
        return files;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto caseFolder = folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '-'));
        ASSERT_TRUE (caseFolder.createDirectory());
        RenderSettings settings;
        settings.input = caseFolder.getChildFile ("in.wav");
        settings.output = caseFolder.getChildFile ("out.wav");
        writeWav (settings.input, makeSignal (2, 4410, 44100.0), 44100.0);
        c.arrange (caseFolder, settings);
        const auto before = contents (caseFolder);

        const auto result = render (settings);
        ASSERT_TRUE (result.failed());
        for (const auto* part : c.messageParts)
            EXPECT_TRUE (result.getErrorMessage().contains (part)) << result.getErrorMessage() << "\n  lacks: " << part;
        // The same names and the same contents as before the run.
        EXPECT_EQ (contents (caseFolder), before);
    }
}

// Float samples are no integer PCM, so their format chunk ends in a cbSize field and a fact chunk
// gives the frame count, as common tools expect; the samples still start 104 bytes in.
TEST_F (RenderFolder, TheFloatOutputHasTheHeaderOfANonIntegerFormat)
{
    RenderSettings settings;
    settings.input = folder.getChildFile ("in.wav");
    settings.output = folder.getChildFile ("out.wav");
    writeWav (settings.input, makeSignal (2, 4410, 44100.0), 44100.0);
    ASSERT_TRUE (render (settings).wasOk());

    juce::FileInputStream out (settings.output);
    ASSERT_TRUE (out.openedOk());
    // Skips the 12 bytes of "RIFF", the size field and "WAVE" to reach the first chunk.
    out.setPosition (12);
    std::map<juce::String, std::pair<juce::int64, juce::int64>> chunks; // start and length
    while (! out.isExhausted())
    {
        char tag[5] {};
        out.read (tag, 4);
        // Read as unsigned so that a large length does not turn negative. Each chunk's body start
        // and length are kept under its tag.
        const auto length = static_cast<juce::uint32> (out.readInt());
        chunks[tag] = { out.getPosition(), length };
        // Skips the body and, for an odd length, the pad byte after it.
        out.setPosition (out.getPosition() + length + (length & 1));
    }
    ASSERT_EQ (chunks.count ("fmt "), 1u);
    ASSERT_EQ (chunks.count ("fact"), 1u);
    // 18 bytes: the 16 of a PCM fmt chunk plus the 2-byte cbSize.
    EXPECT_EQ (chunks["fmt "].second, 18);
    out.setPosition (chunks["fmt "].first);
    EXPECT_EQ (out.readShort(), 3); // IEEE float
    // cbSize follows the 16 bytes of the basic fields.
    out.setPosition (chunks["fmt "].first + 16);
    EXPECT_EQ (out.readShort(), 0); // cbSize: no extension
    EXPECT_EQ (chunks["fact"].second, 4);
    out.setPosition (chunks["fact"].first);
    // The frame count, not the sample count: 4410 stereo frames are 8820 samples.
    EXPECT_EQ (out.readInt(), 4410);
    EXPECT_EQ (chunks["data"].first, 104);
    EXPECT_EQ (readWav (settings.output).audio.getNumSamples(), 4410);
}

TEST_F (RenderFolder, AnInterruptedRunLeavesNoFile)
{
    writeWav (folder.getChildFile ("in.wav"), makeSignal (2, 44100, 44100.0), 44100.0);
    const auto before = folderContents();

    RenderSettings settings;
    settings.input = folder.getChildFile ("in.wav");
    settings.output = folder.getChildFile ("out.wav");
    std::atomic<bool> cancel { false };
    // The progress callback stores true into the flag from the first report at or past the halfway
    // point. The job, given the flag's address, must then stop and fail, and leave the folder as
    // it found it.
    RenderJob job (settings);
    // Stopped halfway, as Ctrl-C does.
    const auto result = job.run ([&cancel] (double fraction) { cancel.store (fraction >= 0.5); }, &cancel);

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (folderContents(), before);
}

//==============================================================================
struct ParseCase
{
    // The command-line words, in order.
    std::vector<const char*> arguments;
    // A piece that the error message must contain.
    const char* errorPart;
};

TEST (RenderCommandLine, ReadsOptionsAndUnquotedUnits)
{
    const auto here = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Units typed as separate words, like "1/8" "T" or "-3" "dB", are joined to the value with a
    // space. --set=ID=VALUE and --block=64 take the value after the equals sign. Relative file
    // names resolve against `here`.
    const auto parsed = parseCommandLine ({ "--set",     "speed=1/8",    "T",       "--set",        "input=-3",
                                            "dB",        "--set=mix=50", "%",       "--set",        "refresh=2",
                                            "bars",      "--bpm",        "90.5",    "--block=64",   "--automation",
                                            "moves.txt", "--state",      "a.state", "--save-state", "b.state",
                                            "--quiet",   "in.aiff",      "out.wav" },
                                          here);

    ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
    const auto& s = parsed.settings;
    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "speed", "1/8 T" }, { "input", "-3 dB" }, { "mix", "50 %" }, { "refresh", "2 bars" }
    };
    // Parameters keep the order they were given in, each with its unit joined on.
    EXPECT_EQ (s.parameters, expected);
    EXPECT_EQ (s.bpm, 90.5);
    EXPECT_EQ (s.blockSize, 64);
    EXPECT_EQ (s.automation, here.getChildFile ("moves.txt"));
    EXPECT_EQ (s.state, here.getChildFile ("a.state"));
    EXPECT_EQ (s.saveState, here.getChildFile ("b.state"));
    EXPECT_TRUE (s.quiet);
    EXPECT_EQ (s.input, here.getChildFile ("in.aiff"));
    EXPECT_EQ (s.output, here.getChildFile ("out.wav"));

    // No files at all: the built-in loop with the defaults.
    const auto bare = parseCommandLine ({}, here);
    // No arguments at all is not an error.
    EXPECT_TRUE (bare.error.isEmpty());
    EXPECT_FALSE (bare.versionRequested);
    EXPECT_TRUE (parseCommandLine ({ "--version" }, here).versionRequested);
    // With no input and output given, the built-in loop is rendered, at the default 120 BPM and
    // blocks of 512.
    EXPECT_TRUE (bare.settings.rendersDefaultLoop());
    EXPECT_EQ (bare.settings.bpm, 120.0);
    EXPECT_EQ (bare.settings.blockSize, 512);
}

TEST (RenderCommandLine, RefusesWhatItCannotUse)
{
    // The messages give the ranges: tempo from 20 to 999 BPM, and block size from 1 to 65536 as a
    // whole number. One or three file names is a usage error, and so is --out-dir together with
    // files. Parameter IDs and values, the .wav output, an output equal to the input, and a saved
    // state over the output are all checked at parse time too.
    const std::vector<ParseCase> cases {
        { { "in.wav" }, "expected INPUT and OUTPUT" },
        { { "a.wav", "b.wav", "c.wav" }, "expected INPUT and OUTPUT" },
        { { "--bpm", "fast" }, "\"fast\" is not a tempo" },
        { { "--bpm", "0" }, "from 20 to 999" },
        { { "--bpm", "1000" }, "from 20 to 999" },
        { { "--block", "0" }, "from 1 to 65536" },
        { { "--block", "12.5" }, "\"12.5\" is not a block size" },
        { { "--block", "70000" }, "from 1 to 65536" },
        { { "--set", "speed" }, "--set needs ID=VALUE" },
        { { "--set" }, "--set needs a value" },
        { { "--loud" }, "unknown option \"--loud\"" },
        { { "--out-dir", "x", "in.wav", "out.wav" }, "--out-dir is for the built-in loop" },
        // What only the plug-in's parameters or the file names can tell is a usage error too.
        { { "--set", "sped=1/8" }, "unknown parameter \"sped\"" },
        { { "--set", "depth=loud" }, "\"loud\" is not a value of depth" },
        { { "in.wav", "out.mp3" }, "must end in .wav" },
        { { "in.wav", "in.wav" }, "is the input file" },
        { { "--save-state", "out.wav", "in.wav", "out.wav" }, "would overwrite an audio file" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray arguments;
        for (const auto* argument : c.arguments)
            arguments.add (argument);
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto parsed = parseCommandLine (arguments);
        EXPECT_TRUE (parsed.error.contains (c.errorPart)) << parsed.error;
    }
}

TEST (RenderCommandLine, HelpListsEveryParameterWithItsValues)
{
    const auto help = helpText();
    // IDs are padded to nine columns: "speed" and "input" are followed by four spaces, "on" by
    // seven and "mix" by six.
    for (const auto* line :
         { "speed    \"1/64 T\"", "\"2 BARS\"; default \"1/16\"", "on       on or off; default \"On\"",
           "input    a number from -24 to 24 (dB); default \"0 dB\"",
           "mix      a number from 0 to 100 (%); default \"100.00 %\"" })
        EXPECT_TRUE (help.contains (line)) << line << "\n" << help;
}

//==============================================================================
TEST (RenderPackaging, TheLv2ManifestNamesTheUriAndThePlugin)
{
    // The bundle folder named by the build-time path macro; an empty manifest means it was not
    // found there.
    const juce::File bundle (ZOZARUVI_LV2_BUNDLE);
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    ASSERT_TRUE (manifest.isNotEmpty()) << bundle.getFullPathName();

    // The URI under the maker's web address, declared a plug-in and tied to the bundle's binary.
    const auto binaries = bundle.findChildFiles (juce::File::findFiles, false, "*.so");
    // Exactly one shared object, so the manifest's lv2:binary has one name to match.
    ASSERT_EQ (binaries.size(), 1);
    // The URI macro is pasted into the string literal, and the Turtle text's tab and newline
    // layout must match exactly.
    EXPECT_TRUE (manifest.contains ("<" ZOZARUVI_LV2_URI ">\n\ta lv2:Plugin ;\n\tlv2:binary <"
                                    + binaries[0].getFileName() + ">"))
        << manifest;

    // The plug-in's name and maker as hosts list them.
    const auto description = bundle.getChildFile ("dsp.ttl").loadFileAsString();
    EXPECT_TRUE (description.contains ("doap:name \"Zozaruvi\"")) << description;
    EXPECT_TRUE (description.contains ("Zovediro")) << description;
}

TEST_F (RenderFolder, OnTheSongsBarsGesturesKeepTheirBeatsThroughStartsJumpsAndTempoChanges)
{
    // 44.1 kHz, quarter-note gestures in bar-long cycles, slice +100 on a steady input. A gesture
    // at 0 s is under the switch's fade-in and is not counted.
    const auto input = writeSteadyInput (folder, 1, 11 * 44100, 44100.0);

    struct SongCase
    {
        const char* what;
        std::function<void (RenderSettings&)> arrange;
        const char* automation;
        std::vector<double> seconds;
    };
    // Puts the cycles on the song's bar grid; several cases start from it and add their own
    // settings.
    const auto songBars = [] (RenderSettings& settings) { settings.cycleStart = zozaruvi::CycleStart::songBars; };
    // At 120 BPM a bar is 2 s, and at 90 BPM it is 8/3 s. The change at 4.0 s, sample 176400,
    // falls inside the 173rd block of 1024. From a bar line at 4.0 s the next come at 4.0 + 8/3 =
    // 6.667 s and 9.333 s. In the stopped case playback restarts at 2.5 s, giving 2.5 + k × 8/3 up
    // to 10.5 s.
    const std::vector<SongCase> cases {
        // 120 BPM, then 90 BPM from bar 3 (4.0 s), inside a 1024-sample block: every bar line.
        { "tempo change inside a block",
          [songBars] (RenderSettings& settings) {
              songBars (settings);
              settings.tempoAtBlockStarts = true;
              settings.blockSize = 1024;
          },
          "4.0 bpm 90\n",
          { 2.0, 4.0, 6.0 + 2.0 / 3.0, 9.0 + 1.0 / 3.0 } },
        // The same from play start: the cycle that starts in that block keeps the old tempo.
        { "tempo change from play start",
          [] (RenderSettings& settings) {
              settings.tempoAtBlockStarts = true;
              settings.blockSize = 1024;
          },
          "4.0 bpm 90\n",
          { 2.0, 4.0, 6.0, 8.0 + 2.0 / 3.0 } },
        // Without the option the change applies where it falls: the cycle starting there is at 90.
        { "tempo change from play start where it falls",
          [] (RenderSettings& settings) { settings.blockSize = 1024; },
          "4.0 bpm 90\n",
          { 2.0, 4.0, 6.0 + 2.0 / 3.0, 9.0 + 1.0 / 3.0 } },
        // A change inside a block while stopped is kept: playback starts again at 90 BPM.
        { "tempo change while stopped",
          [] (RenderSettings& settings) {
              settings.tempoAtBlockStarts = true;
              settings.blockSize = 1024;
          },
          "1.0 playing 0\n1.5 bpm 90\n2.5 playing 1\n",
          { 2.5, 2.5 + 8.0 / 3.0, 2.5 + 16.0 / 3.0, 10.5 } },
        // Bar-End Fill from beat 2.6: its gesture on the fourth beat, 0.4 beats in, then every bar.
        { "preset from beat 2.6",
          [] (RenderSettings& settings) {
              settings.preset = "Bar-End Fill";
              settings.stops = zozaruvi::Stops::hard; // a first gesture sample unlike the input
              settings.startBeats = 2.6;
              settings.parameters = { { "input", "0" }, { "output", "0" }, { "slice", "100" } };
          },
          "",
          { 0.2, 2.2, 4.2, 6.2, 8.2, 10.2 } },
        // A jump back to beat 1 at 1.7 s, inside the first gesture: the fourth beat again 1 s later.
        { "jump back",
          [songBars] (RenderSettings& settings) {
              songBars (settings);
              settings.parameters.push_back ({ "offset", "75" });
          },
          "1.7 position 1\n",
          { 1.5, 2.7, 4.7, 6.7, 8.7, 10.7 } },
        // The option holds back tempo changes only: a jump inside a block still applies there.
        { "jump back with tempo at block starts",
          [songBars] (RenderSettings& settings) {
              songBars (settings);
              settings.tempoAtBlockStarts = true;
              settings.parameters.push_back ({ "offset", "75" });
          },
          "1.7 position 1\n",
          { 1.5, 2.7, 4.7, 6.7, 8.7, 10.7 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.getChildFile ("song.txt").replaceWithText (c.automation);
        RenderSettings settings;
        settings.input = input;
        settings.output = folder.getChildFile ("out.wav");
        settings.automation = folder.getChildFile ("song.txt");
        settings.parameters = { { "speed", "1/4" }, { "refresh", "1 BAR" }, { "slice", "100" } };
        // arrange runs after the common parameters, so a case can replace them, as the preset case
        // does, or add to them.
        c.arrange (settings);
        const auto result = render (settings);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        // Bar-End Fill from beat 2.6 reaches the fourth beat 0.4 beats later, which at 120 BPM is
        // 0.2 s. The jump to position 1 at 1.7 s lands one beat into the bar, so the fourth beat
        // comes two beats, 1 s, later, at 2.7 s.
        const auto starts = gestureStarts (readWav (settings.output).audio);
        // An ASSERT, so a missing or extra gesture stops the case before the pairwise check.
        ASSERT_EQ (starts.size(), c.seconds.size());
        // Each start must lie within one sample of its time in seconds × 44100, which need not be
        // a whole number.
        for (size_t i = 0; i < starts.size(); ++i)
            EXPECT_NEAR (starts[i], c.seconds[i] * 44100.0, 1.0) << "gesture " << i;
    }
}

TEST (RenderCommandLine, ReadsWhereCyclesStartAndWherePlaybackStarts)
{
    const auto read = [] (const juce::StringArray& arguments) { return parseCommandLine (arguments); };
    // Cycle start and stops are optional and stay empty unless given, so a preset or a state can
    // decide them.
    EXPECT_FALSE (read ({}).settings.cycleStart.has_value());
    EXPECT_EQ (read ({ "--cycles", "song-bars" }).settings.cycleStart, zozaruvi::CycleStart::songBars);
    EXPECT_EQ (read ({ "--cycles=play-start" }).settings.cycleStart, zozaruvi::CycleStart::playStart);
    EXPECT_EQ (read ({ "--start", "2.6" }).settings.startBeats, 2.6);
    // A bar is four beats, so 3 bars and 1.5 bars become 12 and 6 beats, whether the unit comes as
    // a separate word or in the same word.
    EXPECT_EQ (read ({ "--start", "3", "bars" }).settings.startBeats, 12.0);
    EXPECT_EQ (read ({ "--start", "1.5 bars" }).settings.startBeats, 6.0);
    EXPECT_EQ (read ({ "--start", "1 bar" }).settings.startBeats, 4.0);
    EXPECT_EQ (read ({ "--start", "1", "bar" }).settings.startBeats, 4.0);
    EXPECT_TRUE (read ({ "--tempo-at-block-starts" }).settings.tempoAtBlockStarts);

    // "bars" is not a cycle-start name, and a negative, non-numeric or very large start is
    // refused.
    for (const auto& bad :
         { juce::StringArray { "--cycles", "bars" }, { "--start", "-1" }, { "--start", "two" }, { "--start", "1e9" } })
        EXPECT_TRUE (read (bad).error.isNotEmpty()) << bad.joinIntoString (" ");
}

TEST (RenderCommandLine, ReadsHowTheReplayStops)
{
    const auto read = [] (const juce::StringArray& arguments) { return parseCommandLine (arguments); };
    EXPECT_FALSE (read ({}).settings.stops.has_value());
    EXPECT_EQ (read ({ "--stops", "natural" }).settings.stops, zozaruvi::Stops::natural);
    EXPECT_EQ (read ({ "--stops=hard" }).settings.stops, zozaruvi::Stops::hard);
    // The whole message is compared, not just a part of it.
    EXPECT_EQ (read ({ "--stops", "soft" }).error,
               "--stops \"soft\" is not a kind of stops; it accepts hard or natural");
    EXPECT_TRUE (helpText().contains ("--stops KIND")) << helpText();
}

// How the replay stops comes with a saved state or a preset, and `--stops` wins over both: the
// final state that each run saves tells what the plug-in played with. The state and the option
// each choose the other stops than the preset's.
TEST_F (RenderFolder, StopsComeFromTheStateOrThePresetAndTheOptionWins)
{
    using zozaruvi::Stops;
    // The test works whichever kind the preset stores, because `other` is always the kind it does
    // not store.
    const auto* preset = zozaruvi::presets::findPreset ("Quarter Brake");
    ASSERT_NE (preset, nullptr);
    const auto presets = preset->stops;
    const auto other = presets == Stops::hard ? Stops::natural : Stops::hard;
    const auto text = [] (Stops stops) { return juce::String (stops == Stops::natural ? "natural" : "hard"); };

    writeWav (folder.getChildFile ("in.wav"), makeSignal (1, 4410, 44100.0), 44100.0);
    const auto otherState = folder.getChildFile ("other.state");
    // Renders once with depth 42 plus whatever `arrange` sets, saves the final state to `saveTo`,
    // and returns its stops attribute. It returns "hard" when the attribute is absent and "no
    // state" when the file holds no readable state.
    const auto savedStops = [this] (const juce::File& saveTo, const std::function<void (RenderSettings&)>& arrange) {
        RenderSettings settings;
        settings.input = folder.getChildFile ("in.wav");
        settings.output = folder.getChildFile ("out.wav");
        settings.saveState = saveTo;
        settings.parameters = { { "depth", "42" } };
        arrange (settings);
        const auto result = render (settings);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        juce::MemoryBlock chunk;
        saveTo.loadFileAsData (chunk);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
        return xml != nullptr ? xml->getStringAttribute ("stops", "hard") : juce::String ("no state");
    };
    const auto finalState = folder.getChildFile ("final.state");

    // First writes a state with the `other` stops; the later runs load it as --state.
    EXPECT_EQ (savedStops (otherState, [other] (RenderSettings& s) { s.stops = other; }), text (other));
    // A state loaded on its own carries its stops.
    EXPECT_EQ (savedStops (finalState, [&] (RenderSettings& s) { s.state = otherState; }), text (other)) << "--state";
    EXPECT_EQ (savedStops (finalState,
                           [&] (RenderSettings& s) {
                               s.state = otherState;
                               s.stops = presets;
                           }),
               text (presets))
        << "--stops over --state";
    // A preset loaded together with a state sets the preset's stops over the state's.
    EXPECT_EQ (savedStops (finalState,
                           [&] (RenderSettings& s) {
                               s.state = otherState;
                               s.preset = preset->name;
                           }),
               text (presets))
        << "--preset over --state";
    EXPECT_EQ (savedStops (finalState,
                           [&] (RenderSettings& s) {
                               s.preset = preset->name;
                               s.stops = other;
                           }),
               text (other))
        << "--stops over --preset";
}
