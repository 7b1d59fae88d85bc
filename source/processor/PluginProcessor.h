#pragma once

#include "engine/TurntableEngine.h"
#include "processor/Parameters.h"
#include "standalone/StandaloneTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class OBZozaruviAudioProcessor final : public juce::AudioProcessor,
                                       public juce::AudioProcessorValueTreeState::Listener
{
public:
    OBZozaruviAudioProcessor();
    ~OBZozaruviAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::AudioProcessorValueTreeState apvts;
    zozaruvi::TurntableEngine engine;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (WrapperType wrapper);
    void updateEngineParameters();
    void processSlice (juce::AudioBuffer<float>& block, float bpm, bool isPlaying);

    // Both looked up once, in table order, so that parameter pushes, which may run on the audio
    // thread, never search by string: the tree state's values, and the text of each parameter's
    // own ID, which every copy of that ID shares.
    std::array<std::atomic<float>*, zozaruvi::parameterCount> rawValues {};
    std::array<const char*, zozaruvi::parameterCount> idTexts {};

    // The app's own transport inside the Standalone app (whose player reports neither tempo nor
    // play state), none in every plug-in format.
    const zozaruvi::StandaloneTransport* standaloneTransport = nullptr;

    // Holds the wet copy of each block; sized in prepareToPlay so the audio thread never allocates.
    juce::AudioBuffer<float> wetBuffer;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OBZozaruviAudioProcessor)
};
