#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

#include <benchmark/benchmark.h>

// What the window costs the message thread: opening it, a full repaint, the repaint a knob drag
// causes, and decoding a skin on a cache miss. All offscreen, at the window's own scale.
namespace
{
struct Window
{
    OBZozaruviAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    juce::Image canvas { juce::Image::ARGB, 800, 500, true, juce::SoftwareImageType() };

    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (canvas);
        g.reduceClipRegion (area);
        editor->paintEntireComponent (g, false);
    }
};

void openTheWindow (benchmark::State& state)
{
    OBZozaruviAudioProcessor processor;

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        benchmark::DoNotOptimize (editor.get());
    }
}

void repaintTheWholeWindow (benchmark::State& state)
{
    Window window;
    window.paint (window.editor->getLocalBounds()); // the first paint decodes the skin

    for (auto _ : state)
        window.paint (window.editor->getLocalBounds());
}

// A drag repaints only the knob's bounds: the skin is drawn clipped to them.
void repaintOnePlatter (benchmark::State& state)
{
    Window window;
    window.paint (window.editor->getLocalBounds());

    for (auto _ : state)
        window.paint ({ 65, 149, 166, 166 });
}

void decodeASkin (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto image = juce::ImageFileFormat::loadFrom (BinaryData::Zozaruvi_Skin_On_png,
                                                      (size_t) BinaryData::Zozaruvi_Skin_On_pngSize);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}
} // namespace

BENCHMARK (openTheWindow)->Unit (benchmark::kMillisecond);
BENCHMARK (repaintTheWholeWindow)->Unit (benchmark::kMillisecond);
BENCHMARK (repaintOnePlatter)->Unit (benchmark::kMillisecond);
BENCHMARK (decodeASkin)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
