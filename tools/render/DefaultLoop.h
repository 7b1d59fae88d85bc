#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zozaruvi::render
{
// The built-in loop rendered when no input file is given: four bars of drums and a bass line
// at `bpm`, stereo, synthesised in code so that it is the same on every machine.
constexpr double defaultLoopSampleRate = 48000.0;
constexpr int defaultLoopBars = 4;

juce::AudioBuffer<float> makeDefaultLoop (double bpm, double sampleRate = defaultLoopSampleRate);
} // namespace zozaruvi::render
