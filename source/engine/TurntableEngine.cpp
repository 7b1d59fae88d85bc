#include "engine/TurntableEngine.h"

#include <cmath>

namespace
{
// +3 dB into the saturation; the audio path takes it off again after the mix.
const float saturationGain = std::pow (10.0f, 0.15f);

// Longest gesture or cycle accepted, in seconds of audio. Anything longer (a tempo near zero),
// shorter than one sample, infinite or NaN is no valid length: the engine then stays idle
// instead of allocating without bound or truncating a value an int cannot hold.
constexpr float maxLengthSeconds = 600.0f;
constexpr float maxLengthSamples = 1.0e9f;
constexpr float maxSampleRate = 1.0e7f;

// The capture buffer's capacity is reserved for a "2 BARS" gesture at 60 BPM, so that speed,
// refresh and tempo changes at 60 BPM and above resize it without touching the heap.
constexpr float reservedTempo = 60.0f;
constexpr float reservedBeats = 8.0f;

int32_t lengthInSamples (float tempo, float beats, float sampleRate) noexcept
{
    const auto samples = 60.0f / tempo * beats * sampleRate;
    const auto bound = std::fmin (maxLengthSeconds * sampleRate, maxLengthSamples);
    return samples >= 1.0f && samples < bound ? static_cast<int32_t> (samples) : 0;
}

// Parameter members come from the processor already in range; the limit keeps read positions
// inside the capture buffer whatever is written into them (NaN becomes `low`).
float limited (float value, float low, float high) noexcept
{
    return value >= low ? (value <= high ? value : high) : low;
}

int32_t divisionIndex (int32_t index) noexcept
{
    return juce::jlimit (0, zozaruvi::divisions::count - 1, index);
}

// The curve of `motionCurve` with its blend factors already worked out:
// a blends quadratic into quintic, b blends the straight line into the curve.
float curve (float x, float a, float b) noexcept
{
    if (x >= 0.5f)
        x -= 0.5f;

    const auto quadratic = x * x * 4.0f * 0.5f;
    const auto quintic = x * x * x * x * x * 32.0f * 0.5f;
    return b * (quadratic * (1.0f - a) + quintic * a) + (1.0f - b) * x;
}

// The two neighbours and the fraction of one interpolated read, shared by all channels.
struct ReadPoint
{
    int32_t lower = 0;
    int32_t upper = 0;
    float fraction = 0.0f;
};

ReadPoint readPoint (float position, int32_t length) noexcept
{
    const auto wrap = static_cast<float> (length);
    if (position >= wrap)
        position -= wrap;

    // Read positions are never negative, so truncation is the floor, one up the ceiling.
    auto lower = static_cast<int32_t> (position);
    auto upper = static_cast<float> (lower) < position ? lower + 1 : lower;
    if (lower >= length)
        lower -= length;
    if (upper >= length)
        upper -= length;

    return { lower, upper, position - static_cast<float> (lower) };
}

float read (const float* samples, ReadPoint point) noexcept
{
    const auto lower = samples[point.lower];
    return lower + (samples[point.upper] - lower) * point.fraction;
}

bool fitsInt (float value) noexcept
{
    return std::fabs (value) < 2147483648.0f;
}
} // namespace

void TurntableEngine::prepare (double newSampleRate, int newNumChannels)
{
    // A rate that is not a positive, plausible number is taken as 0: no valid length and
    // instant fades, so the engine only passes its input through.
    const auto rate = static_cast<float> (newSampleRate);
    sampleRate = rate > 0.0f && rate <= maxSampleRate ? rate : 0.0f;
    numChannels = juce::jmax (0, newNumChannels);

    for (auto* fades : { &jumpFade, &sliceToWetFade, &sliceToDryFade, &switchOnFade, &switchOffFade })
        for (auto& fade : *fades)
            fade.sampleRate = sampleRate;

    const auto reserved = lengthInSamples (reservedTempo, reservedBeats, sampleRate);
    if (numChannels > 0 && reserved > 0)
        captureBuffer.setSize (numChannels, reserved);

    restartCycle();

    if (sampleRate > 0.0f)
    {
        for (auto& fade : switchOnFade)
            fade.arm();
        for (auto& fade : switchOffFade)
            fade.arm();
    }
}

TurntableEngine::Lengths TurntableEngine::currentLengths() const noexcept
{
    const auto gesture = lengthInSamples (bpm, divisionBeats[(size_t) divisionIndex (speedIndex.load (std::memory_order_relaxed))], sampleRate);
    const auto cycle = lengthInSamples (bpm, divisionBeats[(size_t) divisionIndex (refreshIndex.load (std::memory_order_relaxed))], sampleRate);

    // Either length unusable: no gesture at all, and a fresh cycle is tried at every sample.
    if (gesture == 0 || cycle == 0)
        return {};

    return { gesture, cycle };
}

void TurntableEngine::reset()
{
    resetCapture (currentLengths().gesture);
}

void TurntableEngine::resetCapture (int32_t gestureLength)
{
    if (numChannels > 0)
    {
        // Resizing a just-cleared buffer within its reserved capacity gives the same zero-filled
        // buffer as a fresh allocation, without the heap. An empty buffer means no active sample.
        captureBuffer.clear();
        if (captureBuffer.getNumChannels() != numChannels || captureBuffer.getNumSamples() != gestureLength)
            captureBuffer.setSize (numChannels, gestureLength, false, false, true);
    }

    captureBuffer.clear();
    writePosition = 0;
}

void TurntableEngine::restartCycle()
{
    const auto lengths = currentLengths();
    resetCapture (lengths.gesture);
    cycleLength = lengths.cycle;
    cycleCounter = 0;
    waitCounter = 0;

    for (auto* fades : { &jumpFade, &sliceToWetFade, &sliceToDryFade })
        for (auto& fade : *fades)
            fade.arm();
}

void TurntableEngine::latchTempo (float hostBpm) noexcept
{
    const auto hostSteps = hostBpm * 100.0f;
    const auto latchedSteps = bpm * 100.0f;

    // A tempo too large for the comparison, or NaN, is latched as it is: it gives no valid length.
    if (! fitsInt (hostSteps) || ! fitsInt (latchedSteps)
        || static_cast<int32_t> (hostSteps) != static_cast<int32_t> (latchedSteps))
        bpm = hostBpm;
}

float TurntableEngine::motionCurve (float x, bool inverted) const noexcept
{
    auto a = limited (shape.load (std::memory_order_relaxed), 0.0f, 100.0f) / 100.0f;
    if (inverted)
        a = 1.0f - a;

    const auto b = (limited (depth.load (std::memory_order_relaxed), 0.0f, 100.0f) / 100.0f) * 0.5f + 0.5f;
    return curve (x, a, b);
}

float TurntableEngine::readInterpolated (float position, int length, int channel) const noexcept
{
    return read (captureBuffer.getReadPointer (channel), readPoint (position, length));
}

void TurntableEngine::process (juce::AudioBuffer<float>& buffer, float hostBpm, bool isPlaying)
{
    if (! isPlaying)
    {
        restartCycle();
        return;
    }

    const auto numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;

    // Extra channels have no capture or fade state of their own; they pass untouched.
    const auto channels = juce::jmin (buffer.getNumChannels(), numChannels);
    auto* const* io = buffer.getArrayOfWritePointers();
    constexpr auto relaxed = std::memory_order_relaxed;

    for (auto i = 0; i < numSamples; ++i)
    {
        if (cycleCounter >= cycleLength)
            restartCycle();

        latchTempo (hostBpm);

        // Every parameter is read once per sample, so all channels of a sample agree.
        const auto isOn = on.load (relaxed);
        const auto o = limited (offset.load (relaxed), 0.0f, 100.0f) / 100.0f;

        auto active = false;
        if (static_cast<float> (cycleLength - 1) * o > static_cast<float> (waitCounter))
            ++waitCounter;
        else
            active = writePosition < captureBuffer.getNumSamples() - 1;

        if (active)
        {
            const auto length = captureBuffer.getNumSamples();
            const auto t = writePosition;
            const auto tf = static_cast<float> (t);
            const auto w = static_cast<float> (length);
            const auto middle = w * 0.5f;
            const auto phase = tf / w;

            const auto shapeAmount = limited (shape.load (relaxed), 0.0f, 100.0f) / 100.0f;
            const auto b = (limited (depth.load (relaxed), 0.0f, 100.0f) / 100.0f) * 0.5f + 0.5f;
            const auto brakingBlend = 1.0f - shapeAmount;
            const auto k = shapeAmount * 0.3f + 0.4f;

            // Braking replay trails the write position; from the middle on it holds one position.
            // The spin-up replay sits on the first captured sample until the middle.
            // Once a channel's jump crossfade has finished, the braking replay is no longer heard.
            const auto firstHalf = phase < 0.5f;
            const auto jumping = t >= static_cast<int32_t> (middle - sampleRate * 0.005f);
            const auto brakingHeard = ! jumping || ! jumpFade[0].finished || (channels > 1 && ! jumpFade[1].finished);
            ReadPoint braking;
            if (brakingHeard)
                braking = firstHalf ? readPoint (tf - curve (phase, brakingBlend, b) * middle * k, length)
                                    : readPoint (w * 0.4999f - curve (0.4999f, brakingBlend, b) * middle * 0.7f, length);
            const auto spinUp = firstHalf ? ReadPoint {} : readPoint (curve (phase, shapeAmount, b) * middle, length);

            const auto sliceAmount = limited (slice.load (relaxed), -100.0f, 100.0f);
            const auto keptHalf = static_cast<float> (static_cast<int32_t> ((1.0f - std::fabs (sliceAmount) / 100.0f) * middle));
            const auto towardsDry = sliceAmount > 0.005f ? tf < middle - keptHalf
                                                         : ! (tf < keptHalf + middle);

            for (auto j = 0; j < channels; ++j)
            {
                const auto parity = static_cast<size_t> (j & 1);
                auto* captured = captureBuffer.getWritePointer (j);
                const auto x = io[j][i];
                captured[t] = x;

                auto& jump = jumpFade[parity];
                float value;
                if (! jumping)
                    value = read (captured, braking);
                else if (jump.finished)
                    value = firstHalf ? captured[0] : read (captured, spinUp);
                else
                    value = jump.next (read (captured, braking), firstHalf ? captured[0] : read (captured, spinUp));

                const auto wet = std::tanh (saturationGain * value);
                const auto sliced = towardsDry ? sliceToDryFade[parity].next (wet, x)
                                               : sliceToWetFade[parity].next (x, wet);

                io[j][i] = isOn ? switchOnFade[parity].next (0.0f, sliced)
                                : switchOffFade[parity].next (sliced, 0.0f);
            }

            ++writePosition;
        }
        else
        {
            for (auto j = 0; j < channels; ++j)
            {
                const auto parity = static_cast<size_t> (j & 1);
                const auto x = io[j][i];
                io[j][i] = isOn ? switchOnFade[parity].next (0.0f, x)
                                : switchOffFade[parity].next (x, 0.0f);
            }
        }

        // Each sample of the switch re-arms the opposite fade, so a new switch fades from its start.
        if (channels > 0)
            for (auto& fade : isOn ? switchOffFade : switchOnFade)
                fade.arm();

        ++cycleCounter;
    }
}
