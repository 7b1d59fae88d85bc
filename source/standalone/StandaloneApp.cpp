// The Standalone app: JUCE's own window and plug-in holder, with the app's transport in the
// window's title bar beside the Options button. Built into the Standalone app only, which sets
// JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP.
#include "standalone/StandaloneTransportBar.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// After the modules it builds on, which it does not include itself.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class StandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow (const juce::String& title, std::unique_ptr<juce::StandalonePluginHolder> holder)
        : juce::StandaloneFilterWindow (
            title, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            std::move (holder)),
          transportBar (zozaruvi::StandaloneTransport::get(), pluginHolder->settings.get())
    {
        juce::Component::addAndMakeVisible (transportBar);
        resized();
    }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();
        // Right of the Options button, which JUCE places at x 8 to 68.
        transportBar.setBounds (76, 3, 170, getTitleBarHeight() - 6);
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
        // Before the plug-in is created and plays, so that its first block has the remembered tempo.
        auto* settings = properties.getUserSettings();
        zozaruvi::StandaloneTransport::get().loadFrom (*settings);

        auto holder = std::make_unique<juce::StandalonePluginHolder> (settings, false);
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            holderWithoutWindow = std::move (holder);
            return;
        }

        window = std::make_unique<StandaloneWindow> (getApplicationName(), std::move (holder));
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
    std::unique_ptr<juce::StandalonePluginHolder> holderWithoutWindow;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }
