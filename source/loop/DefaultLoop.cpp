/*
 * Synthesises the built-in four-bar loop into a stereo buffer: a fixed-seed xorshift noise source
 * and a small voice helper mix kick, snare, hat and saw-bass notes onto sixteenth-note step
 * positions read from character patterns, and the result is normalised to a fixed peak. The noise
 * state advances in call order, so rendering the same steps in the same order always yields the
 * same samples.
 */
#include "loop/DefaultLoop.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace zozaruvi
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr int stepsPerBar = 16;

// A fixed noise sequence, so every run writes the same loop.
class Noise
{
public:
    float next() noexcept
    {
        // The three xorshift steps keep a nonzero state nonzero, so the sequence never sticks at
        // zero.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state to roughly -1 to 1.
        return static_cast<float> (state) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t state = 0x9e3779b9u;
};

struct Voice
{
    juce::AudioBuffer<float>& out;
    double sampleRate;

    // Adds `length` seconds of `sampleAt (t)` from `start` onwards, panned by left/right gains.
    template <typename Function>
    void add (int start, double length, float left, float right, Function&& sampleAt)
    {
        // Clips the note at the buffer's end; a start past the end gives a negative count and adds
        // nothing.
        const auto count = juce::jmin (static_cast<int> (length * sampleRate), out.getNumSamples() - start);
        for (int i = 0; i < count; ++i)
        {
            // Calls `sampleAt` once per sample in order, so the lambdas can keep running state
            // such as phase or filter memory.
            const auto value = sampleAt (i / sampleRate);
            out.addSample (0, start + i, value * left);
            out.addSample (1, start + i, value * right);
        }
    }
};

void addKick (Voice& voice, int start)
{
    auto phase = 0.0;
    voice.add (start, 0.45, 1.0f, 1.0f, [&phase, &voice] (double t) {
        // The pitch falls from 155 Hz at the attack towards 45 Hz; phase is accumulated because a
        // changing frequency cannot be placed by `t` alone.
        const auto frequency = 45.0 + 110.0 * std::exp (-t * 30.0);
        phase += twoPi * frequency / voice.sampleRate;
        const auto click = t < 0.002 ? 0.3 * (1.0 - t / 0.002) : 0.0;
        return static_cast<float> ((std::sin (phase) * std::exp (-t * 7.0) + click) * 0.9);
    });
}

void addSnare (Voice& voice, Noise& noise, int start)
{
    auto previous = 0.0f;
    voice.add (start, 0.25, 0.95f, 1.0f, [&] (double t) {
        const auto white = noise.next();
        // The first difference of white noise tilts it towards the highs.
        const auto bright = white - previous;
        previous = white;
        const auto body = std::sin (twoPi * 185.0 * t) * std::exp (-t * 25.0);
        return static_cast<float> ((0.35 * bright * std::exp (-t * 18.0) + 0.4 * body));
    });
}

void addHat (Voice& voice, Noise& noise, int start, bool open, float level)
{
    auto previous = 0.0f;
    const auto decay = open ? 9.0 : 55.0;
    voice.add (start, open ? 0.3 : 0.06, 0.7f, 1.0f, [&] (double t) {
        const auto white = noise.next();
        const auto hiss = white - previous;
        previous = white;
        return static_cast<float> (hiss * std::exp (-t * decay)) * level;
    });
}

// A saw through a one-pole low-pass whose cutoff falls after each attack.
void addBass (Voice& voice, int start, double length, double frequency)
{
    auto phase = 0.0;
    auto filtered = 0.0;
    voice.add (start, length, 1.0f, 1.0f, [&] (double t) {
        phase += frequency / voice.sampleRate;
        phase -= std::floor (phase);
        const auto saw = 2.0 * phase - 1.0;
        const auto cutoff = 180.0 + 1400.0 * std::exp (-t * 14.0);
        // One-pole low-pass coefficient from the falling cutoff, 1580 Hz at the attack down
        // towards 180 Hz.
        filtered += (1.0 - std::exp (-twoPi * cutoff / voice.sampleRate)) * (saw - filtered);
        const auto attack = juce::jmin (1.0, t / 0.004);
        // A 4 ms attack and a 10 ms release ramp keep the note's edges from clicking.
        const auto release = juce::jmin (1.0, (length - t) / 0.01);
        return static_cast<float> (filtered * attack * release * 0.45);
    });
}
} // namespace

juce::AudioBuffer<float> makeDefaultLoop (double bpm, double sampleRate)
{
    const auto stepSeconds = 60.0 / bpm / 4.0;
    const auto steps = defaultLoopBars * stepsPerBar;
    // At 120 bpm and 48 kHz: steps of 0.125 s, 64 steps, 384000 samples.
    const auto length = static_cast<int> (steps * stepSeconds * sampleRate);
    // Each step start comes from its index rather than a running sum, so truncation never drifts.
    const auto stepStart = [=] (int step) { return static_cast<int> (step * stepSeconds * sampleRate); };

    juce::AudioBuffer<float> loop (2, length);
    loop.clear();
    Voice voice { loop, sampleRate };
    Noise noise;

    // Sixteenth-note patterns, one character per step.
    constexpr const char* kick = "x.....x.x.....x.";
    constexpr const char* snare = "....x.......x..x";
    constexpr const char* hats = "x.x.x.x.x.x.x.xo";
    // Semitones above A1 in hex per step of a bar, '-' where the bass rests; the last bar turns up.
    constexpr std::array<const char*, 2> bassBars { "0-0-c-0-a-07-a-5", "0-0-c-0-a-7-c-a-" };

    for (int step = 0; step < steps; ++step)
    {
        const auto inBar = step % stepsPerBar;
        const auto bar = step / stepsPerBar;
        const auto start = stepStart (step);

        if (kick[inBar] == 'x')
            addKick (voice, start);
        // The snare on the bar's last step only sounds in the final bar.
        if (snare[inBar] == 'x' && (inBar != 15 || bar == defaultLoopBars - 1))
            addSnare (voice, noise, start);
        if (hats[inBar] != '.')
            addHat (voice, noise, start, hats[inBar] == 'o', inBar % 4 == 2 ? 0.5f : 0.3f);

        // The final bar takes the second bass pattern.
        const auto note = bassBars[bar == defaultLoopBars - 1 ? 1 : 0][inBar];
        if (note != '-')
        {
            // A hex digit gives the semitones, e.g. 'c' is 12, one octave up at 110 Hz.
            const auto semitones = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (note));
            addBass (voice, start, stepSeconds * 0.9, 55.0 * std::pow (2.0, semitones / 12.0));
        }
    }

    // Leave headroom for the effect's input stage.
    const auto peak = loop.getMagnitude (0, length);
    // Skipped for a silent buffer, where the gain would divide by zero.
    if (peak > 0.0f)
        loop.applyGain (0.7f / peak);
    return loop;
}
} // namespace zozaruvi
