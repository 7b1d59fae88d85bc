#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace zozaruvi
{
// The Standalone app's own transport: no host gives it a tempo or a play state, so the app
// keeps one, shown in its window and remembered with its other settings. The processor reads it
// only through the playhead the app gives it, as it reads a host's.
class StandaloneTransport
{
public:
    static constexpr double defaultBpm = 120.0;
    static constexpr double minimumBpm = 0.01;
    static constexpr double maximumBpm = 999.0;

    double bpm() const { return tempo.load (std::memory_order_relaxed); }
    bool isPlaying() const { return playing.load (std::memory_order_relaxed); }

    // Limited to the range above; a value that is no number leaves the tempo as it was.
    void setBpm (double newBpm);
    void setPlaying (bool shouldPlay) { playing.store (shouldPlay, std::memory_order_relaxed); }

    // A fresh install plays at the default tempo.
    void loadFrom (const juce::PropertySet& settings);
    void saveTo (juce::PropertySet& settings) const;

private:
    std::atomic<double> tempo { defaultBpm };
    std::atomic<bool> playing { true };
};
} // namespace zozaruvi
