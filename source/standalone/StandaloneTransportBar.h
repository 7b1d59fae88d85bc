#pragma once

#include "standalone/StandaloneTransport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zozaruvi
{
// The tempo, typed into its field, and the play/stop switch, for the Standalone window's title
// bar; every change is written to the settings at once.
class StandaloneTransportBar final : public juce::Component
{
public:
    StandaloneTransportBar (StandaloneTransport& transportToShow, juce::PropertySet* settingsToKeep);

    void resized() override;

    juce::Label& tempoField() { return tempo; }
    juce::TextButton& playButton() { return play; }

    // The field's text for a tempo: two decimals, as it can be set down to 0.01 BPM.
    static juce::String tempoText (double bpm);

private:
    void showState();
    void save();

    StandaloneTransport& transport;
    juce::PropertySet* settings;
    juce::Label tempo;
    juce::Label tempoUnit { {}, "BPM" };
    juce::TextButton play;
};
} // namespace zozaruvi
