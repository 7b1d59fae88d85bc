// Parameter writes from one thread while audio runs on another, through the same path host
// automation and the editor take (setValueNotifyingHost, the tree state's listener, the push into
// the engine). Run under ThreadSanitizer, any unsynchronised access fails the run.

#include "TestPlayHead.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
// ThreadSanitizer only sees a race where reads and writes overlap, so the writer starts once the
// audio thread has processed a block and goes on until it has processed this many more.
constexpr long blocksWhileWriting = 200;

// Calls `write` with its count from the calling thread, at least `minimumWrites` times and until
// the audio thread has processed `blocksWhileWriting` blocks meanwhile (or a minute has passed,
// ample under the sanitizers); returns the blocks processed while writing.
template <typename Write>
long writeWhileProcessing (const std::atomic<long>& blocks, long minimumWrites, Write&& write)
{
    const auto patience = std::chrono::steady_clock::now() + std::chrono::minutes (1);
    while (blocks.load() == 0 && std::chrono::steady_clock::now() < patience)
        std::this_thread::yield();

    const auto first = blocks.load();
    for (long count = 0; count < minimumWrites
                         || (blocks.load() - first < blocksWhileWriting && std::chrono::steady_clock::now() < patience);
         ++count)
        write (count);
    return blocks.load() - first;
}

TEST (Concurrency, ParameterChangesFromAnotherThreadWhileProcessing)
{
    OBZozaruviAudioProcessor processor;
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> faults { 0 };
    std::atomic<long> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, noise (rng));
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! (std::abs (buffer.getSample (c, i)) <= 1.0f))
                        ++faults;
            ++blocks;
        }
    });

    // Host automation thread: every parameter across its range, tempo and transport.
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto& parameters = processor.getParameters();
    const auto processed = writeWhileProcessing (blocks, 20000, [&] (long change) {
        auto* parameter = parameters[static_cast<int> (unit (rng) * 0.999f * static_cast<float> (parameters.size()))];
        parameter->setValueNotifyingHost (unit (rng));
        if (change % 500 == 0)
        {
            playHead.bpm = 60.0 + 180.0 * unit (rng);
            playHead.playing = ! playHead.playing.load();
        }
    });

    running = false;
    audio.join();
    EXPECT_GE (processed, blocksWhileWriting);
    EXPECT_EQ (faults.load(), 0);

    // The engine holds exactly what the parameters hold once the writer has finished.
    EXPECT_EQ (processor.engine.speedIndex.load(), static_cast<int> (*processor.apvts.getRawParameterValue ("speed")));
    EXPECT_EQ (processor.engine.depth.load(), processor.apvts.getRawParameterValue ("depth")->load());
    EXPECT_EQ (processor.engine.mix.load(), processor.apvts.getRawParameterValue ("mix")->load());
}

TEST (Concurrency, EngineMembersWrittenWhileTheEngineProcesses)
{
    zozaruvi::TurntableEngine engine;
    engine.prepare (44100.0, 2);

    std::atomic<bool> running { true };
    std::atomic<int> faults { 0 };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, noise (rng));
            engine.process (buffer, 120.0f, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++faults;
            ++blocks;
        }
    });

    // Every parameter member written as fast as possible; ThreadSanitizer flags any plain access.
    std::mt19937 rng (4);
    const auto processed = writeWhileProcessing (blocks, 100000, [&] (long write) {
        const auto high = (write & 1) != 0;
        engine.depth.store (high ? 100.0f : 0.0f, std::memory_order_relaxed);
        engine.shape.store (high ? 99.5f : 0.25f, std::memory_order_relaxed);
        engine.slice.store (high ? -100.0f : 50.0f, std::memory_order_relaxed);
        engine.offset.store (high ? 12.5f : 0.0f, std::memory_order_relaxed);
        engine.on.store ((write % 7) != 0, std::memory_order_relaxed);
        engine.speedIndex.store (static_cast<int32_t> (rng() % 20), std::memory_order_relaxed);
        engine.refreshIndex.store (static_cast<int32_t> (rng() % 20), std::memory_order_relaxed);
    });

    running = false;
    audio.join();
    EXPECT_GE (processed, blocksWhileWriting);
    EXPECT_EQ (faults.load(), 0);
}
} // namespace
