#pragma once

#include "engine/Crossfade.h"
#include "engine/Divisions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// The turntable effect: once per `refresh` cycle it records a `speed`-long gesture and replaces
// it with a replay that brakes, jumps back and spins up again.
//
// The parameter members are written by the processor from any thread while `process` runs on
// the audio thread, so each is a relaxed atomic of its own type, read afresh where it is used.
class TurntableEngine
{
public:
    TurntableEngine() = default;

    // Not on the audio thread: may size the capture buffer.
    void prepare (double newSampleRate, int newNumChannels);

    // Audio thread. `buffer` holds the conditioned input and is replaced by the wet signal.
    void process (juce::AudioBuffer<float>& buffer, float hostBpm, bool isPlaying);

    float sampleRate = 44100.0f;
    int32_t numChannels = 0;
    float bpm = 120.0f;

    std::atomic<bool> on { true };
    std::atomic<int32_t> speedIndex { 7 };
    std::atomic<int32_t> refreshIndex { 16 };
    std::atomic<float> depth { 100.0f };
    std::atomic<float> shape { 0.5f };
    std::atomic<float> offset { 0.0f };
    std::atomic<float> slice { 0.0f };
    std::atomic<float> input { 0.0f };
    std::atomic<float> mix { 100.0f };
    std::atomic<float> output { 0.0f };

    juce::AudioBuffer<float> captureBuffer;
    int32_t writePosition = 0;
    int32_t cycleLength = 0;
    int32_t cycleCounter = 0;
    int32_t waitCounter = 0;

    std::array<Crossfade, 2> jumpFade {};
    std::array<Crossfade, 2> sliceToWetFade {};
    std::array<Crossfade, 2> sliceToDryFade {};
    std::array<Crossfade, 2> switchOnFade {};
    std::array<Crossfade, 2> switchOffFade {};

    std::array<float, zozaruvi::divisions::count> divisionBeats = zozaruvi::divisions::beats;
};
