#include "RenderJob.h"

#include "processor/Parameters.h"
#include "processor/Presets.h"
#include "processor/Vst3PresetFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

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
