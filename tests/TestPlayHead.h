#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A host transport reduced to what the plug-in reads: a tempo and a play state.
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        return info;
    }

    double bpm = 120.0;
    bool playing = true;
};
