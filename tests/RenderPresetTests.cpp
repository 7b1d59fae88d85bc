#include "Recordings.h"
#include "RenderJob.h"

#include "engine/Divisions.h"
#include "parameters/Parameters.h"
#include "processor/Presets.h"
#include "processor/Vst3PresetFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace zozaruvi::render;

namespace
{
class RenderPresetFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zozaruvi-render-preset-test-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());

        // Four seconds of stereo noise: two bars at 120 BPM, long enough for every preset's first gesture.
        juce::Random random (7);
        juce::AudioBuffer<float> audio (2, 176400);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (channel, i, random.nextFloat() - 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (input().createOutputStream().release(), 44100.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File input() const { return folder.getChildFile ("in.wav"); }

    // Renders the input with `settings` into a file of the given name and returns its samples.
    juce::MemoryBlock render (RenderSettings settings, const juce::String& name) const
    {
        settings.input = input();
        settings.output = folder.getChildFile (name);
        const auto result = RenderJob (settings).run();
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        juce::MemoryBlock bytes;
        settings.output.loadFileAsData (bytes);
        return bytes;
    }

    juce::File folder;
};

// The `--set` options a user would type for the preset's values.
std::vector<std::pair<juce::String, juce::String>> setOptionsFor (const zozaruvi::presets::Preset& preset)
{
    std::vector<std::pair<juce::String, juce::String>> options;
    for (const auto& [id, value] : zozaruvi::presets::realValues (preset))
    {
        const auto kind = zozaruvi::parameterWithId (id).kind;
        options.emplace_back (id, kind == zozaruvi::Parameter::Kind::toggle
                                      ? juce::String (value >= 0.5f ? "on" : "off")
                                  : kind == zozaruvi::Parameter::Kind::division ? zozaruvi::divisionTexts()[(int) value]
                                                                                : juce::String (value));
    }
    return options;
}
} // namespace

TEST_F (RenderPresetFolder, APresetRendersAsItsValuesGivenWithSet)
{
    for (const auto& preset : zozaruvi::presets::factoryPresets())
    {
        RenderSettings byName;
        byName.preset = preset.name;
        RenderSettings byValues;
        byValues.parameters = setOptionsFor (preset);
        byValues.cycleStart = preset.cycleStart; // as `--cycles` gives it
        byValues.stops = preset.stops;           // as `--stops` gives it
        EXPECT_EQ (render (byName, "preset.wav"), render (byValues, "set.wav")) << preset.name;
    }
}

TEST_F (RenderPresetFolder, SetOptionsWinOverThePreset)
{
    const auto& preset = zozaruvi::presets::factoryPresets().front();
    RenderSettings byName;
    byName.preset = preset.name;
    byName.parameters = { { "mix", "0" }, { "speed", "1/8 T" } };
    RenderSettings byValues;
    byValues.parameters = setOptionsFor (preset);
    byValues.parameters.insert (byValues.parameters.end(), byName.parameters.begin(), byName.parameters.end());
    byValues.cycleStart = preset.cycleStart;
    byValues.stops = preset.stops;
    EXPECT_EQ (render (byName, "preset.wav"), render (byValues, "set.wav"));

    RenderSettings presetOnly;
    presetOnly.preset = preset.name;
    EXPECT_NE (render (byName, "preset.wav"), render (presetOnly, "alone.wav"));
}

TEST_F (RenderPresetFolder, ASavedPresetFileHoldsTheFinalStateAndLoadsAsAState)
{
    RenderSettings settings;
    settings.preset = "Dry Attack";
    settings.parameters = { { "depth", "42" } };
    settings.saveState = folder.getChildFile ("final.state");
    settings.savePreset = folder.getChildFile ("final.vstpreset");
    const auto expected = render (settings, "first.wav");

    juce::MemoryBlock state, presetFile;
    ASSERT_TRUE (settings.saveState.loadFileAsData (state));
    ASSERT_TRUE (settings.savePreset.loadFileAsData (presetFile));
    EXPECT_EQ (zozaruvi::vst3preset::readComponentState (presetFile), state);

    RenderSettings fromPreset;
    fromPreset.state = settings.savePreset;
    EXPECT_EQ (render (fromPreset, "again.wav"), expected);
}

// How the replay stops travels in a .vstpreset file: written into it with the state, and brought
// back by loading the file, as a host's preset browser hands it over.
TEST_F (RenderPresetFolder, APresetFileCarriesTheStops)
{
    RenderSettings settings;
    settings.stops = zozaruvi::Stops::natural;
    settings.parameters = { { "depth", "42" } };
    settings.savePreset = folder.getChildFile ("natural.vstpreset");
    render (settings, "first.wav");

    juce::MemoryBlock presetFile;
    ASSERT_TRUE (settings.savePreset.loadFileAsData (presetFile));
    const auto state = zozaruvi::vst3preset::readComponentState (presetFile);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("stops"), "natural");

    RenderSettings fromPreset;
    fromPreset.state = settings.savePreset;
    fromPreset.saveState = folder.getChildFile ("again.state");
    render (fromPreset, "again.wav");
    juce::MemoryBlock again;
    ASSERT_TRUE (fromPreset.saveState.loadFileAsData (again));
    EXPECT_EQ (again, state);
}

TEST (RenderPresetCommandLine, NamesAPresetInAnyLetterCaseAndListsThem)
{
    const auto parsed = parseCommandLine ({ "--preset", "quarter BRAKE", "--set", "mix=50" });
    ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
    EXPECT_EQ (parsed.settings.preset, "Quarter Brake");

    EXPECT_TRUE (parseCommandLine ({ "--preset", "Loud" }).error.contains ("\"Loud\" is not a factory preset"));
    EXPECT_TRUE (parseCommandLine ({ "--preset" }).error.contains ("--preset needs a value"));

    EXPECT_TRUE (parseCommandLine ({ "--list-presets" }).presetListRequested);
    const auto list = juce::StringArray::fromLines (presetListText().trimEnd());
    ASSERT_EQ (list.size(), static_cast<int> (zozaruvi::presets::factoryPresets().size()));
    for (const auto& preset : zozaruvi::presets::factoryPresets())
        EXPECT_TRUE (list.contains (juce::String (preset.name).paddedRight (' ', 20) + preset.description))
            << preset.name;
}

namespace
{
using namespace zozaruvi::recordings;

// A bell (puredata-doc), a piano and a quiet cello (sound-icons), and the hits of a rock kit
// (hydrogen-data), laid out here as a drum break peaking near full scale.
struct Recording
{
    const char* what;
    juce::AudioBuffer<float> audio; // mono
    double rate = 0.0;
};

constexpr double recordingSeconds = 12.0;

Recording fromFile (const char* what, const char* path)
{
    Recording result { what, {}, 0.0 };
    const auto file = readMono (juce::File (path), result.rate);
    if (file.getNumSamples() > 0)
        result.audio = pingPong (file, static_cast<int> (recordingSeconds * result.rate));
    return result;
}

// Kick, snare and hi-hats on sixteenths at 120 BPM, scaled to peak at 0.98.
Recording drumBreak (const char* what)
{
    const juce::File kit ("/usr/share/hydrogen/data/drumkits/GMRockKit");
    Recording result { what, {}, 0.0 };
    double rate = 0.0;
    const auto kick = readMono (kit.getChildFile ("Kick-Hardest.wav"), rate);
    const auto snare = readMono (kit.getChildFile ("Snare-Hardest.wav"), rate);
    const auto hat = readMono (kit.getChildFile ("HatClosed-Hard.wav"), rate);
    const auto openHat = readMono (kit.getChildFile ("HatOpen-Hard.wav"), rate);
    const std::vector<std::pair<int, const juce::AudioBuffer<float>*>> bar {
        { 0, &kick }, { 0, &hat }, { 2, &hat },   { 4, &snare }, { 4, &hat },    { 6, &kick }, { 6, &hat },
        { 7, &kick }, { 8, &hat }, { 10, &kick }, { 10, &hat },  { 12, &snare }, { 12, &hat }, { 14, &openHat },
    };
    result.rate = rate;
    result.audio.setSize (1, static_cast<int> (recordingSeconds * rate));
    result.audio.clear();
    const auto sixteenth = rate / 8.0;
    for (auto start = 0.0; start < result.audio.getNumSamples(); start += 16 * sixteenth)
        for (const auto& [step, hit] : bar)
        {
            const auto at = static_cast<int> (start + step * sixteenth);
            const auto count = std::min (hit->getNumSamples(), result.audio.getNumSamples() - at);
            if (count > 0)
                result.audio.addFrom (0, at, *hit, 0, 0, count);
        }
    if (const auto peak = result.audio.getMagnitude (0, result.audio.getNumSamples()); peak > 0.0f)
        result.audio.applyGain (0.98f / peak);
    return result;
}

// The recordings by test name; a drum break has no single file.
struct Source
{
    const char *name, *what, *path;
};
constexpr Source sources[] {
    { "Bell", "a bell, sustained", bell },
    { "Piano", "a piano, sustained", piano },
    { "QuietCello", "a cello, quiet", quietCello },
    { "LoudDrumBreak", "a drum break, loud", nullptr },
};

const Recording& loadedRecording (size_t index)
{
    static std::map<size_t, Recording> loaded;
    if (loaded.count (index) == 0)
    {
        const auto& source = sources[index];
        loaded[index] = source.path != nullptr ? fromFile (source.what, source.path) : drumBreak (source.what);
    }
    return loaded[index];
}

// The preset rendered over the recording by the renderer, at 120 BPM.
juce::AudioBuffer<float> renderOver (const zozaruvi::presets::Preset& preset, const Recording& recording)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("zozaruvi-recording-test-" + juce::Uuid().toString());
    folder.createDirectory();
    RenderSettings settings;
    settings.preset = preset.name;
    settings.input = folder.getChildFile ("in.wav");
    settings.output = folder.getChildFile ("out.wav");
    settings.quiet = true;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (settings.input.createOutputStream().release(), recording.rate, 1, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (recording.audio, 0, recording.audio.getNumSamples());
    }
    const auto result = RenderJob (settings).run();
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    double rate = 0.0;
    auto output = readMono (settings.output, rate);
    folder.deleteRecursively();
    return output;
}

float presetValue (const zozaruvi::presets::Preset& preset, const juce::String& id)
{
    for (const auto& [parameterId, value] : zozaruvi::presets::realValues (preset))
        if (parameterId == id)
            return value;
    return 0.0f;
}

// Where the preset's gestures fall at 120 BPM, in samples from the first: the factory presets
// place their cycles on the song's grid of `refresh` lengths, which the renderer starts at the
// song's start.
struct Timing
{
    double cycle, wait;
    int gesture;
    int dryFrom; // the gesture sample from which a negative slice's fade to the dry track is over
    float topSpeed;

    Timing (const zozaruvi::presets::Preset& preset, double rate) : margin (0.002 * rate)
    {
        const auto beats = [&preset] (const char* id) {
            return zozaruvi::divisions::beats[static_cast<size_t> (presetValue (preset, id))];
        };
        cycle = beats ("refresh") * rate / 2.0;
        wait = cycle * presetValue (preset, "offset") / 100.0;
        gesture = static_cast<int> (0.5f * beats ("speed") * static_cast<float> (rate));
        const auto slice = presetValue (preset, "slice");
        const auto middle = static_cast<float> (gesture) * 0.5f;
        const auto kept = static_cast<int> ((1.0f - std::abs (slice) / 100.0f) * middle);
        const auto fade = static_cast<int> (0.01f * static_cast<float> (rate));
        dryFrom = slice < 0.0f ? std::min (gesture, static_cast<int> (middle) + kept + fade) : gesture;

        // A spin-up replays the recording faster than it was played, and its own steps grow with the
        // speed: past the middle the replay moves at half the slope of the engine's motion curve.
        const auto b = presetValue (preset, "depth") / 200.0f + 0.5f;
        const auto a = presetValue (preset, "shape") / 100.0f;
        const auto x = static_cast<float> (dryFrom) / static_cast<float> (gesture) - 0.5f;
        const auto slope = b * (4.0f * x * (1.0f - a) + 80.0f * std::pow (x, 4.0f) * a) + 1.0f - b;
        topSpeed = x > 0.0f ? std::max (1.0f, slope / 2.0f) : 1.0f;
    }

    // The sample's place in its gesture: negative before it, beyond the gesture's length after it.
    double inGesture (int sample) const { return std::fmod (sample, cycle) - wait; }

    // The sample passes the track untouched, a little away from every edge: before or after the
    // gesture, or in its dry end, and not at the next cycle's gesture.
    bool untouched (int sample) const
    {
        const auto at = inGesture (sample);
        const auto toNextGesture = cycle - std::fmod (sample, cycle) + wait;
        return (at < -margin || at > dryFrom + margin) && toNextGesture > margin;
    }

private:
    double margin;
};

class PresetsOnRecordings : public ::testing::TestWithParam<size_t>
{
protected:
    const Recording& material() const { return loadedRecording (GetParam()); }
};
} // namespace

TEST_P (PresetsOnRecordings, NoPresetStepsFurtherThanTheRecordingItself)
{
    // Three times the recording's own 99.9th-percentile step, times the speed of a spin-up. The
    // presets stop naturally; with hard stops the jump and the gesture's end step by up to 13 and
    // 34 times the recording's own step.
    const auto& recording = material();
    ASSERT_GT (recording.audio.getNumSamples(), 0);
    const auto own = ownStep (recording.audio);
    for (const auto& preset : zozaruvi::presets::factoryPresets())
    {
        const Timing timing (preset, recording.rate);
        const auto output = renderOver (preset, recording);
        auto at = 0;
        const auto step = largestStep (output, at);
        EXPECT_LE (step, 3.0f * own * timing.topSpeed)
            << preset.name << " on " << recording.what << ": a step of " << step / own << " times the recording's, at "
            << at / recording.rate << " s (gesture sample " << timing.inGesture (at) << " of " << timing.gesture
            << "), where the allowance is " << 3.0f * timing.topSpeed;
    }
}

TEST_P (PresetsOnRecordings, PresetsThatBrakeToAStandstillFallSilentThere)
{
    // The braking replay's speed just before the middle is 1 - (k / 2) (b (2 + 3 a) + 1 - b), with
    // k = 0.4 + 0.3 shape, a = 1 - shape and b = 0.5 + depth / 2: 0 at depth 100 and shape 0 or
    // a third. Around that standstill, where the jump back happens, the record is silent.
    const auto& recording = material();
    ASSERT_GT (recording.audio.getNumSamples(), 0);
    auto deadStops = 0;
    for (const auto& preset : zozaruvi::presets::factoryPresets())
    {
        const auto shape = presetValue (preset, "shape") / 100.0f;
        const auto b = presetValue (preset, "depth") / 200.0f + 0.5f;
        const auto k = 0.4f + 0.3f * shape;
        if (std::abs (1.0f - k / 2.0f * (b * (2.0f + 3.0f * (1.0f - shape)) + 1.0f - b)) > 0.01f)
            continue;
        ++deadStops;

        // From a millisecond before the middle to two after it, or to where a slice hands the
        // spin-up half back to the track.
        const Timing timing (preset, recording.rate);
        const auto output = renderOver (preset, recording);
        const auto millisecond = static_cast<int> (0.001 * recording.rate);
        const auto kept = static_cast<int> ((1.0f - std::abs (presetValue (preset, "slice")) / 100.0f)
                                            * static_cast<float> (timing.gesture / 2));
        const auto after = std::min (2 * millisecond, kept);
        for (auto cycleStart = 0.0; cycleStart + timing.wait + timing.gesture < output.getNumSamples();
             cycleStart += timing.cycle)
        {
            const auto middle = static_cast<int> (cycleStart + timing.wait) + timing.gesture / 2;
            const auto loudest = output.getMagnitude (0, middle - millisecond, millisecond + after);
            EXPECT_LT (juce::Decibels::gainToDecibels (loudest), -60.0f)
                << preset.name << " on " << recording.what << " at " << middle / recording.rate << " s";
        }
    }
    EXPECT_GE (deadStops, 3) << "the bank's dead stops: a quarter-note brake, a tape stop and a spin-down";
}

TEST_P (PresetsOnRecordings, EveryPresetPassesTheTrackBetweenGesturesWithinADecibel)
{
    // Where no gesture plays, the output is the recording through the input gain, both soft clippers
    // and the trim, whose gain depends on the level: within 1 dB of the dry recording, loud or quiet.
    const auto& recording = material();
    ASSERT_GT (recording.audio.getNumSamples(), 0);
    for (const auto& preset : zozaruvi::presets::factoryPresets())
    {
        const Timing timing (preset, recording.rate);
        const auto output = renderOver (preset, recording);
        const auto complete =
            static_cast<int> (std::floor (recording.audio.getNumSamples() / timing.cycle) * timing.cycle);
        double dry = 0.0, wet = 0.0;
        int count = 0;
        for (int i = 0; i < complete; ++i)
            if (timing.untouched (i))
            {
                dry += juce::square (static_cast<double> (recording.audio.getSample (0, i)));
                wet += juce::square (static_cast<double> (output.getSample (0, i)));
                ++count;
            }
        ASSERT_GT (count, static_cast<int> (0.05 * recording.rate)) << preset.name;
        const auto level = 10.0 * std::log10 (wet / dry);
        EXPECT_NEAR (level, 0.0, 1.0) << preset.name << " on " << recording.what << ": " << level << " dB";
    }
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, PresetsOnRecordings, ::testing::Range<size_t> (0, std::size (sources)),
                          [] (const auto& testParam) { return std::string (sources[testParam.param].name); });
