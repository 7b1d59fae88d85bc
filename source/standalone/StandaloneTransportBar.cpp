#include "standalone/StandaloneTransportBar.h"

namespace zozaruvi
{
StandaloneTransportBar::StandaloneTransportBar (StandaloneTransport& transportToShow, juce::PropertySet* settingsToKeep)
    : transport (transportToShow), settings (settingsToKeep)
{
    tempo.setEditable (true);
    tempo.setJustificationType (juce::Justification::centredRight);
    tempo.setTooltip ("Tempo of the Standalone app's transport, 0.01 to 999 BPM");
    tempo.onTextChange = [this] {
        const auto typed = tempo.getText().trim();
        if (typed.containsAnyOf ("0123456789"))
            transport.setBpm (typed.getDoubleValue());
        save();
        showState();
    };

    play.setClickingTogglesState (true);
    play.onClick = [this] {
        transport.setPlaying (play.getToggleState());
        save();
        showState();
    };

    addAndMakeVisible (tempo);
    addAndMakeVisible (tempoUnit);
    addAndMakeVisible (play);
    showState();
}

juce::String StandaloneTransportBar::tempoText (double bpm) { return juce::String (bpm, 2); }

void StandaloneTransportBar::resized()
{
    auto area = getLocalBounds();
    play.setBounds (area.removeFromRight (56));
    area.removeFromRight (4);
    tempoUnit.setBounds (area.removeFromRight (34));
    tempo.setBounds (area);
}

void StandaloneTransportBar::showState()
{
    tempo.setText (tempoText (transport.bpm()), juce::dontSendNotification);
    play.setToggleState (transport.isPlaying(), juce::dontSendNotification);
    play.setButtonText (transport.isPlaying() ? "Stop" : "Play");
}

void StandaloneTransportBar::save()
{
    if (settings != nullptr)
        transport.saveTo (*settings);
}
} // namespace zozaruvi
