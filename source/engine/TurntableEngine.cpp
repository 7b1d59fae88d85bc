#include "engine/TurntableEngine.h"

void TurntableEngine::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = static_cast<float> (newSampleRate);
    numChannels = newNumChannels;
}

void TurntableEngine::process (juce::AudioBuffer<float>&, float, bool)
{
}
