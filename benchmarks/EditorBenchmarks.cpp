#include "editor/SkinImages.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

// What the window costs the message thread: opening it, a full repaint, the repaint a knob drag
// causes, a repaint after the window sat idle, switching the skin, and the memory the skins hold.
// All offscreen, at the display scale given to the canvas.
namespace
{
struct Window
{
    explicit Window (float scaleToUse = 1.0f) : scale (scaleToUse) {}

    float scale;
    OBZozaruviAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    juce::Image canvas { juce::Image::ARGB, juce::roundToInt (800.0f * scale), juce::roundToInt (500.0f * scale), true,
                         juce::SoftwareImageType() };

    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (area);
        editor->paintEntireComponent (g, false);
    }

    void paintAll() { paint (editor->getLocalBounds()); }

    void automate (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
};

auto& skins() { return *zozaruvi::SkinImages::getInstance(); }

// Both skins ready at the canvas's scale, as they are once the background work has finished.
void settle (Window& window)
{
    skins().get (true, window.scale);
    skins().get (false, window.scale);
    window.paintAll();
    window.automate (zozaruvi::parameters::on.id, 0.0f);
    window.paintAll();
    window.automate (zozaruvi::parameters::on.id, 1.0f);
    window.paintAll();
}

void reportMemory (benchmark::State& state) { state.counters["skin_MB"] = (double) skins().bytesHeld() / 1.0e6; }

// The first window of the process: decodes and resamples the current skin, starts the other.
void openTheFirstWindow (benchmark::State& state)
{
    OBZozaruviAudioProcessor processor;

    for (auto _ : state)
    {
        state.PauseTiming();
        zozaruvi::SkinImages::deleteInstance(); // waits for any background work
        state.ResumeTiming();

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        benchmark::DoNotOptimize (editor.get());
    }
}

void openTheWindowAgain (benchmark::State& state)
{
    OBZozaruviAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    first.reset();

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        benchmark::DoNotOptimize (editor.get());
    }
}

void repaintTheWholeWindow (benchmark::State& state)
{
    Window window (state.range (0) / 100.0f);
    settle (window);

    for (auto _ : state)
        window.paintAll();

    reportMemory (state);
}

// A drag repaints only the knob's bounds.
void repaintOnePlatter (benchmark::State& state)
{
    Window window;
    settle (window);

    for (auto _ : state)
        window.paint ({ 65, 149, 166, 166 });
}

// The framework's image cache lets go of unused images after about five seconds; nothing the
// window paints may depend on it.
void repaintAfterSixIdleSeconds (benchmark::State& state)
{
    Window window;
    settle (window);

    for (auto _ : state)
    {
        state.PauseTiming();
        std::this_thread::sleep_for (std::chrono::seconds (6));
        juce::ImageCache::releaseUnusedImages();
        state.ResumeTiming();

        window.paintAll();
    }
}

// A click on the badge: the other skin, then back.
void switchTheSkinAndRepaint (benchmark::State& state)
{
    Window window;
    settle (window);
    auto on = true;

    for (auto _ : state)
    {
        on = ! on;
        window.automate (zozaruvi::parameters::on.id, on ? 1.0f : 0.0f);
        window.paintAll();
    }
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

BENCHMARK (openTheFirstWindow)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (openTheWindowAgain)->Unit (benchmark::kMillisecond);
BENCHMARK (repaintTheWholeWindow)->Unit (benchmark::kMillisecond)->Arg (100)->Arg (200);
BENCHMARK (repaintOnePlatter)->Unit (benchmark::kMillisecond);
BENCHMARK (repaintAfterSixIdleSeconds)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (switchTheSkinAndRepaint)->Unit (benchmark::kMillisecond);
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
