// Writes the factory presets: `--vst3 FOLDER` puts one .vstpreset file per preset into FOLDER,
// `--lv2 BUNDLE URI` adds them to the LV2 bundle of the plug-in with that URI, and `--values FILE`
// lists each preset's file name and values, for the tests that load the presets as hosts do.
#include "LV2Presets.h"

#include "processor/Presets.h"
#include "processor/Vst3PresetFile.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
juce::Result writeVst3Presets (const juce::File& folder)
{
    if (! folder.createDirectory())
        return juce::Result::fail ("cannot create " + folder.getFullPathName());

    for (const auto& preset : zozaruvi::presets::factoryPresets())
    {
        const auto file = folder.getChildFile (zozaruvi::presets::fileNameFor (preset) + ".vstpreset");
        const auto bytes = zozaruvi::vst3preset::makeFile (zozaruvi::presets::stateFor (preset));
        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
            return juce::Result::fail ("cannot write " + file.getFullPathName());
    }
    return juce::Result::ok();
}

juce::Result writeValues (const juce::File& file)
{
    juce::String text;
    for (const auto& preset : zozaruvi::presets::factoryPresets())
    {
        text << zozaruvi::presets::fileNameFor (preset);
        for (const auto& [id, value] : zozaruvi::presets::realValues (preset))
            text << "\t" << id << "=" << juce::String (value, 2);
        text << "\n";
    }
    if (! file.replaceWithText (text))
        return juce::Result::fail ("cannot write " + file.getFullPathName());
    return juce::Result::ok();
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter tree runs timers, which need JUCE's message machinery.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    const juce::StringArray arguments (argv + 1, argc - 1);
    const auto here = juce::File::getCurrentWorkingDirectory();
    auto result = juce::Result::fail ("usage: zozaruvi-presets --vst3 FOLDER | --lv2 BUNDLE URI | --values FILE");

    if (arguments.size() == 2 && arguments[0] == "--vst3")
        result = writeVst3Presets (here.getChildFile (arguments[1]));
    else if (arguments.size() == 2 && arguments[0] == "--values")
        result = writeValues (here.getChildFile (arguments[1]));
    else if (arguments.size() == 3 && arguments[0] == "--lv2")
        result = zozaruvi::lv2presets::addToBundle (here.getChildFile (arguments[1]), arguments[2]);

    if (result.failed())
    {
        std::cerr << "zozaruvi-presets: " << result.getErrorMessage() << "\n";
        return 1;
    }
    return 0;
}
