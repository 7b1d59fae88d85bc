#include "processor/PluginProcessor.h"
#include "processor/Presets.h"
#include "processor/Vst3PresetFile.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using zozaruvi::presets::factoryPresets;
using zozaruvi::presets::Preset;

float rawValue (OBZozaruviAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// Every parameter of `processor` holds exactly the preset's value.
void expectPresetValues (OBZozaruviAudioProcessor& processor, const Preset& preset)
{
    const auto values = zozaruvi::presets::realValues (preset);
    ASSERT_EQ (values.size(), processor.getParameters().size()) << preset.name;
    for (const auto& [id, value] : values)
        EXPECT_EQ (rawValue (processor, id), value) << preset.name << ": " << id;
}
} // namespace

TEST (FactoryPresets, NamesNeverCollideAsTextsOrAsFileNames)
{
    // Hosts list presets by name, file systems may ignore letter case, and LV2 names them by URI.
    std::set<juce::String> names, fileNames;
    for (const auto& preset : factoryPresets())
    {
        const juce::String name (preset.name);
        EXPECT_TRUE (name.isNotEmpty() && name == name.trim()) << name;
        EXPECT_TRUE (juce::String (preset.description).isNotEmpty()) << name;
        EXPECT_EQ (zozaruvi::presets::fileNameFor (preset), name) << "a name that is no file name as it stands";
        EXPECT_TRUE (names.insert (name.toLowerCase()).second) << name;
        EXPECT_TRUE (fileNames.insert (zozaruvi::presets::fileNameFor (preset).toLowerCase()).second) << name;
        EXPECT_EQ (zozaruvi::presets::findPreset (name.toUpperCase()), &preset);
    }
    EXPECT_GE (names.size(), 10u);
    EXPECT_EQ (zozaruvi::presets::findPreset ("no such preset"), nullptr);
}

TEST (FactoryPresets, EveryValueLiesInItsRangeAndIsReachedExactly)
{
    OBZozaruviAudioProcessor processor;
    for (const auto& preset : factoryPresets())
    {
        for (const auto& [id, value] : zozaruvi::presets::realValues (preset))
        {
            const auto* parameter = processor.apvts.getParameter (id);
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
        const auto state = zozaruvi::presets::stateFor (preset);
        OBZozaruviAudioProcessor processor;
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        expectPresetValues (processor, preset);
    }
}

TEST (Vst3PresetFile, HoldsTheStateBehindAHeaderWithTheClassIdAndAChunkList)
{
    const juce::MemoryBlock state ("VC2!state", 9);
    const auto file = zozaruvi::vst3preset::makeFile (state);
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto classId = zozaruvi::vst3preset::componentClassId();

    // 'VST3', version 1, the ID, the list's offset; the chunk right after the 48-byte header.
    ASSERT_EQ (file.getSize(), 48u + 9u + 8u + 20u);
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

    EXPECT_EQ (zozaruvi::vst3preset::readComponentState (file), state);
}

TEST (Vst3PresetFile, ReadsNothingFromAnotherPlugInsOrADamagedFile)
{
    const auto file = zozaruvi::vst3preset::makeFile (juce::MemoryBlock ("VC2!state", 9));
    const auto damaged = [&file] (size_t position, char byte) {
        auto copy = file;
        static_cast<char*> (copy.getData())[position] = byte;
        return copy;
    };

    EXPECT_TRUE (zozaruvi::vst3preset::readComponentState (damaged (0, 'X')).isEmpty());
    EXPECT_TRUE (zozaruvi::vst3preset::readComponentState (damaged (8, '0')).isEmpty()) << "another class";
    EXPECT_TRUE (zozaruvi::vst3preset::readComponentState (damaged (40, 100)).isEmpty()) << "list beyond the end";
    EXPECT_TRUE (zozaruvi::vst3preset::readComponentState (damaged (77, 100)).isEmpty()) << "chunk beyond the list";
    EXPECT_TRUE (zozaruvi::vst3preset::readComponentState (juce::MemoryBlock (file.getData(), 40)).isEmpty());
    EXPECT_TRUE (zozaruvi::vst3preset::readComponentState (juce::MemoryBlock ("VC2!state", 9)).isEmpty());
}
