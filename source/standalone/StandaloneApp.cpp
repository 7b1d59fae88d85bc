// The Standalone app: JUCE's own window and plug-in holder, with the app's source and transport
// in the window's title bar beside the Options button and its audio path between the device and
// the plug-in. The Standalone app sets JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP, so that JUCE uses
// this application class.
#include "processor/Presets.h"
#include "standalone/StandaloneTransportBar.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// After the modules it builds on, which it does not include itself.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// What a newcomer hears at the app's first start, before any state of the plug-in has been saved:
// a factory preset rather than the defaults, so that the effect is heard at once.
constexpr auto firstStartPreset = "Quarter Brake";

// Comes first among the holder's bases, so that the audio path is there before the holder starts
// the audio device.
struct AudioPathOfTheApp
{
    zozaruvi::StandaloneAudio& audio;
};

// JUCE's holder with the app's audio path in its device callback, and the app's playhead given
// to every processor it creates. JUCE plays the processor from the device callback already while
// the holder is being made; the processor is prepared afresh once the playhead is in place, so
// that its first cycle starts with the transport.
class PluginHolder final : private AudioPathOfTheApp, public juce::StandalonePluginHolder
{
public:
    PluginHolder (zozaruvi::StandaloneAudio& audioPath, juce::PropertySet* settingsToUse)
        : AudioPathOfTheApp { audioPath }, juce::StandalonePluginHolder (settingsToUse, false)
    {
        if (auto* device = deviceManager.getCurrentAudioDevice())
            audio.prepare (device->getCurrentSampleRate());
        stopPlaying();
        givePlayHead();
        // JUCE's holder has restored the state it saved at the last quit, if there was one.
        if (settingsToUse == nullptr || ! settingsToUse->containsKey (savedStateKey))
            if (const auto* preset = zozaruvi::presets::findPreset (firstStartPreset))
                zozaruvi::presets::applyPreset (*preset, *processor);
        startPlaying();
    }

    void createPlugin() override
    {
        juce::StandalonePluginHolder::createPlugin();
        givePlayHead();
    }

private:
    // Where JUCE's holder keeps the plug-in's state in the app's settings.
    static constexpr auto savedStateKey = "filterState";

    void givePlayHead()
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->setPlayHead (&audio.playHead);
    }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        audio.process (player, inputs, numInputs, outputs, numOutputs, numSamples, context, muteInput);
    }

    // As JUCE's holder does, with the audio path told the device's rate.
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        audio.prepare (device->getCurrentSampleRate());
        emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(),
                             device->getCurrentBufferSizeSamples());
        emptyBuffer.clear();
        player.audioDeviceAboutToStart (device);
        player.setMidiOutput (deviceManager.getDefaultMidiOutput());
    }

    void audioDeviceStopped() override
    {
        player.setMidiOutput (nullptr);
        player.audioDeviceStopped();
        emptyBuffer.setSize (0, 0);
    }
};

class StandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow (const juce::String& title, std::unique_ptr<PluginHolder> holder, zozaruvi::StandaloneAudio& audio)
        : juce::StandaloneFilterWindow (
            title, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            std::move (holder)),
          transportBar (audio, pluginHolder->settings.get(), pluginHolder->getMuteInputValue())
    {
        transportBar.setComponentID (zozaruvi::StandaloneTransportBar::componentId);
        juce::Component::addAndMakeVisible (transportBar);
        resized();
    }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();
        // Right of the Options button, which JUCE places at x 8 to 68.
        transportBar.setBounds (76, 3, 300, getTitleBarHeight() - 6);
    }

private:
    zozaruvi::StandaloneTransportBar transportBar;
};

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Before the plug-in is created and plays, so that its first block has the remembered tempo
        // and source.
        auto* settings = properties.getUserSettings();
        audio.loadFrom (*settings);

        auto holder = std::make_unique<PluginHolder> (audio, settings);
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            holderWithoutWindow = std::move (holder);
            return;
        }

        window = std::make_unique<StandaloneWindow> (getApplicationName(), std::move (holder), audio);
        window->setVisible (true);
    }

    void shutdown() override
    {
        holderWithoutWindow = nullptr;
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (holderWithoutWindow != nullptr)
            holderWithoutWindow->savePluginState();
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // An open settings dialog closes first; the quit is asked for again once it has gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    juce::ApplicationProperties properties;
    // Outlives the holder, whose device callback uses it.
    zozaruvi::StandaloneAudio audio;
    std::unique_ptr<juce::StandalonePluginHolder> holderWithoutWindow;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }
