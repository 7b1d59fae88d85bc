#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// A host transport reduced to what the plug-in reads: a tempo (or none) and a play state. The
// fields are atomics so that a test may move the transport while another thread processes.
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    explicit TestPlayHead (double tempo = 120.0, bool isPlaying = true) : bpm (tempo), playing (isPlaying) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (hasTempo.load (std::memory_order_relaxed))
            info.setBpm (bpm.load (std::memory_order_relaxed));
        info.setIsPlaying (playing.load (std::memory_order_relaxed));
        return info;
    }

    std::atomic<double> bpm;
    std::atomic<bool> playing;
    std::atomic<bool> hasTempo { true };
};
