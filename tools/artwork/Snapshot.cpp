// Renders the plug-in window as a host shows it, to PNG files:
//   zozaruvi-snapshot <folder> [scale]   writes zozaruvi.png (default state) and zozaruvi-off.png (`on` off)
//   zozaruvi-snapshot --mockup <file>    writes the 3200 x 2000 preview of the default state

#include "PngFile.h"

#include "editor/SkinImages.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
juce::Image render (OBZozaruviAudioProcessor& processor, float scale)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    // A window shown at a new scale paints a stand-in until its copies are ready; a picture waits.
    auto& skins = *zozaruvi::SkinImages::getInstance();
    skins.get (true, scale);
    skins.get (false, scale);
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
}

bool save (const juce::Image& image, const juce::File& file)
{
    const auto written = zozaruvi::tools::writePng (image, file);
    std::printf ("%s %s\n", written ? "wrote" : "could not write", file.getFullPathName().toRawUTF8());
    return written;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: zozaruvi-snapshot <folder> [scale]\n       zozaruvi-snapshot --mockup <file>\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto here = juce::File::getCurrentWorkingDirectory();
    OBZozaruviAudioProcessor processor;

    if (juce::String (argv[1]) == "--mockup")
        return argc == 3 && save (render (processor, 4.0f), here.getChildFile (argv[2])) ? 0 : 1;

    const auto folder = here.getChildFile (argv[1]);
    const auto scale = argc == 3 ? juce::jlimit (0.25f, 4.0f, juce::String (argv[2]).getFloatValue()) : 1.0f;

    if (! folder.createDirectory())
        return 1;

    const auto defaults = save (render (processor, scale), folder.getChildFile ("zozaruvi.png"));
    processor.apvts.getParameter (zozaruvi::parameters::on.id)->setValueNotifyingHost (0.0f);
    const auto off = save (render (processor, scale), folder.getChildFile ("zozaruvi-off.png"));
    return defaults && off ? 0 : 1;
}
