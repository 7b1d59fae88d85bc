#include "standalone/StandaloneTransport.h"

#include <cmath>

namespace zozaruvi
{
namespace
{
const juce::String bpmKey { "transportBpm" };
const juce::String playingKey { "transportPlaying" };
} // namespace

void StandaloneTransport::setBpm (double newBpm)
{
    if (std::isfinite (newBpm))
        tempo.store (juce::jlimit (minimumBpm, maximumBpm, newBpm), std::memory_order_relaxed);
}

void StandaloneTransport::loadFrom (const juce::PropertySet& settings)
{
    setBpm (settings.getDoubleValue (bpmKey, defaultBpm));
    setPlaying (settings.getBoolValue (playingKey, true));
}

void StandaloneTransport::saveTo (juce::PropertySet& settings) const
{
    settings.setValue (bpmKey, bpm());
    settings.setValue (playingKey, isPlaying());
}
} // namespace zozaruvi
