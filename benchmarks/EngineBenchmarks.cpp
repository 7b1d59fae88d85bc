// Throughput of the turntable engine and the whole processor on 48 kHz stereo blocks of 512,
// side by side with a floor loop doing only the irreducible work of an active sample, plus the
// worst block of the longest reserved cycle start.
//
// Counters: samples/s (stereo sample frames per second), x_realtime (seconds of 48 kHz audio
// per second), vs_floor (time per block over the floor loop's).

#include "engine/TurntableEngine.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int channels = 2;
constexpr double rate = 48000.0;

// Division indices of "1/16" and "1/2", the defaults.
constexpr int sixteenth = 7;
constexpr int half = 16;

juce::AudioBuffer<float> noiseBlock()
{
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.7f, 0.7f);
    juce::AudioBuffer<float> block (channels, blockSize);
    for (auto channel = 0; channel < channels; ++channel)
        for (auto i = 0; i < blockSize; ++i)
            block.setSample (channel, i, noise (random));
    return block;
}

void refill (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& source)
{
    for (auto channel = 0; channel < channels; ++channel)
        block.copyFrom (channel, 0, source, channel, 0, blockSize);
}

// Marks a throughput run; the reporter turns it into rates from the CPU time per block.
void countSamples (benchmark::State& state, double framesPerIteration)
{
    state.counters["frames"] = framesPerIteration;
}

// Per sample and channel: one linearly interpolated read and one saturation, nothing else.
void Floor (benchmark::State& state)
{
    const auto source = noiseBlock();
    auto block = noiseBlock();
    constexpr auto tableLength = 6000;
    juce::AudioBuffer<float> table (channels, tableLength);
    std::mt19937 random (2);
    std::uniform_real_distribution<float> noise (-0.7f, 0.7f);
    for (auto channel = 0; channel < channels; ++channel)
        for (auto i = 0; i < tableLength; ++i)
            table.setSample (channel, i, noise (random));

    const auto wrap = static_cast<float> (tableLength - 1);
    auto position = 0.0f;
    for (auto _ : state)
    {
        refill (block, source);
        auto p = position;
        for (auto channel = 0; channel < channels; ++channel)
        {
            p = position;
            const auto* samples = table.getReadPointer (channel);
            auto* out = block.getWritePointer (channel);
            for (auto i = 0; i < blockSize; ++i)
            {
                p += 0.75f;
                if (p >= wrap)
                    p -= wrap;
                const auto index = static_cast<size_t> (p);
                const auto fraction = p - static_cast<float> (index);
                const auto value = samples[index] + (samples[index + 1] - samples[index]) * fraction;
                out[i] = std::tanh (1.4125376f * value);
            }
        }
        position = p;
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    countSamples (state, blockSize);
}

void prepareEngine (zozaruvi::TurntableEngine& engine, int refreshIndex)
{
    engine.prepare (rate, channels);
    engine.speedIndex = sixteenth;
    engine.refreshIndex = refreshIndex;
    engine.shape = 50.0f;
}

void Engine (benchmark::State& state)
{
    zozaruvi::TurntableEngine engine;
    prepareEngine (engine, static_cast<int> (state.range (0)));
    const auto source = noiseBlock();
    auto block = noiseBlock();

    for (auto _ : state)
    {
        refill (block, source);
        engine.process (block, 120.0f, true);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    countSamples (state, blockSize);
}

void Processor (benchmark::State& state)
{
    OBZozaruviAudioProcessor processor;
    auto* refresh = processor.apvts.getParameter ("refresh");
    refresh->setValueNotifyingHost (refresh->convertTo0to1 (static_cast<float> (state.range (0))));
    processor.prepareToPlay (rate, blockSize);

    const auto source = noiseBlock();
    auto block = noiseBlock();
    juce::MidiBuffer midi;

    // Without a playhead the processor plays at 120 BPM.
    for (auto _ : state)
    {
        refill (block, source);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    countSamples (state, blockSize);
}

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}

// Every block starts a cycle of a "2 BARS" gesture at 60 BPM and 192 kHz: the capture buffer
// (1 536 000 samples per channel) is cleared before the block is processed.
void CycleStart2Bars192k (benchmark::State& state)
{
    constexpr double highRate = 192000.0;
    zozaruvi::TurntableEngine engine;
    engine.prepare (highRate, channels);
    engine.speedIndex = 19;
    engine.refreshIndex = 19;
    engine.shape = 50.0f;
    const auto source = noiseBlock();
    auto block = noiseBlock();
    engine.process (block, 60.0f, false);

    // Timed on the thread's CPU clock, so that other programs on the machine do not count.
    double worst = 0.0;
    double total = 0.0;
    for (auto _ : state)
    {
        refill (block, source);
        engine.cycleCounter = engine.cycleLength;
        const auto start = threadSeconds();
        engine.process (block, 60.0f, true);
        const auto elapsed = threadSeconds() - start;
        state.SetIterationTime (elapsed);
        worst = std::max (worst, elapsed);
        total += elapsed;
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const auto budget = blockSize / highRate;
    state.counters["mean_of_block"] = total / static_cast<double> (state.iterations()) / budget;
    state.counters["worst_us"] = worst * 1.0e6;
    state.counters["worst_of_block"] = worst / budget;
}

// Rates from the CPU time per block (steadier than wall time on a shared machine), and each
// run's time over the floor loop's; every throughput run times one block per iteration.
class FloorRatioReporter final : public benchmark::ConsoleReporter
{
public:
    FloorRatioReporter() : ConsoleReporter (OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        auto annotated = runs;
        for (auto& run : annotated)
        {
            const auto frames = run.counters.find ("frames");
            if (frames == run.counters.end())
                continue;

            // Of the aggregates of repeated runs only the mean and the median are times.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean" && run.aggregate_name != "median")
            {
                run.counters.erase (frames);
                continue;
            }

            const auto seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            if (run.run_name.function_name == "Floor")
                floorSeconds = seconds;

            run.counters["samples/s"] = frames->second.value / seconds;
            run.counters["x_realtime"] = frames->second.value / rate / seconds;
            run.counters["vs_floor"] = floorSeconds > 0.0 ? seconds / floorSeconds : 0.0;
            run.counters.erase ("frames");
        }
        ConsoleReporter::ReportRuns (annotated);
    }

private:
    double floorSeconds = 0.0;
};
} // namespace

BENCHMARK (Floor)->Unit (benchmark::kMicrosecond);
BENCHMARK (Engine)->ArgName ("refresh")->Arg (half)->Arg (sixteenth)->Unit (benchmark::kMicrosecond);
BENCHMARK (Processor)->ArgName ("refresh")->Arg (half)->Arg (sixteenth)->Unit (benchmark::kMicrosecond);
BENCHMARK (CycleStart2Bars192k)->UseManualTime()->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // The processor's parameter tree needs JUCE's message machinery.
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    FloorRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
