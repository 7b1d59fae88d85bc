// The engine, and the processor around it, driven by arbitrary sequences of parameter values,
// tempos (including none, zero, negative, infinite and NaN), play states, sample rates, channel
// counts and block sizes. The engine's output must stay finite and within the range of its
// input; the processor's must stay within [-1, 1].

#include "FuzzSupport.h"
#include "parameters/Parameters.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cstdint>

namespace
{
using namespace fuzzing;

constexpr int maxBlock = 2048;

float tempo (FuzzedDataProvider& input)
{
    static constexpr float nonsense[] { NAN, INFINITY, -INFINITY, 0.0f, -120.0f, 1.0e-6f, FLT_MIN, FLT_MAX, -0.0f };
    if (input.ConsumeBool())
        return input.PickValueInArray (nonsense);
    // Down to 30 BPM, so that the longest gesture stays a few megabytes at the highest rate.
    return input.ConsumeFloatingPointInRange (30.0f, 999.0f);
}

double sampleRate (FuzzedDataProvider& input)
{
    static constexpr double common[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    return input.ConsumeBool() ? input.PickValueInArray (common) : input.ConsumeFloatingPointInRange (8000.0, 192000.0);
}

zozaruvi::Stops stops (FuzzedDataProvider& input)
{
    return input.ConsumeBool() ? zozaruvi::Stops::natural : zozaruvi::Stops::hard;
}

void fill (juce::AudioBuffer<float>& buffer, int numSamples, FuzzedDataProvider& input, float limit)
{
    const auto seed = input.ConsumeIntegral<uint32_t>();
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto hash =
                (seed ^ (static_cast<uint32_t> (i) * 2654435761u + static_cast<uint32_t> (c) * 40503u)) * 2246822519u;
            buffer.setSample (c, i, limit * (static_cast<float> (hash >> 8) / 8388608.0f - 1.0f));
        }
}

void driveEngine (FuzzedDataProvider& input)
{
    zozaruvi::TurntableEngine engine;
    engine.stops = stops (input);
    const auto preparedChannels = input.ConsumeIntegralInRange (1, 2);
    engine.prepare (sampleRate (input), preparedChannels);
    juce::AudioBuffer<float> storage (preparedChannels, maxBlock);

    while (input.remaining_bytes() > 0)
    {
        switch (input.ConsumeIntegralInRange (0, 2))
        {
            case 0:
            {
                // Any parameter, anywhere in its range, as the processor would feed it.
                const auto& row = *zozaruvi::parameterTable[input.ConsumeIntegralInRange<size_t> (
                    0, zozaruvi::parameterTable.size() - 1)];
                const auto value =
                    row.kind == zozaruvi::Parameter::Kind::number
                        ? input.ConsumeFloatingPointInRange (row.start, row.end)
                        : static_cast<float> (input.ConsumeIntegralInRange ((int) row.start, (int) row.end));
                row.member.feed (engine, value);
                break;
            }
            case 1: engine.prepare (sampleRate (input), preparedChannels); break;
            default:
            {
                const auto numSamples = input.ConsumeIntegralInRange (0, maxBlock);
                const auto bpm = tempo (input);
                const auto playing = input.ConsumeBool();
                fill (storage, numSamples, input, 1.0f);
                juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), preparedChannels, numSamples);
                engine.process (block, bpm, playing);
                // The engine's input is the conditioned signal, within [-1, 1]; fades, the
                // saturated replay and the natural one never leave that range beyond rounding.
                for (int c = 0; c < preparedChannels; ++c)
                    for (int i = 0; i < numSamples; ++i)
                        require (std::abs (block.getSample (c, i)) <= 1.0f + 1.0e-6f,
                                 "engine output not finite or beyond its input's range");
                break;
            }
        }
    }
}

void driveProcessor (FuzzedDataProvider& input)
{
    OBZozaruviAudioProcessor processor;
    const auto channels = input.ConsumeIntegralInRange (1, 2);
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);

    processor.setStops (stops (input));
    TestPlayHead playHead;
    if (input.ConsumeBool())
        processor.setPlayHead (&playHead);

    const auto prepared = input.ConsumeIntegralInRange (1, maxBlock);
    processor.prepareToPlay (sampleRate (input), prepared);
    juce::AudioBuffer<float> storage (channels, maxBlock);
    juce::MidiBuffer midi;
    const auto& parameters = processor.getParameters();

    while (input.remaining_bytes() > 0)
    {
        switch (input.ConsumeIntegralInRange (0, 3))
        {
            case 0:
            {
                auto* parameter = parameters[input.ConsumeIntegralInRange (0, parameters.size() - 1)];
                parameter->setValueNotifyingHost (input.ConsumeProbability<float>());
                break;
            }
            case 1:
                playHead.bpm = tempo (input);
                playHead.playing = input.ConsumeBool();
                break;
            case 2: processor.prepareToPlay (sampleRate (input), input.ConsumeIntegralInRange (1, maxBlock)); break;
            default:
            {
                // Longer blocks than prepared included: the processor must slice them.
                const auto numSamples = input.ConsumeIntegralInRange (0, maxBlock);
                fill (storage, numSamples, input, input.ConsumeBool() ? 1.0f : 1.0e6f);
                juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, numSamples);
                processor.processBlock (block, midi);
                requireBoundedOutput (block);
                break;
            }
        }
    }
    requireSaneParameters (processor);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    initialiseOnce();
    FuzzedDataProvider input (data, size);
    if (input.ConsumeBool())
        driveEngine (input);
    else
        driveProcessor (input);
    return 0;
}
