// The built bundle under a hostile host: random automation of every parameter, tempo and
// transport changes, state saved and restored and re-preparation at other rates between blocks,
// and inputs of silence, noise, DC, infinities and NaN. Every block must come back finite, within
// [-1, 1] and free of denormals, and process() must not touch the heap once running.

#include "HostAbuse.h"
#include "RealtimeCounters.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace hosttest;

struct Setup
{
    double sampleRate;
    int channels;
    int blockSize;
};

std::string describe (const Setup& s)
{
    return std::to_string (static_cast<int> (s.sampleRate)) + " Hz, " + (s.channels == 1 ? "mono" : "stereo")
           + ", blocks of " + std::to_string (s.blockSize);
}

class HostRobustness : public ::testing::TestWithParam<Setup>
{};

TEST_P (HostRobustness, StaysBoundedFiniteAndAllocationFreeUnderHostileUse)
{
    const auto setup = GetParam();
    SCOPED_TRACE (describe (setup));

    Instance plugin;
    ASSERT_TRUE (plugin.valid()) << Module::get().error();
    const auto params = automatableParameters (plugin);
    ASSERT_GE (params.size(), 10u);

    ASSERT_TRUE (plugin.start (setup.sampleRate, setup.channels, setup.blockSize));
    AudioDriver audio (setup.channels, setup.blockSize, setup.sampleRate);
    std::mt19937 rng (static_cast<unsigned> (setup.sampleRate)
                      + static_cast<unsigned> (setup.channels * 7919 + setup.blockSize));

    OutputChecker output;
    std::size_t allocations = 0, countedBlocks = 0;
    std::string firstAllocation;

    // Every parameter is moved (to 0, then to 1) before counting: the framework sizes each
    // parameter's listener bookkeeping on the heap at its first change notification.
    for (const auto end : { 0.0, 1.0 })
    {
        for (const auto& p : params)
            audio.changes().add (p.id, 0, end);
        fillInput (audio, setup.blockSize, Signal::noise, rng);
        ASSERT_EQ (audio.process (plugin.audio(), setup.blockSize), Steinberg::kResultOk);
    }

    const double rates[] { 44100.0, 48000.0, 96000.0 };
    auto rate = setup.sampleRate;
    auto tempo = 120.0;
    auto playing = true;
    auto signal = Signal::noise;
    auto freshlyPrepared = false;
    std::vector<char> savedState;

    // About three seconds of audio, in which the default 1/2 refresh cycle starts several times.
    const auto totalSamples = static_cast<long> (3.0 * setup.sampleRate);
    std::uniform_real_distribution<double> chance (0.0, 1.0);
    long done = 0;
    for (long block = 0; done < totalSamples; ++block)
    {
        const auto where = "block " + std::to_string (block) + " (" + signalName (signal) + ", "
                           + std::to_string (tempo) + " BPM, " + (playing ? "playing" : "stopped") + ")";

        if (chance (rng) < 0.3)
        {
            const auto moves = std::uniform_int_distribution<int> (1, 4) (rng);
            for (int m = 0; m < moves; ++m)
            {
                const auto& p = params[std::uniform_int_distribution<size_t> (0, params.size() - 1) (rng)];
                const auto offset = std::uniform_int_distribution<int> (0, setup.blockSize - 1) (rng);
                audio.changes().add (p.id, offset, randomNormalised (p, rng));
            }
        }
        if (chance (rng) < 0.05)
            tempo = std::uniform_real_distribution<double> (60.0, 240.0) (rng);
        if (chance (rng) < 0.03)
            playing = ! playing;
        if (chance (rng) < 0.08)
            signal = static_cast<Signal> (
                std::uniform_int_distribution<int> (0, static_cast<int> (Signal::count) - 1) (rng));
        audio.setTransport (tempo, playing);

        // Hosts also send shorter blocks, and empty ones to flush parameters.
        const auto numSamples =
            chance (rng) < 0.1 ? std::uniform_int_distribution<int> (0, setup.blockSize) (rng) : setup.blockSize;
        fillInput (audio, numSamples, signal, rng);

        realtime::beginCounting();
        const auto result = audio.process (plugin.audio(), numSamples);
        const auto counts = realtime::endCounting();
        ASSERT_EQ (result, Steinberg::kResultOk) << where;

        if (! freshlyPrepared)
        {
            ++countedBlocks;
            if (counts.allocations > 0 && allocations == 0)
                firstAllocation = where;
            allocations += counts.allocations;
        }
        freshlyPrepared = false;
        output.check (audio, numSamples, where);
        done += std::max (numSamples, 1);

        // State saved now and restored a little later, between blocks, while processing runs.
        if (chance (rng) < 0.02)
            savedState = plugin.saveState();
        else if (! savedState.empty() && chance (rng) < 0.05)
        {
            ASSERT_TRUE (plugin.restoreState (savedState)) << where;
            const auto restored = plugin.saveState();
            if (restored != savedState)
                output.note (where + ": the restored state differs from the saved one");
            savedState.clear();
        }

        // The host re-prepares at another rate, as when the project's rate changes.
        if (chance (rng) < 0.004)
        {
            rate = rates[std::uniform_int_distribution<int> (0, 2) (rng)];
            ASSERT_TRUE (plugin.start (rate, setup.channels, setup.blockSize)) << where;
            audio.setSampleRate (rate);
            freshlyPrepared = true;
        }
    }

    EXPECT_EQ (output.count(), 0u) << output.firstProblem();
    EXPECT_GT (countedBlocks, 0u);
    EXPECT_EQ (allocations, 0u) << "heap allocations inside process(), first in " << firstAllocation;
}

std::vector<Setup> allSetups()
{
    std::vector<Setup> setups;
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto channels : { 1, 2 })
            for (const auto block : { 1, 250, 512 })
                setups.push_back ({ rate, channels, block });
    return setups;
}

INSTANTIATE_TEST_SUITE_P (RatesLayoutsAndBlockSizes, HostRobustness, ::testing::ValuesIn (allSetups()),
                          [] (const ::testing::TestParamInfo<Setup>& test) {
                              return std::to_string (static_cast<int> (test.param.sampleRate))
                                     + (test.param.channels == 1 ? "Mono" : "Stereo") + "Block"
                                     + std::to_string (test.param.blockSize);
                          });

// A host reporting nonsense tempos must get bounded output, never a crash.
TEST (HostRobustnessTempo, NonsenseTemposGiveBoundedOutput)
{
    Instance plugin;
    ASSERT_TRUE (plugin.valid()) << Module::get().error();
    constexpr int blockSize = 512;
    ASSERT_TRUE (plugin.start (48000.0, 2, blockSize));
    AudioDriver audio (2, blockSize, 48000.0);
    std::mt19937 rng (7);
    const auto params = automatableParameters (plugin);
    OutputChecker output;

    for (const auto tempo :
         { 0.0, -120.0, double (NAN), double (INFINITY), -double (INFINITY), 1.0e-6, 1.0e9, 1.0, 999.0, 120.0 })
    {
        audio.setTransport (tempo, true);
        for (int block = 0; block < 200; ++block)
        {
            if (block % 10 == 0)
                for (const auto& p : params)
                    audio.changes().add (p.id, 0, randomNormalised (p, rng));
            fillInput (audio, blockSize, Signal::noise, rng);
            ASSERT_EQ (audio.process (plugin.audio(), blockSize), Steinberg::kResultOk);
            output.check (audio, blockSize, std::to_string (tempo) + " BPM, block " + std::to_string (block));
        }
    }

    EXPECT_EQ (output.count(), 0u) << output.firstProblem();
}

// The allocation count must see the module's own allocations, or a zero above would prove nothing.
TEST (HostRobustnessCounter, SeesAllocationsMadeInsideTheModule)
{
    Instance plugin;
    ASSERT_TRUE (plugin.valid()) << Module::get().error();
    ASSERT_FALSE (plugin.parameters().empty());

    Steinberg::Vst::String128 text {};
    realtime::beginCounting();
    plugin.edit().getParamStringByValue (plugin.parameters().front().id, 1.0, text);
    const auto counts = realtime::endCounting();

    EXPECT_EQ (toUtf8 (text), "On") << "the boolean's value text";
    EXPECT_GT (counts.allocations, 0u) << "building the text allocates inside the module";
}
} // namespace
