#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zozaruvi
{
// The built-in loop, rendered by the renderer when no input file is given and played by the
// Standalone app as a source of its own: four bars of drums and a bass line at `bpm`, stereo,
// synthesised in code so that it is the same on every machine.
constexpr double defaultLoopSampleRate = 48000.0;
constexpr int defaultLoopBars = 4;

juce::AudioBuffer<float> makeDefaultLoop (double bpm, double sampleRate = defaultLoopSampleRate);
} // namespace zozaruvi
