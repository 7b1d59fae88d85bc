#include "editor/PluginEditor.h"

OBZozaruviAudioProcessorEditor::OBZozaruviAudioProcessorEditor (OBZozaruviAudioProcessor& ownerProcessor,
                                                                juce::AudioProcessorValueTreeState& treeState)
    : juce::AudioProcessorEditor (ownerProcessor), valueTreeState (treeState)
{
    setSize (800, 500);
}

OBZozaruviAudioProcessorEditor::~OBZozaruviAudioProcessorEditor() = default;

void OBZozaruviAudioProcessorEditor::paint (juce::Graphics&)
{
}

void OBZozaruviAudioProcessorEditor::resized()
{
}
