#include "engine/TurntableEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using zozaruvi::Crossfade;
using zozaruvi::TurntableEngine;

// 10^0.15 as single-precision pow gives it: the +3 dB into the saturation.
constexpr float saturation = 1.4125376f;

float saturated (float x) { return std::tanh (saturation * x); }

// Step `step` (0-based) of an engine fade of `steps` steps, in the engine's arithmetic.
float fadeStep (float from, float to, int step, int steps)
{
    const auto r = static_cast<float> (step) / static_cast<float> (steps);
    return (1.0f - r) * from + r * to;
}

// A prepared engine with the plug-in's default parameter values.
struct Rig
{
    explicit Rig (double sampleRate = 44100.0, int channels = 2)
    {
        engine.prepare (sampleRate, channels);
        engine.shape = 50.0f;
    }

    // Plays past the switch-on fade at `bpm`, then stops: the next playing sample starts a
    // cycle at that tempo with the on/off stage passing its input unchanged.
    void settle (float bpm)
    {
        play (std::vector<float> (2000, 0.0f), bpm);
        juce::AudioBuffer<float> stopped (engine.numChannels, 1);
        engine.process (stopped, bpm, false);
    }

    // Plays `input` on every channel in blocks of `blockSize`; returns channel 0.
    std::vector<float> play (const std::vector<float>& input, float bpm, int blockSize = 512)
    {
        std::vector<float> output;
        for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
        {
            const auto count = std::min (input.size() - start, static_cast<size_t> (blockSize));
            juce::AudioBuffer<float> block (engine.numChannels, static_cast<int> (count));
            for (auto channel = 0; channel < engine.numChannels; ++channel)
                std::copy_n (input.begin() + static_cast<std::ptrdiff_t> (start), count,
                             block.getWritePointer (channel));

            engine.process (block, bpm, true);
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + count);
        }
        return output;
    }

    std::vector<float> playConstant (float x, size_t length, float bpm)
    {
        return play (std::vector<float> (length, x), bpm);
    }

    TurntableEngine engine;
};

constexpr float dc = 0.5f;
const float dcWet = saturated (dc);

// With a constant input and slice +100, a gesture's first sample is exactly the saturated input
// (the fade to dry starts on the wet value) and so is its last (the spin-up is fully faded in),
// while the samples before and after pass the input unchanged.
std::vector<int> gestureStarts (const std::vector<float>& out)
{
    std::vector<int> starts;
    for (size_t i = 0; i < out.size(); ++i)
        if (juce::exactlyEqual (out[i], dcWet) && (i == 0 || juce::exactlyEqual (out[i - 1], dc)))
            starts.push_back (static_cast<int> (i));
    return starts;
}

std::vector<int> gestureEnds (const std::vector<float>& out)
{
    std::vector<int> ends;
    for (size_t i = 0; i + 1 < out.size(); ++i)
        if (juce::exactlyEqual (out[i], dcWet) && juce::exactlyEqual (out[i + 1], dc))
            ends.push_back (static_cast<int> (i));
    return ends;
}

using Positions = std::vector<int>;
} // namespace

TEST (EngineCrossfade, StepsOncePerCallOverTenMilliseconds)
{
    // n = (int)(0.01 * rate): 441, 480 and 960 steps; the first call gives `from`, call n + 1 `to`.
    for (const auto& [rate, steps] : { std::pair { 44100.0f, 441 }, { 48000.0f, 480 }, { 96000.0f, 960 } })
    {
        Crossfade fade;
        fade.sampleRate = rate;
        fade.arm();
        EXPECT_EQ (fade.next (1.0f, 3.0f), 1.0f);
        for (auto step = 1; step < steps; ++step)
            ASSERT_EQ (fade.next (1.0f, 3.0f), fadeStep (1.0f, 3.0f, step, steps)) << rate << " step " << step;
        EXPECT_FALSE (fade.finished);
        EXPECT_EQ (fade.next (1.0f, 3.0f), 3.0f);
        EXPECT_TRUE (fade.finished);
        EXPECT_EQ (fade.next (1.0f, 7.0f), 7.0f);
    }
}

TEST (EngineLifecycle, ConstructedEngineHoldsInitialValuesAndNoBuffer)
{
    const TurntableEngine engine;
    EXPECT_EQ (engine.sampleRate, 44100.0f);
    EXPECT_EQ (engine.numChannels, 0);
    EXPECT_EQ (engine.bpm, 120.0f);
    EXPECT_TRUE (engine.on.load());
    EXPECT_EQ (engine.speedIndex.load(), 7);
    EXPECT_EQ (engine.refreshIndex.load(), 16);
    EXPECT_EQ (engine.depth.load(), 100.0f);
    EXPECT_EQ (engine.shape.load(), 0.5f);
    EXPECT_EQ (engine.offset.load(), 0.0f);
    EXPECT_EQ (engine.slice.load(), 0.0f);
    EXPECT_EQ (engine.mix.load(), 100.0f);
    EXPECT_EQ (engine.captureBuffer.getNumChannels(), 0);
    EXPECT_EQ (engine.captureBuffer.getNumSamples(), 0);
    EXPECT_EQ (engine.divisionBeats[0], 1.0f / 24.0f);
    EXPECT_EQ (engine.divisionBeats[11], 0.75f);
    EXPECT_EQ (engine.divisionBeats[19], 8.0f);
}

TEST (EngineLifecycle, StoppedBlockComesBackUnchanged)
{
    Rig rig;
    rig.engine.slice = -60.0f;
    rig.engine.depth = 10.0f;
    rig.engine.on = false;

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> block (2, 4096);
    for (auto channel = 0; channel < 2; ++channel)
        for (auto i = 0; i < block.getNumSamples(); ++i)
            block.setSample (channel, i, noise (random));
    const juce::AudioBuffer<float> original (block);

    rig.engine.process (block, 120.0f, false);

    for (auto channel = 0; channel < 2; ++channel)
        for (auto i = 0; i < block.getNumSamples(); ++i)
            ASSERT_EQ (block.getSample (channel, i), original.getSample (channel, i)) << channel << ", " << i;
}

TEST (EngineLifecycle, BlockSizesAndEmptyBlocksDoNotChangeTheOutput)
{
    // The engine counts samples, not blocks: one long block, odd-sized blocks and blocks of 0
    // samples in between give the same output to the bit.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
    std::vector<float> input (100000);
    for (auto& x : input)
        x = noise (random);

    Rig whole;
    whole.engine.offset = 20.0f;
    whole.engine.slice = 30.0f;
    const auto expected = whole.play (input, 120.0f, static_cast<int> (input.size()));

    Rig pieces;
    pieces.engine.offset = 20.0f;
    pieces.engine.slice = 30.0f;
    std::vector<float> output;
    std::uniform_int_distribution<int> sizes (0, 700);
    for (size_t start = 0, piece = 0; start < input.size(); ++piece)
    {
        // Every third piece is empty; the others have random sizes (which can be 0 as well).
        const auto count =
            piece % 3 == 2 ? size_t { 0 } : std::min (static_cast<size_t> (sizes (random)), input.size() - start);
        juce::AudioBuffer<float> block (2, static_cast<int> (count));
        for (auto channel = 0; channel < 2; ++channel)
            std::copy_n (input.begin() + static_cast<std::ptrdiff_t> (start), count, block.getWritePointer (channel));
        pieces.engine.process (block, 120.0f, true);
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + count);
        start += count;
    }

    ASSERT_EQ (output.size(), expected.size());
    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_EQ (output[i], expected[i]) << i;
}

TEST (EngineTiming, GestureLengthsAndCycleLengthsFollowTempoRateAndDivisions)
{
    // L and g are (int)(60 / bpm * beats * rate) in single precision: the gesture's last sample
    // is L - 2 (capture index L - 1 is never written) and the next cycle starts at g.
    struct Case
    {
        double rate;
        float bpm;
        int speed, refresh;
        int gestureLength, cycleLength;
    };
    const Case cases[] {
        { 44100.0, 120.0f, 7, 16, 5512, 44100 },  // defaults: 5512.5 truncated, 2 beats
        { 48000.0, 120.0f, 7, 16, 6000, 48000 },  // the same divisions at 48 kHz
        { 44100.0, 90.0f, 0, 2, 1225, 2756 },     // "1/64 T" and "1/64 D": 1/24 and 3/32 beat
        { 44100.0, 140.0f, 4, 12, 2362, 12600 },  // "1/32" and "1/4 T": 2362.5 truncated, 2/3 beat
        { 96000.0, 97.0f, 11, 15, 44536, 79175 }, // "1/8 D" and "1/2 T" at an odd tempo
    };

    for (const auto& c : cases)
    {
        Rig rig (c.rate);
        rig.engine.speedIndex = c.speed;
        rig.engine.refreshIndex = c.refresh;
        rig.engine.slice = 100.0f;
        rig.settle (c.bpm);

        const auto out = rig.playConstant (dc, static_cast<size_t> (c.cycleLength) * 2 + 10, c.bpm);
        EXPECT_EQ (gestureStarts (out), (Positions { 0, c.cycleLength, 2 * c.cycleLength }))
            << c.rate << " Hz, " << c.bpm;
        EXPECT_EQ (gestureEnds (out), (Positions { c.gestureLength - 2, c.cycleLength + c.gestureLength - 2 }))
            << c.rate << " Hz, " << c.bpm;
    }
}

TEST (EngineTiming, OffsetDelaysTheGestureWithinEachCycle)
{
    // The wait is ceil(44099 * offset / 100) samples of the 44100-sample cycle at 120 BPM.
    struct Case
    {
        float offset;
        Positions starts, ends;
    };
    const Case cases[] {
        { 0.0f, { 0, 44100, 88200 }, { 5510, 49610 } }, // gesture on samples 0 to 5510
        { 25.0f, { 11025, 55125 }, { 16535, 60635 } },  // ceil(11024.75)
        { 50.0f, { 22050, 66150 }, { 27560, 71660 } },  // ceil(22049.5)
        { 100.0f, { 44099, 88199 }, { 44099, 88199 } }, // only the last sample of each cycle
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.engine.offset = c.offset;
        rig.engine.slice = 100.0f;
        rig.settle (120.0f);

        const auto out = rig.playConstant (dc, 88201, 120.0f);
        EXPECT_EQ (gestureStarts (out), c.starts) << "offset " << c.offset;
        EXPECT_EQ (gestureEnds (out), c.ends) << "offset " << c.offset;
    }
}

TEST (EngineTiming, InputPassesUnchangedOutsideTheGesture)
{
    Rig rig;
    rig.settle (120.0f);

    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> input (44101);
    for (auto& x : input)
        x = noise (random);

    const auto out = rig.play (input, 120.0f);
    // At slice 0 each gesture begins on the dry input, which then fades into the wet replay.
    EXPECT_EQ (out[0], input[0]);
    EXPECT_NE (out[1], input[1]);
    EXPECT_NE (out[5510], input[5510]);
    for (size_t i = 5511; i < 44100; ++i)
        ASSERT_EQ (out[i], input[i]) << i;
    EXPECT_EQ (out[44100], input[44100]);
}

TEST (EngineTiming, CycleShorterThanGestureCutsEveryGestureAtTheCycleEnd)
{
    // speed "1/4" (L = 22050) within refresh "1/16" (g = 5512): all 5512 samples of a cycle are
    // active, still in the first half, and each cycle starts a fresh gesture.
    Rig rig;
    rig.engine.speedIndex = 13;
    rig.engine.refreshIndex = 7;
    rig.engine.slice = -100.0f;
    rig.settle (120.0f);

    const auto out = rig.playConstant (dc, 5512 * 2, 120.0f);
    for (auto cycleStart : { 0, 5512 })
    {
        EXPECT_EQ (out[(size_t) cycleStart], dc) << "dry at the first gesture sample";
        EXPECT_EQ (out[(size_t) cycleStart + 1], fadeStep (dc, dcWet, 1, 441));
        for (auto i = cycleStart + 441; i < cycleStart + 5512; ++i)
            ASSERT_EQ (out[(size_t) i], dcWet) << i;
    }
}

TEST (EngineTiming, SpeedAndRefreshChangesWaitForTheNextCycle)
{
    Rig rig;
    rig.engine.slice = 100.0f;
    rig.settle (120.0f);

    auto out = rig.playConstant (dc, 3000, 120.0f);
    rig.engine.speedIndex = 13;   // "1/4": 22050 samples
    rig.engine.refreshIndex = 18; // "1 BAR": 88200 samples
    const auto rest = rig.playConstant (dc, 44100 + 88200 + 10 - 3000, 120.0f);
    out.insert (out.end(), rest.begin(), rest.end());

    EXPECT_EQ (gestureStarts (out), (Positions { 0, 44100, 132300 }));
    EXPECT_EQ (gestureEnds (out), (Positions { 5510, 44100 + 22048 }));
}

TEST (EngineTiming, TempoIsLatchedInHundredthsAtTheNextCycleStart)
{
    // 120.004 BPM truncates to the same 12000 hundredths and is ignored; 120.01 makes
    // g = (int)(60 / 120.01 * 2 * 44100) = 44096 from the second cycle on.
    struct Case
    {
        float bpm;
        Positions starts;
    };
    for (const auto& c : { Case { 120.004f, { 0, 44100, 88200 } }, Case { 120.01f, { 0, 44100, 88196 } } })
    {
        Rig rig;
        rig.engine.slice = 100.0f;
        rig.settle (120.0f);

        auto out = rig.playConstant (dc, 1000, 120.0f);
        const auto rest = rig.playConstant (dc, 88210 - 1000, c.bpm);
        out.insert (out.end(), rest.begin(), rest.end());
        EXPECT_EQ (gestureStarts (out), c.starts) << c.bpm;
    }
}

TEST (EngineTiming, ACycleIsTimedAtTheTempoOfItsFirstSample)
{
    // 120 BPM, then 100 BPM from the block that holds sample `changeAt`; the second cycle starts
    // at 44100. A cycle whose first sample already has the new tempo lasts 52920 samples; a
    // change one sample into a cycle waits for the next one.
    struct Case
    {
        const char* name;
        int changeAt;
        Positions starts;
    };
    const Case cases[] {
        { "block starting before the cycle start", 44100 - 100, { 0, 44100, 97020 } },
        { "block starting at the cycle start", 44100, { 0, 44100, 97020 } },
        { "block starting one sample into the cycle", 44101, { 0, 44100, 88200, 141120 } },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.engine.slice = 100.0f;
        rig.settle (120.0f);

        auto out = rig.playConstant (dc, static_cast<size_t> (c.changeAt), 120.0f);
        const auto rest = rig.playConstant (dc, 141130 - static_cast<size_t> (c.changeAt), 100.0f);
        out.insert (out.end(), rest.begin(), rest.end());
        EXPECT_EQ (gestureStarts (out), c.starts) << c.name;
    }
}

TEST (EngineTiming, FirstCycleAfterLoadingRunsAtTheHostTempo)
{
    // Fresh engine, host at 100 BPM, offset 50: the tempo is latched before the first cycle is
    // timed, so every cycle has g = 52920, L = 6615 and a wait of ceil(52919 / 2) = 26460.
    Rig rig;
    rig.engine.offset = 50.0f;
    rig.engine.slice = 100.0f;

    const auto out = rig.playConstant (dc, 52920 * 2 + 10, 100.0f);
    EXPECT_EQ (gestureStarts (out), (Positions { 26460, 52920 + 26460 }));
    EXPECT_EQ (gestureEnds (out), (Positions { 26460 + 6613, 52920 + 26460 + 6613 }));
}

TEST (EngineTiming, TempoChangedWhileStoppedTimesTheFirstCycleAfterTheStart)
{
    // Stopped blocks do not latch, the first playing sample does, before its cycle starts: at
    // 100 BPM every cycle after the start has g = 52920.
    Rig rig;
    rig.engine.slice = 100.0f;
    rig.settle (120.0f);
    juce::AudioBuffer<float> stopped (2, 64);
    rig.engine.process (stopped, 100.0f, false);

    const auto out = rig.playConstant (dc, 52920 * 2 + 10, 100.0f);
    EXPECT_EQ (gestureStarts (out), (Positions { 0, 52920, 105840 }));
}

TEST (EngineTiming, UnusableTempoPassesTheInputThrough)
{
    // The running cycle keeps its lengths; from the next cycle start on there is no gesture until
    // a usable tempo arrives, and a cycle with a gesture then starts at the sample that brings it.
    const float tempos[] { std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           0.0f,
                           -120.0f,
                           1.0e-6f };
    for (const auto tempo : tempos)
    {
        Rig rig;
        rig.engine.slice = 100.0f;
        rig.settle (120.0f);

        // The transport starts at 120 BPM; the unusable tempo arrives at the second sample.
        auto out = rig.playConstant (dc, 1, 120.0f);
        const auto rest = rig.playConstant (dc, 99999, tempo);
        out.insert (out.end(), rest.begin(), rest.end());
        EXPECT_EQ (gestureStarts (out), (Positions { 0 })) << tempo;
        for (size_t i = 5511; i < out.size(); ++i)
            ASSERT_EQ (out[i], dc) << tempo << " at " << i;

        EXPECT_EQ (gestureStarts (rig.playConstant (dc, 100, 120.0f)), (Positions { 0 })) << tempo;
    }
}

TEST (EngineTiming, UnusableSampleRatePassesTheInputThrough)
{
    // No valid length and fades of 0 steps: every sample comes back as it went in.
    for (const auto rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), 1.0e12 })
    {
        Rig rig (rate);
        std::vector<float> input (3000);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = std::sin (0.01f * static_cast<float> (i));
        EXPECT_EQ (rig.play (input, 120.0f), input) << rate;
    }
}

TEST (EngineTiming, EveryCycleRecordsFromTheStartOfItsCaptureBuffer)
{
    Rig rig;
    rig.settle (120.0f);
    rig.playConstant (dc, 44100, 120.0f);
    rig.engine.speedIndex = 13;
    const std::vector<float> recorded { 0.1f, 0.2f, 0.3f };
    rig.play (recorded, 120.0f);

    // Second cycle: resized to 22050 within the reserved capacity, three samples recorded from
    // index 0 on. What the first cycle left further on is never read (see below).
    const auto& capture = rig.engine.captureBuffer;
    ASSERT_EQ (capture.getNumSamples(), 22050);
    EXPECT_EQ (rig.engine.writePosition, 3);
    for (auto channel = 0; channel < 2; ++channel)
        for (auto i = 0; i < 3; ++i)
            EXPECT_EQ (capture.getSample (channel, i), recorded[(size_t) i]) << channel << ", " << i;
}

TEST (EngineCapture, NoSampleIsReadBeforeItIsWrittenInItsCycle)
{
    // Two engines with the same settings, input and parameter changes; at every cycle start one
    // capture buffer is filled with NaN and the other with zeros. A read of any sample not yet
    // written in the same cycle would put a NaN into the first engine's output, so the two must
    // agree to the bit: what a cycle start leaves in the buffer is never heard.
    std::mt19937 random (23);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto percent = [&] {
        return unit (random) < 0.2f ? (unit (random) < 0.5f ? 0.0f : 100.0f) : 100.0f * unit (random);
    };
    const auto division = [&] { return static_cast<int32_t> (random() % 20); };
    const double rates[] { 44100.0, 48000.0, 96000.0, 8000.0 };

    for (auto run = 0; run < 40; ++run)
    {
        const auto rate = rates[run % 4];
        const auto channels = run % 3 == 0 ? 1 : 2;
        auto bpm = 60.0f + 180.0f * unit (random);
        TurntableEngine poisoned, zeroed;
        const auto set = [&] (auto member, auto value) {
            (poisoned.*member) = value;
            (zeroed.*member) = value;
        };
        for (auto* engine : { &poisoned, &zeroed })
            engine->prepare (rate, channels);

        const auto randomise = [&] {
            set (&TurntableEngine::speedIndex, division());
            set (&TurntableEngine::refreshIndex, division());
            set (&TurntableEngine::depth, percent());
            set (&TurntableEngine::shape, percent());
            set (&TurntableEngine::offset, unit (random) < 0.5f ? 0.0f : percent());
            set (&TurntableEngine::slice, (unit (random) < 0.5f ? -1.0f : 1.0f) * percent());
            set (&TurntableEngine::on, unit (random) < 0.9f);
            if (unit (random) < 0.2f)
                bpm = 60.0f + 180.0f * unit (random);
        };
        randomise();

        std::vector<float> noise (static_cast<size_t> (channels) * 4096);
        std::array<float*, 2> poisonedIo {}, zeroedIo {};
        std::vector<float> poisonedSamples (noise.size()), zeroedSamples (noise.size());
        for (auto processed = 0; processed < 200000;)
        {
            // At most up to the next cycle start, which the test makes itself to fill the buffer.
            if (poisoned.cycleCounter >= poisoned.cycleLength)
            {
                for (auto* engine : { &poisoned, &zeroed })
                {
                    engine->restartCycle();
                    const auto fill = engine == &poisoned ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
                    for (auto channel = 0; channel < engine->captureBuffer.getNumChannels(); ++channel)
                        juce::FloatVectorOperations::fill (engine->captureBuffer.getWritePointer (channel), fill,
                                                           engine->captureBuffer.getNumSamples());
                }
            }
            auto count = juce::jmax (1, static_cast<int> (unit (random) * 4096.0f));
            if (poisoned.cycleLength > 0)
                count = juce::jmin (count, poisoned.cycleLength - poisoned.cycleCounter);

            for (auto& x : noise)
                x = 2.0f * unit (random) - 1.0f;
            std::copy (noise.begin(), noise.end(), poisonedSamples.begin());
            std::copy (noise.begin(), noise.end(), zeroedSamples.begin());
            for (auto channel = 0; channel < channels; ++channel)
            {
                poisonedIo[(size_t) channel] = poisonedSamples.data() + channel * 4096;
                zeroedIo[(size_t) channel] = zeroedSamples.data() + channel * 4096;
            }
            juce::AudioBuffer<float> poisonedBlock (poisonedIo.data(), channels, count);
            juce::AudioBuffer<float> zeroedBlock (zeroedIo.data(), channels, count);
            poisoned.process (poisonedBlock, bpm, true);
            zeroed.process (zeroedBlock, bpm, true);

            for (auto channel = 0; channel < channels; ++channel)
                for (auto i = 0; i < count; ++i)
                    ASSERT_EQ (poisonedBlock.getSample (channel, i), zeroedBlock.getSample (channel, i))
                        << "run " << run << ", sample " << processed + i << ", channel " << channel;

            processed += count;
            // Parameters move inside gestures too: offset back into a wait, depth and shape jumps.
            if (unit (random) < 0.3f)
                randomise();
        }
    }
}

TEST (EngineMotion, JumpCrossfadeRunsFromSample2535To2976)
{
    // The first 32 captured samples are 0 and the rest 0.5: the braking replay reads 0.5 around
    // the middle and the spin-up replay reads 0 until t = 2976 (its position is below 9 there).
    // So the crossfade shows as the value falling from 0.5 to 0 in 441 steps from t = 2535.
    Rig rig;
    rig.settle (120.0f);
    std::vector<float> input (5512, dc);
    std::fill_n (input.begin(), 32, 0.0f);
    const auto out = rig.play (input, 120.0f);

    for (auto t = 2400; t < 3100; ++t)
    {
        const auto value = t < 2535 ? dc : (t < 2976 ? fadeStep (dc, 0.0f, t - 2535, 441) : 0.0f);
        ASSERT_EQ (out[(size_t) t], saturated (value)) << t;
    }
}

TEST (EngineMotion, ReplaySpeedFollowsDepthAndShape)
{
    // Replay speed = read-position advance per sample. A ramp of 2^-16 per sample makes the
    // replayed value reveal the read position: p = atanh(out) / 1.4125376 * 65536.
    // 2 kHz (10 ms = 20 samples) and "2 BARS" at 30 BPM (L = 32000) keep the jump window
    // (t = 15990 to 16010) narrow against the gesture; speeds are read just outside it.
    struct Case
    {
        float depth, shape;
        double start, beforeMiddle, afterMiddle, end;
    };
    const Case cases[] {
        { 0.0f, 0.0f, 0.9, 0.4, 0.25, 0.75 },   // straight-line blend: 1 - 0.2 * (0.5 | 3), 0.5 / 2, 1.5 / 2
        { 100.0f, 0.0f, 1.0, 0.0, 0.0, 1.0 },   // brakes to a standstill, restarts from one
        { 100.0f, 100.0f, 1.0, 0.3, 0.0, 2.5 }, // k = 0.7: 1 - 0.35 * 2; spin-up slope 5 / 2
    };

    constexpr auto length = 32000;
    std::vector<float> ramp (length);
    for (auto i = 0; i < length; ++i)
        ramp[(size_t) i] = static_cast<float> (i) / 65536.0f;

    for (const auto& c : cases)
    {
        Rig rig (2000.0);
        rig.engine.speedIndex = 19;
        rig.engine.refreshIndex = 19;
        rig.engine.depth = c.depth;
        rig.engine.shape = c.shape;
        rig.settle (30.0f);
        const auto out = rig.play (ramp, 30.0f);

        const auto position = [&] (int t) {
            return std::atanh ((double) out[(size_t) t]) / (double) saturation * 65536.0;
        };
        const auto speed = [&] (int from, int to) { return (position (to) - position (from)) / (to - from); };

        EXPECT_NEAR (speed (25, 45), c.start, 0.01) << c.depth << "/" << c.shape;
        EXPECT_NEAR (speed (15978, 15988), c.beforeMiddle, 0.01) << c.depth << "/" << c.shape;
        EXPECT_NEAR (speed (16020, 16030), c.afterMiddle, 0.01) << c.depth << "/" << c.shape;
        EXPECT_NEAR (speed (31987, 31997), c.end, 0.01) << c.depth << "/" << c.shape;
        EXPECT_NEAR (position (16011), c.afterMiddle * 11.0, 0.5) << "spin-up restarts from the first captured sample";
    }
}

TEST (EngineMotion, WetValueIsExactInSinglePrecision)
{
    // The motion written out from its definition, for a noise input, depth 37 and shape 71
    // (k = 0.613): the engine's output must match to the bit in every phase of the gesture.
    constexpr float depth = 37.0f, shape = 71.0f, w = 5512.0f, middle = 2756.0f;
    const auto curve = [] (float x, bool inverted) {
        if (x >= 0.5f)
            x -= 0.5f;
        const auto a = inverted ? 1.0f - shape / 100.0f : shape / 100.0f;
        const auto b = (depth / 100.0f) * 0.5f + 0.5f;
        return b * (x * x * 4.0f * 0.5f * (1.0f - a) + x * x * x * x * x * 32.0f * 0.5f * a) + (1.0f - b) * x;
    };
    const auto k = (shape / 100.0f) * 0.3f + 0.4f;

    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.9f, 0.9f);
    std::vector<float> input (5512);
    for (auto& x : input)
        x = noise (random);
    const auto read = [&] (float p) {
        const auto i0 = static_cast<size_t> (std::floor (p));
        const auto i1 = static_cast<size_t> (std::ceil (p));
        return input[i0] + (input[i1] - input[i0]) * (p - static_cast<float> (i0));
    };
    const auto braking = [&] (int t) {
        return read (static_cast<float> (t) - curve (static_cast<float> (t) / w, true) * middle * k);
    };
    const auto held = read (w * 0.4999f - curve (0.4999f, true) * middle * 0.7f);
    const auto spinUp = [&] (int t) { return read (curve (static_cast<float> (t) / w, false) * middle); };

    Rig rig;
    rig.engine.depth = depth;
    rig.engine.shape = shape;
    rig.settle (120.0f);
    const auto out = rig.play (input, 120.0f);

    for (const auto t : { 500, 1500, 2534 })
        EXPECT_EQ (out[(size_t) t], saturated (braking (t))) << t;
    EXPECT_EQ (out[2600], saturated (fadeStep (braking (2600), input[0], 2600 - 2535, 441))) << "jump, first half";
    EXPECT_EQ (out[2800], saturated (fadeStep (held, spinUp (2800), 2800 - 2535, 441))) << "jump, second half";
    for (const auto t : { 2976, 4000, 5510 })
        EXPECT_EQ (out[(size_t) t], saturated (spinUp (t))) << t;
}

TEST (EngineMotion, ParameterChangesInsideAGestureTakeEffectAtTheNextSample)
{
    // Noise through the default gesture (samples 0 to 5510), one parameter changed after sample
    // 1500. Sample 1501 shows it: depth and shape give what an engine set so from the start gives
    // (the replay reads only this cycle's recording), offset 50 turns it into a waiting sample.
    std::mt19937 random (29);
    std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
    std::vector<float> input (5512);
    for (auto& x : input)
        x = noise (random);
    const std::vector<float> before (input.begin(), input.begin() + 1501);
    const std::vector<float> after (input.begin() + 1501, input.end());

    using Member = std::atomic<float> TurntableEngine::*;
    const auto play = [&] (Member member, float initial, float changed) {
        Rig rig;
        rig.engine.*member = initial;
        rig.settle (120.0f);
        auto out = rig.play (before, 120.0f);
        rig.engine.*member = changed;
        const auto rest = rig.play (after, 120.0f);
        out.insert (out.end(), rest.begin(), rest.end());
        return out;
    };

    struct Case
    {
        const char* name;
        Member member;
        float initial, changed;
    };
    const Case cases[] {
        { "depth", &TurntableEngine::depth, 100.0f, 0.0f },
        { "shape", &TurntableEngine::shape, 0.0f, 100.0f },
    };
    for (const auto& c : cases)
    {
        const auto unchanged = play (c.member, c.initial, c.initial);
        const auto changedFromTheStart = play (c.member, c.changed, c.changed);
        const auto out = play (c.member, c.initial, c.changed);
        EXPECT_EQ (out[1500], unchanged[1500]) << c.name;
        EXPECT_EQ (out[1501], changedFromTheStart[1501]) << c.name;
        EXPECT_NE (out[1501], unchanged[1501]) << c.name;
    }

    const auto waiting = play (&TurntableEngine::offset, 0.0f, 50.0f);
    EXPECT_NE (waiting[1500], input[1500]);
    EXPECT_EQ (waiting[1501], input[1501]);
}

TEST (EngineMotion, FirstGestureSampleIsTheSaturatedInput)
{
    // At t = 0 both replays read the sample just recorded; slice +100 starts on the wet value.
    for (const auto x : { 0.25f, -0.7f, 1.0f })
    {
        Rig rig;
        rig.engine.slice = 100.0f;
        rig.settle (120.0f);
        EXPECT_EQ (rig.playConstant (x, 1, 120.0f)[0], saturated (x)) << x;
    }
    EXPECT_EQ (std::pow (10.0f, 0.15f), saturation);
}

TEST (EngineMotion, MotionCurveBlendsLineQuadraticAndQuintic)
{
    // b = depth / 200 + 0.5 blends the line x into a, shape / 100 (1 - that when inverted),
    // blending 2x^2 into 16x^5; x from 0.5 on is taken within its half. All exact in float.
    struct Case
    {
        float depth, shape, x;
        bool inverted;
        float expected;
    };
    const Case cases[] {
        { 100.0f, 0.0f, 0.25f, false, 0.125f },                                             // 2 * 0.25^2
        { 100.0f, 0.0f, 0.25f, true, 0.015625f },                                           // 16 * 0.25^5
        { 100.0f, 100.0f, 0.25f, false, 0.015625f }, { 0.0f, 0.0f, 0.25f, false, 0.1875f }, // 0.5 * 0.125 + 0.5 * 0.25
        { 100.0f, 0.0f, 0.75f, false, 0.125f },                                             // second half: same as 0.25
        { 37.0f, 71.0f, 0.5f, true, 0.0f }, // the middle starts a half again
    };
    for (const auto& c : cases)
    {
        TurntableEngine engine;
        engine.depth = c.depth;
        engine.shape = c.shape;
        EXPECT_EQ (engine.motionCurve (c.x, c.inverted), c.expected) << c.depth << "/" << c.shape << " at " << c.x;
    }
}

TEST (EngineMotion, InterpolatedReadWrapsAtTheCaptureLength)
{
    Rig rig;
    auto& capture = rig.engine.captureBuffer;
    ASSERT_EQ (capture.getNumSamples(), 5512);
    capture.setSample (1, 0, 8.0f);
    capture.setSample (1, 1, 4.0f);
    capture.setSample (1, 5511, 2.0f);

    struct Case
    {
        float position, expected;
    };
    const Case cases[] {
        { 0.0f, 8.0f },     // integer position: the sample itself
        { 0.25f, 7.0f },    // 8 + (4 - 8) * 0.25
        { 5511.5f, 5.0f },  // the last sample's neighbour is the first: 2 + (8 - 2) * 0.5
        { 5512.25f, 7.0f }, // L or more wraps by L first
    };
    for (const auto& c : cases)
        EXPECT_EQ (rig.engine.readInterpolated (c.position, 5512, 1), c.expected) << c.position;
    EXPECT_EQ (rig.engine.readInterpolated (0.5f, 5512, 0), 0.0f) << "channels are separate";
}

TEST (EngineMotion, StereoChannelsFollowTheSamePositionsAndFades)
{
    // Right = -left in, so right = -left out to the bit while both replay, crossfade, slice and
    // switch in step (tanh and linear interpolation are odd functions of the samples).
    Rig rig;
    rig.engine.depth = 60.0f;
    rig.engine.shape = 30.0f;
    rig.engine.slice = -35.0f;
    rig.engine.offset = 10.0f;
    rig.settle (120.0f);

    juce::AudioBuffer<float> block (2, 50000);
    for (auto i = 0; i < block.getNumSamples(); ++i)
    {
        const auto x = 0.8f * std::sin (0.013f * static_cast<float> (i)) * std::sin (0.0007f * static_cast<float> (i));
        block.setSample (0, i, x);
        block.setSample (1, i, -x);
    }
    const juce::AudioBuffer<float> input (block);

    juce::AudioBuffer<float> first (block.getArrayOfWritePointers(), 2, 0, 30000);
    rig.engine.process (first, 120.0f, true);
    rig.engine.on = false;
    juce::AudioBuffer<float> second (block.getArrayOfWritePointers(), 2, 30000, 20000);
    rig.engine.process (second, 120.0f, true);

    auto changed = 0;
    for (auto i = 0; i < block.getNumSamples(); ++i)
    {
        ASSERT_EQ (block.getSample (1, i), -block.getSample (0, i)) << i;
        changed += juce::exactlyEqual (block.getSample (0, i), input.getSample (0, i)) ? 0 : 1;
    }
    EXPECT_GT (changed, 5000);
}

TEST (EngineSlice, DrySectionSwitchesAtTheNamedSamples)
{
    // L = 5512, E = 2756, constant input. At t the output is the dry input, the wet value, or
    // the first step (1/441) of a fade into the other one.
    const auto toWet = fadeStep (dc, dcWet, 1, 441);
    const auto toDry = fadeStep (dcWet, dc, 1, 441);
    struct Case
    {
        float slice;
        int t;
        float expected;
    };
    const Case cases[] {
        { 0.0f, 0, dc }, // slice 0: every gesture starts on the dry input
        { 0.0f, 1, toWet },
        { 0.004f, 0, dc },   // below 0.005 nothing is cut from the start
        { 0.01f, 0, dcWet }, // F = 2755: only t = 0 fades to dry, starting on wet
        { 0.01f, 1, dc },    // the fade to wet starts here
        { 0.01f, 2, toWet },
        { 50.0f, 0, dcWet }, // F = 1378: dry from the start
        { 50.0f, 441, dc },
        { 50.0f, 1377, dc },
        { 50.0f, 1378, dc }, // the fade to wet starts at E - F = 1378
        { 50.0f, 1379, toWet },
        { -50.0f, 4133, dcWet },
        { -50.0f, 4134, dcWet }, // the fade to dry starts at F + E = 4134
        { -50.0f, 4135, toDry },
        { -50.0f, 4134 + 441, dc },
        { -35.0f, 4547, dcWet }, // F = (int)(0.65 * 2756) = 1791: the fade to dry starts at 4547,
        { -35.0f, 4548, toDry }, // not at 4547.4 rounded up
        { 100.0f, 2755, dc },    // whole braking half dry, then the spin-up fades in at E
        { 100.0f, 2757, fadeStep (dc, dcWet, 1, 441) },
        { 100.0f, 2756 + 441, dcWet },
        { -100.0f, 2755, dcWet }, // spin-up half cut from E on
        { -100.0f, 2757, toDry },
        { -100.0f, 5510, dc },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.engine.slice = c.slice;
        rig.settle (120.0f);
        const auto out = rig.playConstant (dc, 5512, 120.0f);
        EXPECT_EQ (out[(size_t) c.t], c.expected) << "slice " << c.slice << ", t " << c.t;
    }
}

TEST (EngineSwitch, TurningOffFadesToExactSilenceIn441Samples)
{
    Rig rig;
    rig.settle (120.0f);
    rig.playConstant (dc, 10000, 120.0f);
    rig.engine.on = false;
    const auto off = rig.playConstant (dc, 85000, 120.0f);

    // Full value at the switch, 440 falling steps, then exactly 0 through rest and gesture alike.
    for (auto k = 0; k < 441; ++k)
        ASSERT_EQ (off[(size_t) k], fadeStep (dc, 0.0f, k, 441)) << k;
    for (size_t i = 441; i < off.size(); ++i)
        ASSERT_EQ (off[i], 0.0f) << i;

    // Back on (in a rest, 6800 samples after the third cycle start): silence at the switch,
    // then a linear rise to the input over 441 samples.
    rig.engine.on = true;
    const auto on = rig.playConstant (dc, 1000, 120.0f);
    for (auto k = 0; k < 441; ++k)
        ASSERT_EQ (on[(size_t) k], fadeStep (0.0f, dc, k, 441)) << k;
    EXPECT_EQ (on[441], dc);
}

TEST (EngineSwitch, TurningOffDuringAFadeInRestartsFromFullValue)
{
    Rig rig;
    rig.settle (120.0f);
    rig.playConstant (dc, 10000, 120.0f);
    rig.engine.on = false;
    rig.playConstant (dc, 1000, 120.0f);
    rig.engine.on = true;
    const auto rising = rig.playConstant (dc, 220, 120.0f);
    EXPECT_EQ (rising.back(), fadeStep (0.0f, dc, 219, 441));

    rig.engine.on = false;
    const auto falling = rig.playConstant (dc, 3, 120.0f);
    EXPECT_EQ (falling[0], dc);
    EXPECT_EQ (falling[1], fadeStep (dc, 0.0f, 1, 441));
}

TEST (EngineSwitch, FadesSurvivePrepareAndStoppedBlocks)
{
    // After prepare the output fades in from silence (offset 50 keeps the gesture away).
    Rig rig;
    rig.engine.offset = 50.0f;
    const auto start = rig.playConstant (dc, 600, 120.0f);
    for (auto k = 0; k < 441; ++k)
        ASSERT_EQ (start[(size_t) k], fadeStep (0.0f, dc, k, 441)) << k;
    EXPECT_EQ (start[441], dc);

    // Switched off while stopped: the block stays untouched and the fade starts when playing.
    juce::AudioBuffer<float> stopped (2, 16);
    stopped.clear();
    rig.engine.on = false;
    rig.engine.process (stopped, 120.0f, false);
    const auto resumed = rig.playConstant (dc, 443, 120.0f);
    EXPECT_EQ (resumed[0], dc);
    EXPECT_EQ (resumed[1], fadeStep (dc, 0.0f, 1, 441));
    EXPECT_EQ (resumed[441], 0.0f);
}

TEST (EngineChannels, ChannelsBeyondThePreparedCountAreLeftUntouched)
{
    Rig mono (44100.0, 1);
    mono.settle (120.0f);
    Rig reference (44100.0, 1);
    reference.settle (120.0f);
    const auto expected = reference.playConstant (dc, 6000, 120.0f);

    juce::AudioBuffer<float> block (3, 6000);
    for (auto channel = 0; channel < 3; ++channel)
        juce::FloatVectorOperations::fill (block.getWritePointer (channel), dc * static_cast<float> (channel + 1),
                                           6000);
    mono.engine.process (block, 120.0f, true);

    for (auto i = 0; i < 6000; ++i)
    {
        ASSERT_EQ (block.getSample (0, i), expected[(size_t) i]) << i;
        ASSERT_EQ (block.getSample (1, i), 2.0f * dc) << i;
        ASSERT_EQ (block.getSample (2, i), 3.0f * dc) << i;
    }
}

TEST (EngineLifecycle, PrepareStartsTheNextCycleAtTheTempoOfTheFirstPlayingSample)
{
    // A host may prepare again without a stopped block in between (a rate or block-size change
    // while playing): the first cycle after it is timed at the tempo then reported, 100 BPM
    // (52920 samples a half note), not at the 120 BPM the engine had latched (44100). The first
    // gesture, at 0, is under the switch's fade-in that prepare re-arms.
    Rig rig;
    rig.engine.slice = 100.0f;
    rig.settle (120.0f);
    rig.playConstant (dc, 30000, 120.0f);

    rig.engine.prepare (44100.0, 2);
    const auto starts = gestureStarts (rig.playConstant (dc, 110000, 100.0f));
    EXPECT_EQ (starts, (Positions { 52920, 105840 }));
}
