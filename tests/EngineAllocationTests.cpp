#include "engine/TurntableEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
std::atomic<int> allocations { 0 };
thread_local bool counting = false;

void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

// Counts the allocations made on this thread while it lives.
struct AllocationCounter
{
    AllocationCounter() noexcept
    {
        allocations = 0;
        counting = true;
    }

    ~AllocationCounter() noexcept { counting = false; }

    int count() const noexcept { return allocations.load(); }
};

// Plays `blocks` blocks of `blockSize` through the engine (buffer made beforehand).
void play (zozaruvi::TurntableEngine& engine, juce::AudioBuffer<float>& block, int blocks, float bpm,
           bool playing = true)
{
    for (auto b = 0; b < blocks; ++b)
    {
        for (auto channel = 0; channel < block.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.25f, block.getNumSamples());
        engine.process (block, bpm, playing);
    }
}
} // namespace

// Every heap allocation of this program passes through these: operator new and JUCE's heap
// blocks both end in malloc, calloc or realloc.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

void free (void* pointer) { __libc_free (pointer); }
}

TEST (EngineAllocation, CounterSeesHeapAllocations)
{
    AllocationCounter counter;
    std::vector<float> vector (100);
    juce::AudioBuffer<float> buffer (2, 100);
    EXPECT_GE (counter.count(), 2);
}

TEST (EngineAllocation, SteadyPlayingAllocatesNothing)
{
    // In both placements of the cycles and both replays; on the song's bars the grid counts from
    // play start here.
    for (const auto stops : { zozaruvi::Stops::hard, zozaruvi::Stops::natural })
        for (const auto cycleStart : { zozaruvi::CycleStart::playStart, zozaruvi::CycleStart::songBars })
            for (const auto& [rate, channels] : { std::pair { 44100.0, 2 }, { 48000.0, 1 }, { 192000.0, 2 } })
            {
                zozaruvi::TurntableEngine engine;
                engine.prepare (rate, channels);
                engine.cycleStart = cycleStart;
                engine.stops = stops;
                juce::AudioBuffer<float> block (channels, 512);

                AllocationCounter counter;
                play (engine, block, 400, 120.0f);
                engine.on = false;
                play (engine, block, 10, 120.0f);
                engine.on = true;
                play (engine, block, 10, 120.0f, false);
                play (engine, block, 400, 120.0f);
                EXPECT_EQ (counter.count(), 0) << rate << " Hz";
            }
}

TEST (EngineAllocation, SeeksOnTheSongsBarsAllocateNothing)
{
    zozaruvi::TurntableEngine engine;
    engine.prepare (44100.0, 2);
    engine.cycleStart = zozaruvi::CycleStart::songBars;
    engine.refreshIndex = 13;
    juce::AudioBuffer<float> block (2, 512);

    AllocationCounter counter;
    for (auto b = 0; b < 400; ++b)
    {
        // Loops of 37 blocks, in 7/8 from the second pass on.
        const auto beats = (b % 37) * 512 * 2.0 / 44100.0 + 1.3;
        const auto barLength = b < 37 ? 4.0 : 3.5;
        engine.process (block, 120.0f, true, zozaruvi::SongPosition { beats, 0.0, barLength });
    }
    EXPECT_EQ (counter.count(), 0);
}

TEST (EngineAllocation, DivisionAndTempoChangesAtSixtyBpmAndAboveAllocateNothing)
{
    // Short cycles so that every combination reaches several cycle starts, up to the longest
    // reserved gesture: "2 BARS" at 60 BPM and 192 kHz.
    for (const auto rate : { 44100.0, 192000.0 })
    {
        zozaruvi::TurntableEngine engine;
        engine.prepare (rate, 2);
        juce::AudioBuffer<float> block (2, 512);

        AllocationCounter counter;
        for (const auto bpm : { 60.0f, 87.5f, 120.0f, 200.0f, 999.0f })
        {
            for (auto speed = 0; speed < zozaruvi::divisions::count; ++speed)
            {
                engine.speedIndex = speed;
                engine.refreshIndex = speed % 3;
                play (engine, block, 4, bpm);
                play (engine, block, 1, bpm, false);
            }
        }

        engine.speedIndex = 19;
        engine.refreshIndex = 19;
        play (engine, block, 1, 60.0f, false);
        play (engine, block, 10, 60.0f);
        EXPECT_EQ (counter.count(), 0) << rate << " Hz";
    }
}

TEST (EngineAllocation, UnusableTemposAllocateNothing)
{
    zozaruvi::TurntableEngine engine;
    engine.prepare (48000.0, 2);
    juce::AudioBuffer<float> block (2, 512);

    AllocationCounter counter;
    for (const auto bpm : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 0.0f, -120.0f, 1.0e-6f, 120.0f })
    {
        play (engine, block, 200, bpm);
        play (engine, block, 1, bpm, false);
    }
    EXPECT_EQ (counter.count(), 0);
}

TEST (EngineAllocation, GesturesLongerThanReservedStillGrowTheBuffer)
{
    // "2 BARS" at 30 BPM is 16 s, twice the reserve: the buffer grows once, at the cycle start
    // of the transport's first playing sample, which latches the tempo first.
    zozaruvi::TurntableEngine engine;
    engine.prepare (44100.0, 2);
    engine.speedIndex = 19;
    engine.refreshIndex = 19;
    juce::AudioBuffer<float> block (2, 512);

    AllocationCounter counter;
    play (engine, block, 1, 30.0f);
    EXPECT_EQ (engine.captureBuffer.getNumSamples(), 705600);
    EXPECT_GE (counter.count(), 1);
}
