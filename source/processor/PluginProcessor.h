#pragma once

#include "engine/TurntableEngine.h"
#include "parameters/Parameters.h"
#include "processor/AudioPath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class OBZozaruviAudioProcessor final : public juce::AudioProcessor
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

    // The settings beside the parameters (`source/parameters/Settings.h`): where the cycles start
    // and how the replay stops. Properties of `apvts.state`, which the processor follows into the
    // engine, whoever changes them. Message thread.
    static zozaruvi::CycleStart cycleStartOf (const juce::ValueTree& state);
    static void setCycleStart (juce::ValueTree& state, zozaruvi::CycleStart newCycleStart);
    zozaruvi::CycleStart getCycleStart() const { return cycleStartOf (apvts.state); }
    void setCycleStart (zozaruvi::CycleStart newCycleStart) { setCycleStart (apvts.state, newCycleStart); }

    static zozaruvi::Stops stopsOf (const juce::ValueTree& state);
    static void setStops (juce::ValueTree& state, zozaruvi::Stops newStops);
    zozaruvi::Stops getStops() const { return stopsOf (apvts.state); }
    void setStops (zozaruvi::Stops newStops) { setStops (apvts.state, newStops); }

    juce::AudioProcessorValueTreeState apvts;
    zozaruvi::TurntableEngine engine;

    // Hears one parameter, registered for its ID alone, and writes the value each change carries
    // into that parameter's engine member. It knows its row from construction, so nothing is
    // searched on the thread that makes the change, which may be the audio thread. It stores only
    // that value: re-reading the others could store an older value of one of them over a newer
    // one written meanwhile by another thread.
    class EngineFeed final : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        EngineFeed (const zozaruvi::Parameter& parameterRow, zozaruvi::TurntableEngine& target)
            : row (parameterRow), engine (target)
        {}

        void parameterChanged (const juce::String&, float newValue) override { row.member.feed (engine, newValue); }

    private:
        const zozaruvi::Parameter& row;
        zozaruvi::TurntableEngine& engine;
    };

    // One per parameter, in table order.
    const std::vector<std::unique_ptr<EngineFeed>>& engineFeeds() const { return feeds; }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (WrapperType wrapper);
    void updateEngineParameters();
    void processSlice (juce::AudioBuffer<float>& block, float bpm, bool isPlaying,
                       const std::optional<zozaruvi::SongPosition>& songPosition);

    // The tree state's values, looked up once in table order for the push of all of them.
    std::array<std::atomic<float>*, zozaruvi::parameterCount> rawValues {};
    std::vector<std::unique_ptr<EngineFeed>> feeds;

    zozaruvi::GainPath gainPath;

    // Copies each setting's property into its engine member when it changes or a restored state
    // replaces the tree, and tells the host that the project has changed when the user chose.
    class SettingsFollower final : public juce::ValueTree::Listener
    {
    public:
        explicit SettingsFollower (OBZozaruviAudioProcessor& owner) : processor (owner) {}

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        void valueTreeRedirected (juce::ValueTree& tree) override;

    private:
        OBZozaruviAudioProcessor& processor;
    };

    SettingsFollower settingsFollower { *this };

    // Holds the wet copy of each block; sized in prepareToPlay so the audio thread never allocates.
    juce::AudioBuffer<float> wetBuffer;
    int preparedBlockSize = 0;
    double preparedSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OBZozaruviAudioProcessor)
};
