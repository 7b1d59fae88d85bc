/*
 * Checks the factory presets from several sides. Each preset is rendered at 120 BPM on low sines
 * and must not jump at its gesture boundaries, and each must load the values pinned here as host
 * text and numbers. Names must stay distinct and be found whatever their case. Every value must
 * lie in its parameter's range and survive a save and restore, and a preset's stops must reach
 * both the processor and its saved state. The last two tests wrap a state block in a VST3 preset
 * file, check its byte layout, and check that damaged or foreign files read back as an empty
 * state.
 */
#include "TestPlayHead.h"
#include "engine/Divisions.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor/Presets.h"
#include "processor/Vst3PresetFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <set>

namespace
{
using zozaruvi::presets::factoryPresets;
using zozaruvi::presets::Preset;

// Reads the parameter's real value, not its normalised one, straight from the tree's atomic, so it
// shows what applyPreset or a restore stored there.
float rawValue (OBZozaruviAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// Every parameter of `processor` holds exactly the preset's value.
void expectPresetValues (OBZozaruviAudioProcessor& processor, const Preset& preset)
{
    // The size check makes a preset that leaves any parameter out fail; without it a missing entry
    // would pass by keeping whatever value the processor already had.
    const auto values = zozaruvi::presets::realValues (preset);
    ASSERT_EQ (values.size(), processor.getParameters().size()) << preset.name;
    for (const auto& [id, value] : values)
        EXPECT_EQ (rawValue (processor, id), value) << preset.name << ": " << id;
}

// The preset's real value of one parameter.
float presetValue (const Preset& preset, const juce::String& id)
{
    // Linear search over realValues; on an unknown id it records a non-fatal failure and returns
    // 0, so the calling test carries on with index 0 or offset 0 instead of stopping.
    for (const auto& [parameterId, value] : zozaruvi::presets::realValues (preset))
        if (parameterId == id)
            return value;
    ADD_FAILURE() << preset.name << " has no value for " << id;
    return 0.0f;
}

// Samples of the preset's division at 120 BPM and 44.1 kHz, truncated as the engine truncates them.
int samplesAt120 (const Preset& preset, const juce::String& id)
{
    // A choice parameter's real value is its division index, so truncating it picks the row of
    // divisions::beats; 60 / 120 is 0.5 s a beat, so a division of two beats gives 0.5 × 2 × 44100
    // = 44100 samples.
    const auto index = static_cast<size_t> (presetValue (preset, id));
    return static_cast<int> (60.0f / 120.0f * zozaruvi::divisions::beats[index] * 44100.0f);
}

// The largest step between neighbouring samples of `samples` from `first` to `last`.
float largestStep (const std::vector<float>& samples, int first, int last)
{
    // Starts at index 1 at least, because each step needs a previous sample, and ends at the last
    // valid index, so a window running past either end is clipped; an empty range returns 0.
    auto largest = 0.0f;
    for (auto i = juce::jmax (1, first); i <= juce::jmin (last, static_cast<int> (samples.size()) - 1); ++i)
        largest = juce::jmax (largest, std::abs (samples[(size_t) i] - samples[(size_t) i - 1]));
    return largest;
}
} // namespace

TEST (FactoryPresets, NoneJumpsAtItsGestureBoundariesOnALowSine)
{
    // Sines at -20 dBFS, 120 BPM, 44.1 kHz: within 10 ms of the start, the middle and the end of
    // the second cycle's gesture no output step may exceed twice the input's largest step.
    constexpr auto rate = 44100.0;
    // 441 samples are 10 ms at 44.1 kHz, the half-width of each window checked around a boundary.
    constexpr auto window = 441;
    for (const auto frequency : { 97.5, 211.5 })
    {
        for (const auto& preset : factoryPresets())
        {
            const auto gesture = samplesAt120 (preset, "speed");
            const auto cycle = samplesAt120 (preset, "refresh");
            const auto offset = presetValue (preset, "offset");
            // The gesture sits in the second cycle, offset percent of the cycle's length less one
            // into it, rounded up: a cycle of 88200 samples at offset 50 gives 88200 + ceil (88199
            // × 0.5) = 88200 + 44100 = 132300.
            const auto start =
                cycle + static_cast<int> (std::ceil (static_cast<float> (cycle - 1) * (offset / 100.0f)));
            const auto end = start + gesture - 1; // the first sample after the gesture's last
            // Rendering two windows past `end` keeps the window around the last boundary inside
            // the output.
            const auto length = end + 2 * window;

            // A fresh processor for each preset and frequency, so one case's engine state cannot
            // leak into the next; the play head must outlive the processing below.
            OBZozaruviAudioProcessor processor;
            zozaruvi::presets::applyPreset (preset, processor);
            TestPlayHead playHead { 120.0, true };
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (rate, 512);

            // Amplitude 0.1 is the -20 dBFS named above; both channels get the same input and only
            // channel 0 of the output is kept.
            std::vector<float> input ((size_t) length), output;
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = 0.1f
                           * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency
                                                           * static_cast<double> (i) / rate));
            juce::MidiBuffer midi;
            // Blocks of at most 512 samples, the prepared size; the last block is shorter when
            // length is not a multiple of 512.
            for (auto position = 0; position < length; position += 512)
            {
                const auto count = juce::jmin (512, length - position);
                juce::AudioBuffer<float> block (2, count);
                for (auto channel = 0; channel < 2; ++channel)
                    block.copyFrom (channel, 0, input.data() + position, count);
                processor.processBlock (block, midi);
                output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + count);
            }

            // The limit is set by the input's own largest sample-to-sample step over the whole
            // render, so it scales with the sine's frequency.
            const auto own = largestStep (input, 1, length - 1);
            const std::pair<const char*, int> boundaries[] { { "start", start },
                                                             { "middle", start + gesture / 2 },
                                                             { "end", end } };
            // Each boundary is checked over ±441 samples; a click shows as a step more than twice
            // the sine's own.
            for (const auto& [name, at] : boundaries)
            {
                const auto step = largestStep (output, at - window, at + window);
                EXPECT_LE (step, 2.0f * own) << preset.name << ", " << frequency << " Hz, " << name << ": "
                                             << step / own << " times the input's largest step";
            }
        }
    }
}

TEST (FactoryPresets, SetWhatTheReadmePromises)
{
    // Written out here, apart from the plug-in's own table, so that a changed value fails.
    struct Pinned
    {
        const char* name;
        const char *speed, *refresh;
        float depth, shape, offset, slice, input, mix, output;
    };
    // Rows follow the order of factoryPresets(), checked by name below, so reordering the
    // plug-in's table also fails; speed and refresh are the host's texts, the rest real values in
    // parameter order.
    const Pinned table[] {
        { "Quarter Brake", "1/2", "1 BAR", 100.0f, 0.0f, 0.0f, -100.0f, -6.0f, 100.0f, 2.0f },
        { "Half-Bar Tape Stop", "1 BAR", "2 BARS", 100.0f, 33.0f, 50.0f, -100.0f, -6.0f, 100.0f, 2.0f },
        { "Two-Bar Spin-Down", "2 BARS", "2 BARS", 100.0f, 0.0f, 0.0f, -10.0f, -6.0f, 100.0f, 2.0f },
        { "Half-Bar Slowdown", "1 BAR", "2 BARS", 100.0f, 100.0f, 50.0f, -100.0f, -6.0f, 100.0f, 2.0f },
        { "One-Bar Spin-Down", "1 BAR", "2 BARS", 100.0f, 100.0f, 0.0f, -20.0f, -6.0f, 100.0f, 2.0f },
        { "Triplet Stutter", "1/16 T", "1/8 T", 30.0f, 100.0f, 0.0f, -40.0f, -6.0f, 100.0f, 2.0f },
        { "Dotted Stutter", "1/16 D", "1/8 D", 30.0f, 100.0f, 0.0f, -20.0f, -6.0f, 100.0f, 2.0f },
        { "Off-Beat Scratch", "1/8", "1/4", 100.0f, 100.0f, 50.0f, -16.0f, -6.0f, 100.0f, 2.0f },
        { "Bar-End Fill", "1/4", "1 BAR", 100.0f, 100.0f, 75.0f, -8.0f, -6.0f, 100.0f, 2.0f },
        { "Subtle Wobble", "1/8", "1/8", 0.0f, 100.0f, 0.0f, -16.0f, -6.0f, 30.0f, 2.0f },
        { "Overshoot Spin-Up", "1/2", "1 BAR", 100.0f, 100.0f, 0.0f, -3.0f, -6.0f, 100.0f, 2.0f },
        { "Soft Landing", "1/4", "1/2", 70.0f, 100.0f, 0.0f, -50.0f, -6.0f, 100.0f, 2.0f },
        { "Dry Attack", "1/4", "1/2", 100.0f, 100.0f, 12.5f, -8.0f, -6.0f, 100.0f, 2.0f },
        { "Parallel Scratch", "1/4", "1/2", 100.0f, 100.0f, 0.0f, -8.0f, -6.0f, 50.0f, 2.0f },
    };

    // ASSERT stops the test before either table could be indexed past its end when the counts
    // differ.
    ASSERT_EQ (factoryPresets().size(), std::size (table));
    for (size_t i = 0; i < std::size (table); ++i)
    {
        const auto& pinned = table[i];
        ASSERT_STREQ (factoryPresets()[i].name, pinned.name);

        // What a host shows after loading the preset: every parameter's value as text.
        OBZozaruviAudioProcessor processor;
        zozaruvi::presets::applyPreset (factoryPresets()[i], processor);
        // Formats the parameter's current normalised value as a host would show it, with 100 as
        // the maximum length.
        const auto text = [&processor] (const char* id) {
            auto* parameter = processor.apvts.getParameter (id);
            return parameter->getText (parameter->getValue(), 100);
        };
        // Every preset must switch the effect on and choose natural stops, whatever the processor
        // held before.
        EXPECT_EQ (rawValue (processor, "on"), 1.0f) << pinned.name;
        EXPECT_EQ (processor.getStops(), zozaruvi::Stops::natural) << pinned.name;
        EXPECT_EQ (text ("speed"), pinned.speed) << pinned.name;
        EXPECT_EQ (text ("refresh"), pinned.refresh) << pinned.name;
        const std::pair<const char*, float> numbers[] { { "depth", pinned.depth },   { "shape", pinned.shape },
                                                        { "offset", pinned.offset }, { "slice", pinned.slice },
                                                        { "input", pinned.input },   { "mix", pinned.mix },
                                                        { "output", pinned.output } };
        // Compared exactly with the tree's raw value, so any rounding on the way through
        // normalisation would fail.
        for (const auto& [id, value] : numbers)
            EXPECT_EQ (rawValue (processor, id), value) << pinned.name << ": " << id;
    }
}

TEST (FactoryPresets, NamesNeverCollideAsTextsOrAsFileNames)
{
    // Hosts list presets by name, file systems may ignore letter case, and LV2 names them by URI.
    std::set<juce::String> names, fileNames;
    for (const auto& preset : factoryPresets())
    {
        const juce::String name (preset.name);
        // An empty name, or one with leading or trailing blanks, fails.
        EXPECT_TRUE (name.isNotEmpty() && name == name.trim()) << name;
        EXPECT_TRUE (juce::String (preset.description).isNotEmpty()) << name;
        // fileNameFor must return the name unchanged, so every name has to be usable as a file
        // name as it stands.
        EXPECT_EQ (zozaruvi::presets::fileNameFor (preset), name) << "a name that is no file name as it stands";
        // Lower-casing before inserting makes names that differ only in case collide; insert's
        // `second` is false on a duplicate.
        EXPECT_TRUE (names.insert (name.toLowerCase()).second) << name;
        EXPECT_TRUE (fileNames.insert (zozaruvi::presets::fileNameFor (preset).toLowerCase()).second) << name;
        // The upper-cased name must find the very same object in the factory list, so findPreset
        // ignores case.
        EXPECT_EQ (zozaruvi::presets::findPreset (name.toUpperCase()), &preset);
    }
    EXPECT_GE (names.size(), 10u);
    // An unknown name gives null rather than some fallback preset.
    EXPECT_EQ (zozaruvi::presets::findPreset ("no such preset"), nullptr);
}

TEST (FactoryPresets, EveryValueLiesInItsRangeAndIsReachedExactly)
{
    // One processor serves every preset, so each applyPreset must overwrite every value the
    // previous preset left; expectPresetValues checks all parameters.
    OBZozaruviAudioProcessor processor;
    for (const auto& preset : factoryPresets())
    {
        // A settings line names its row, so a misspelt one fails to compile; a second value for one
        // parameter would hide the first.
        std::set<const zozaruvi::Parameter*> named;
        // insert fails on a second setting pointing at the same parameter row.
        for (const auto& setting : preset.settings)
            EXPECT_TRUE (named.insert (setting.parameter).second)
                << preset.name << ": " << setting.parameter->id << " twice";
        for (const auto& [id, value] : zozaruvi::presets::realValues (preset))
        {
            const auto* parameter = processor.apvts.getParameter (id);
            // ASSERT ends the test on an id the tree does not know, before the range would be read
            // through a null pointer.
            ASSERT_NE (parameter, nullptr) << id;
            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (value, range.start) << preset.name << ": " << id;
            EXPECT_LE (value, range.end) << preset.name << ": " << id;
        }
        zozaruvi::presets::applyPreset (preset, processor);
        expectPresetValues (processor, preset);
    }
}

TEST (FactoryPresets, SavedStateRestoresThePresetInAFreshProcessor)
{
    for (const auto& preset : factoryPresets())
    {
        // stateFor builds the saved state for a preset without any processor; restoring it into a
        // new processor must give back every value.
        const auto state = zozaruvi::presets::stateFor (preset);
        OBZozaruviAudioProcessor processor;
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        expectPresetValues (processor, preset);
    }
}

// A preset's stops reach the processor and the preset's saved state, whatever the processor had.
TEST (FactoryPresets, ApplyAndSaveTheirStops)
{
    using zozaruvi::Stops;
    // A copy, so changing its stops leaves the factory table untouched.
    auto preset = factoryPresets().front();
    // Each case starts from the opposite setting, so an applyPreset or restore that ignored stops
    // would leave the wrong value and fail.
    for (const auto& [stops, before] : { std::pair { Stops::natural, Stops::hard }, { Stops::hard, Stops::natural } })
    {
        preset.stops = stops;
        OBZozaruviAudioProcessor processor;
        processor.setStops (before);
        zozaruvi::presets::applyPreset (preset, processor);
        EXPECT_EQ (processor.getStops(), stops);

        const auto state = zozaruvi::presets::stateFor (preset);
        OBZozaruviAudioProcessor restored;
        restored.setStops (before);
        restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_EQ (restored.getStops(), stops);
    }
}

TEST (Vst3PresetFile, HoldsTheStateBehindAHeaderWithTheClassIdAndAChunkList)
{
    // Nine bytes of content serve as the component state to wrap.
    const juce::MemoryBlock state ("VC2!state", 9);
    const auto file = zozaruvi::vst3preset::makeFile (state);
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto classId = zozaruvi::vst3preset::componentClassId();

    // 'VST3', version 1, the ID, the list's offset; the chunk right after the 48-byte header.
    ASSERT_EQ (file.getSize(), 48u + 9u + 8u + 20u);
    // The 85 bytes are 48 of header (4 magic, 4 version, 32 class ID, 8 list offset), the 9 state
    // bytes at 48, then the list at 57 (4-byte tag, 4-byte count) with one 20-byte entry of tag,
    // 8-byte offset and 8-byte size; hence the list offset 48 + 9 = 57.
    EXPECT_EQ (juce::String (bytes, 4), "VST3");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), 1u);
    EXPECT_EQ (juce::String (bytes + 8, 32), classId);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (bytes + 40), 57u);
    EXPECT_EQ (juce::String (bytes + 48, 9), "VC2!state");
    EXPECT_EQ (juce::String (bytes + 57, 4), "List");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 61), 1u);
    EXPECT_EQ (juce::String (bytes + 65, 4), "Comp");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (bytes + 69), 48u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (bytes + 77), 9u);

    // The audio class of a JUCE plug-in, ending in the maker's and the plug-in's codes.
    EXPECT_TRUE (classId.containsOnly ("0123456789ABCDEF"));
    EXPECT_TRUE (classId.endsWith ("4461766F5A697269")) << classId;

    // Reading the built file back returns exactly the block it wrapped.
    EXPECT_EQ (zozaruvi::vst3preset::readComponentState (file), state);
}

TEST (Vst3PresetFile, ReadsNothingFromAnotherPlugInsOrADamagedFile)
{
    const auto file = zozaruvi::vst3preset::makeFile (juce::MemoryBlock ("VC2!state", 9));
    // Returns a copy of the valid file with one byte overwritten, leaving the original for the
    // next case.
    const auto damaged = [&file] (size_t position, char byte) {
        auto copy = file;
        static_cast<char*> (copy.getData())[position] = byte;
        return copy;
    };

    EXPECT_TRUE (zozaruvi::vst3preset::readComponentState (damaged (0, 'X')).isEmpty());
    EXPECT_TRUE (zozaruvi::vst3preset::readComponentState (damaged (8, '0')).isEmpty()) << "another class";
    // Byte 100 in the list offset's low byte points the list past the 85-byte file.
    EXPECT_TRUE (zozaruvi::vst3preset::readComponentState (damaged (40, 100)).isEmpty()) << "list beyond the end";
    // A size of 100 from offset 48 runs past the list's start at 57.
    EXPECT_TRUE (zozaruvi::vst3preset::readComponentState (damaged (77, 100)).isEmpty()) << "chunk beyond the list";
    // Cut to 40 bytes, the file ends before its list offset.
    EXPECT_TRUE (zozaruvi::vst3preset::readComponentState (juce::MemoryBlock (file.getData(), 40)).isEmpty());
    // A bare state with no header reads as nothing too.
    EXPECT_TRUE (zozaruvi::vst3preset::readComponentState (juce::MemoryBlock ("VC2!state", 9)).isEmpty());
}
