#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class OBZozaruviAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    OBZozaruviAudioProcessorEditor (OBZozaruviAudioProcessor& ownerProcessor, juce::AudioProcessorValueTreeState& treeState);
    ~OBZozaruviAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OBZozaruviAudioProcessorEditor)
};
