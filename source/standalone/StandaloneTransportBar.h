#pragma once

#include "editor/TitledLabel.h"
#include "standalone/StandaloneAudio.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zozaruvi
{
// The Standalone window's title-bar controls: what plays through the effect (the built-in loop,
// the audio input or a file), the tempo, typed into its field, the play/stop switch and the
// transport's state with its bar and beat. Every change is written to the settings at once.
class StandaloneTransportBar final : public juce::Component, private juce::Timer, private juce::Value::Listener
{
public:
    // `inputMuted` is the app's mute of the audio input, which matters only while the input is
    // the source: with a source of the app's own it is lifted, so that no warning stands in the
    // way, and the user's choice for the input comes back with the input.
    StandaloneTransportBar (StandaloneAudio& audioToShow, juce::PropertySet* settingsToKeep, juce::Value& inputMuted);
    ~StandaloneTransportBar() override;

    // The bar's component ID in the window.
    static constexpr auto componentId = "standaloneTransport";

    void resized() override;

    juce::ComboBox& sourceBox() { return sourceChoice; }
    juce::Label& tempoField() { return tempo; }
    juce::TextButton& playButton() { return play; }
    juce::Label& stateField() { return state; }

    // What choosing a file in the file dialog does; false, with a message shown, if it cannot play.
    bool openFile (const juce::File& file);

    // The field's text for a tempo: two decimals, as it can be set down to 0.01 BPM.
    static juce::String tempoText (double bpm);

    // "Stopped", or "Playing" with the bar and beat counted from 1.
    static juce::String stateText (bool playing, double beats);

    // The source box's items.
    enum SourceItem
    {
        loopItem = 1,
        inputItem,
        fileItem,
        openFileItem
    };

private:
    void timerCallback() override;
    void valueChanged (juce::Value&) override;
    void chooseSource();
    void showState();
    void showSource();
    void save();

    StandaloneAudio& audio;
    juce::PropertySet* settings;
    juce::Value mute;
    juce::ComboBox sourceChoice;
    TitledLabel tempo;
    juce::Label tempoUnit { {}, "BPM" };
    juce::TextButton play;
    TitledLabel state;
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace zozaruvi
