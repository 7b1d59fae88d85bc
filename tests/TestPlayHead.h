#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

// A host transport reduced to what the plug-in reads: a tempo (or none), a play state and a song
// position (or none). The fields are atomics so that a test may move the transport while another
// thread processes.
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
        if (hasSongPosition.load (std::memory_order_relaxed))
        {
            const auto beats = quarterNotes.load (std::memory_order_relaxed);
            info.setPpqPosition (beats);
            info.setPpqPositionOfLastBarStart (std::floor (beats / 4.0) * 4.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
        }
        return info;
    }

    std::atomic<double> bpm;
    std::atomic<bool> playing;
    std::atomic<bool> hasTempo { true };

    // A song position in 4/4, reported when asked for.
    std::atomic<bool> hasSongPosition { false };
    std::atomic<double> quarterNotes { 0.0 };
};
