#include "standalone/StandaloneTransportBar.h"

#include <cmath>

namespace zozaruvi
{
namespace
{
const juce::String inputMutedKey { "sourceInputMuted" };
constexpr int refreshesPerSecond = 20;
} // namespace

StandaloneTransportBar::StandaloneTransportBar (StandaloneAudio& audioToShow, juce::PropertySet* settingsToKeep,
                                                juce::Value& inputMuted)
    : audio (audioToShow), settings (settingsToKeep)
{
    mute.referTo (inputMuted);
    mute.addListener (this);

    // Each control is named for screen readers; its value is what it shows.
    sourceChoice.setTitle ("Source");
    sourceChoice.setDescription ("What plays through the effect: the built-in loop, the audio input or a file");
    sourceChoice.setTooltip ("What plays through the effect");
    sourceChoice.onChange = [this] { chooseSource(); };

    // Boxed and with a text cursor, so that it reads as a field to type into.
    tempo.setEditable (true);
    tempo.setJustificationType (juce::Justification::centredRight);
    tempo.setColour (juce::Label::outlineColourId, findColour (juce::ComboBox::outlineColourId));
    tempo.setColour (juce::Label::backgroundColourId, findColour (juce::ComboBox::backgroundColourId));
    tempo.setMouseCursor (juce::MouseCursor::IBeamCursor);
    tempo.setTooltip ("Tempo of the Standalone app's transport, 0.01 to 999 BPM: click to type");
    tempo.setTitle ("Tempo");
    tempo.setDescription ("Tempo of the transport in BPM, 0.01 to 999: press to type");
    // Read with the tempo field's description, not on its own.
    tempoUnit.setAccessible (false);
    tempo.onTextChange = [this] {
        const auto typed = tempo.getText().trim();
        if (typed.containsAnyOf ("0123456789"))
            audio.transport.setBpm (typed.getDoubleValue());
        save();
        showState();
    };

    play.setClickingTogglesState (true);
    play.setTitle ("Play");
    play.setDescription ("Starts and stops the transport");
    play.onClick = [this] {
        audio.transport.setPlaying (play.getToggleState());
        save();
        showState();
    };

    state.setTooltip ("The transport's state, and while it plays the bar and beat");
    state.setTitle ("Transport");
    state.setDescription ("The transport's state, and while it plays the bar and beat");

    for (auto* child : std::initializer_list<juce::Component*> { &sourceChoice, &tempo, &tempoUnit, &play, &state })
        addAndMakeVisible (child);
    showSource();
    showState();
    startTimerHz (refreshesPerSecond);
}

StandaloneTransportBar::~StandaloneTransportBar() { mute.removeListener (this); }

juce::String StandaloneTransportBar::tempoText (double bpm) { return juce::String (bpm, 2); }

juce::String StandaloneTransportBar::stateText (bool playing, double beats)
{
    if (! playing)
        return "Stopped";
    const auto beat = (juce::int64) std::floor (beats);
    return "Playing " + juce::String (beat / 4 + 1) + "." + juce::String (beat % 4 + 1);
}

void StandaloneTransportBar::resized()
{
    auto area = getLocalBounds();
    // Left of the window's centred title, with room for "Playing 12.4".
    sourceChoice.setBounds (area.removeFromLeft (90));
    area.removeFromLeft (4);
    tempo.setBounds (area.removeFromLeft (48));
    tempoUnit.setBounds (area.removeFromLeft (30));
    play.setBounds (area.removeFromLeft (44));
    area.removeFromLeft (4);
    state.setBounds (area);
}

bool StandaloneTransportBar::openFile (const juce::File& file)
{
    const auto error = audio.playFile (file);
    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Cannot play this file", error);
    save();
    showSource();
    return error.isEmpty();
}

void StandaloneTransportBar::chooseSource()
{
    switch (sourceChoice.getSelectedId())
    {
        case loopItem: audio.playLoop(); break;
        case inputItem: audio.playInput(); break;
        case fileItem: openFile (audio.file()); return;
        case openFileItem:
            chooser = std::make_unique<juce::FileChooser> ("Play a WAV or AIFF file through the effect", audio.file(),
                                                           "*.wav;*.aif;*.aiff");
            chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [this] (const juce::FileChooser& chosen) {
                                      if (chosen.getResult() != juce::File())
                                          openFile (chosen.getResult());
                                      else
                                          showSource();
                                  });
            return;
        default: return;
    }
    save();
    showSource();
}

void StandaloneTransportBar::showSource()
{
    sourceChoice.clear (juce::dontSendNotification);
    sourceChoice.addItem ("Built-in loop", loopItem);
    sourceChoice.addItem ("Audio input", inputItem);
    if (audio.file() != juce::File())
        sourceChoice.addItem (audio.file().getFileName(), fileItem);
    sourceChoice.addItem ("Open file...", openFileItem);

    const auto source = audio.source();
    sourceChoice.setSelectedId (source == StandaloneSource::input  ? inputItem
                                : source == StandaloneSource::file ? fileItem
                                                                   : loopItem,
                                juce::dontSendNotification);

    const auto inputIsHeard = source == StandaloneSource::input;
    mute = inputIsHeard && (settings == nullptr || settings->getBoolValue (inputMutedKey, true));
}

void StandaloneTransportBar::valueChanged (juce::Value&)
{
    if (audio.source() == StandaloneSource::input && settings != nullptr)
        settings->setValue (inputMutedKey, (bool) mute.getValue());
}

void StandaloneTransportBar::showState()
{
    tempo.setText (tempoText (audio.transport.bpm()), juce::dontSendNotification);
    play.setToggleState (audio.transport.isPlaying(), juce::dontSendNotification);
    play.setButtonText (audio.transport.isPlaying() ? "Stop" : "Play");
    timerCallback();
}

void StandaloneTransportBar::timerCallback()
{
    state.setText (stateText (audio.transport.isPlaying(), audio.beatsShown()), juce::dontSendNotification);
    audio.releaseRetiredSource();
}

void StandaloneTransportBar::save()
{
    if (settings != nullptr)
        audio.saveTo (*settings);
}
} // namespace zozaruvi
