// Throughput of the turntable engine and the whole processor on 48 kHz stereo blocks of 512,
// side by side with a floor loop doing only the irreducible work of an active sample, plus the
// processor's worst and mean block at 192 kHz when cycles start, against its steady blocks. Every
// engine and processor run is made with hard stops and with natural ones (its `stops` argument,
// 0 or 1, and its label).
//
// Counters: samples/s (stereo sample frames per second), x_realtime (seconds of 48 kHz audio
// per second), vs_floor (time per block over the floor loop's).

#include "engine/TurntableEngine.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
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

juce::AudioBuffer<float> noiseBlock (int size = blockSize)
{
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.7f, 0.7f);
    juce::AudioBuffer<float> block (channels, size);
    for (auto channel = 0; channel < channels; ++channel)
        for (auto i = 0; i < size; ++i)
            block.setSample (channel, i, noise (random));
    return block;
}

void refill (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& source)
{
    for (auto channel = 0; channel < channels; ++channel)
        block.copyFrom (channel, 0, source, channel, 0, block.getNumSamples());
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

// The stops a run is made with, from its argument at `index`, named in the run's label.
zozaruvi::Stops stopsArgument (benchmark::State& state, std::size_t index)
{
    const auto natural = state.range (index) != 0;
    state.SetLabel (natural ? "natural stops" : "hard stops");
    return natural ? zozaruvi::Stops::natural : zozaruvi::Stops::hard;
}

void prepareEngine (zozaruvi::TurntableEngine& engine, benchmark::State& state)
{
    engine.prepare (rate, channels);
    engine.speedIndex = sixteenth;
    engine.refreshIndex = static_cast<int32_t> (state.range (0));
    engine.shape = 50.0f;
    engine.stops = stopsArgument (state, 1);
}

void Engine (benchmark::State& state)
{
    zozaruvi::TurntableEngine engine;
    prepareEngine (engine, state);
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

// The same on the song's bars, the host's position given with every block as hosts give it.
void EngineOnSongBars (benchmark::State& state)
{
    zozaruvi::TurntableEngine engine;
    prepareEngine (engine, state);
    engine.cycleStart = zozaruvi::CycleStart::songBars;
    const auto source = noiseBlock();
    auto block = noiseBlock();
    constexpr auto beatsPerBlock = blockSize * 2.0 / rate;

    auto beats = 0.0;
    for (auto _ : state)
    {
        refill (block, source);
        engine.process (block, 120.0f, true, zozaruvi::SongPosition { beats, std::floor (beats / 4.0) * 4.0, 4.0 });
        beats += beatsPerBlock;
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
    processor.setStops (stopsArgument (state, 1));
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

// The host transport the worst-block runs play under: 60 BPM, rolling.
class SlowTransport final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (60.0);
        info.setIsPlaying (true);
        return info;
    }
};

struct BlockTimes
{
    double worstCpu = 0.0, totalCpu = 0.0, worstWall = 0.0;
    int blocks = 0;

    void add (double cpu, double wall)
    {
        worstCpu = std::max (worstCpu, cpu);
        worstWall = std::max (worstWall, wall);
        totalCpu += cpu;
        ++blocks;
    }

    double meanCpu() const { return blocks > 0 ? totalCpu / blocks : 0.0; }
};

// The processor at 192 kHz and 60 BPM with `speed` = `refresh` = one division, so that every
// sample of a cycle is a gesture sample, with hard or natural stops. Each iteration makes the next
// block start a cycle and times it, then times the fourth block after it, a steady one, so that
// both kinds are timed as often. Each block is timed on the thread's CPU clock (other programs on
// the machine do not count) and on the wall clock.
void CycleStartBlocks (benchmark::State& state)
{
    constexpr double highRate = 192000.0;
    constexpr int untimedBlocks = 3;
    const auto division = static_cast<float> (state.range (0));
    const auto size = static_cast<int> (state.range (1));

    OBZozaruviAudioProcessor processor;
    SlowTransport transport;
    processor.setPlayHead (&transport);
    for (const auto* id : { "speed", "refresh" })
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (division));
    }
    processor.setStops (stopsArgument (state, 2));
    processor.prepareToPlay (highRate, size);

    const auto source = noiseBlock (size);
    auto block = noiseBlock (size);
    juce::MidiBuffer midi;
    const auto timeBlock = [&] (BlockTimes& times) {
        refill (block, source);
        const auto wallStart = std::chrono::steady_clock::now();
        const auto cpuStart = threadSeconds();
        processor.processBlock (block, midi);
        const auto cpu = threadSeconds() - cpuStart;
        times.add (cpu, std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count());
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
        return cpu;
    };

    BlockTimes starts, steady;
    processor.processBlock (block, midi);
    for (auto _ : state)
    {
        processor.engine.cycleCounter = processor.engine.cycleLength;
        state.SetIterationTime (timeBlock (starts));
        for (auto k = 0; k < untimedBlocks; ++k)
        {
            refill (block, source);
            processor.processBlock (block, midi);
        }
        timeBlock (steady);
    }

    state.counters["start_worst_us"] = starts.worstCpu * 1.0e6;
    state.counters["start_mean_us"] = starts.meanCpu() * 1.0e6;
    state.counters["steady_worst_us"] = steady.worstCpu * 1.0e6;
    state.counters["steady_mean_us"] = steady.meanCpu() * 1.0e6;
    state.counters["worst_ratio"] = steady.worstCpu > 0.0 ? starts.worstCpu / steady.worstCpu : 0.0;
    state.counters["start_wall_worst_us"] = starts.worstWall * 1.0e6;
    state.counters["steady_wall_worst_us"] = steady.worstWall * 1.0e6;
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

// The throughput runs' arguments: `refresh` at the defaults and with every sample active, each
// with hard stops (0) and natural ones (1).
void defaultsAndEverySampleActive (benchmark::internal::Benchmark* run)
{
    run->ArgNames ({ "refresh", "stops" })
        ->ArgsProduct ({ { half, sixteenth }, { 0, 1 } })
        ->Unit (benchmark::kMicrosecond);
}
} // namespace

BENCHMARK (Floor)->Unit (benchmark::kMicrosecond);
BENCHMARK (Engine)->Apply (defaultsAndEverySampleActive);
BENCHMARK (EngineOnSongBars)->Apply (defaultsAndEverySampleActive);
BENCHMARK (Processor)->Apply (defaultsAndEverySampleActive);
// Every division from "1/64 T" to "2 BARS", with blocks of 32, 64 and 512 samples, and both stops.
BENCHMARK (CycleStartBlocks)
    ->ArgNames ({ "division", "block", "stops" })
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, zozaruvi::divisions::count - 1, 1), { 32, 64, 512 }, { 0, 1 } })
    ->Iterations (500)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);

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
