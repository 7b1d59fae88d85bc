// The Standalone app's own transport, as its user meets it: the tempo field and play switch in
// the window's title bar, the settings that keep them, and the sound of the plug-in driven by the
// app's audio player (which reports no tempo and no play state of its own).
#include "EditorTestSupport.h"
#include "TestPlayHead.h"
#include "processor/PluginProcessor.h"
#include "standalone/StandaloneTransportBar.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using zozaruvi::StandaloneTransport;
using zozaruvi::StandaloneTransportBar;
using zozaruvi::test::mouseEventOn;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// An audio device that is never opened: the player only reads its format when it starts.
class StereoDevice final : public juce::AudioIODevice
{
public:
    StereoDevice() : juce::AudioIODevice ("test", "test") {}

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

// Three seconds of a 220 Hz sine through the plug-in, played by the app's audio player. In the
// Standalone app the plug-in has no playhead of its own; a plug-in format gets the host's.
std::vector<float> play (juce::AudioProcessor::WrapperType format, juce::AudioPlayHead* hostPlayHead = nullptr)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (format);
    OBZozaruviAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor.setPlayHead (hostPlayHead);

    StereoDevice device;
    juce::AudioProcessorPlayer player;
    player.setProcessor (&processor);
    player.audioDeviceAboutToStart (&device);

    std::vector<float> output;
    std::vector<float> in (blockSize), outLeft (blockSize), outRight (blockSize);
    for (auto start = 0; start < static_cast<int> (3.0 * rate); start += blockSize)
    {
        for (auto i = 0; i < blockSize; ++i)
            in[(size_t) i] =
                0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) (start + i) / (float) rate);
        const float* inputs[] { in.data(), in.data() };
        float* outputs[] { outLeft.data(), outRight.data() };
        player.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, blockSize, {});
        output.insert (output.end(), outLeft.begin(), outLeft.end());
    }

    player.audioDeviceStopped();
    player.setProcessor (nullptr);
    return output;
}

std::vector<float> playInTheApp (double bpm, bool playing)
{
    StandaloneTransport::get().setBpm (bpm);
    StandaloneTransport::get().setPlaying (playing);
    const auto output = play (juce::AudioProcessor::wrapperType_Standalone);
    StandaloneTransport::get().setBpm (StandaloneTransport::defaultBpm);
    StandaloneTransport::get().setPlaying (true);
    return output;
}

bool differsWithin (const std::vector<float>& a, const std::vector<float>& b, double fromSeconds, double toSeconds)
{
    for (auto i = static_cast<size_t> (fromSeconds * rate); i < static_cast<size_t> (toSeconds * rate); ++i)
        if (std::abs (a[i] - b[i]) > 1.0e-4f)
            return true;
    return false;
}
} // namespace

// With the defaults a gesture ("1/16") starts every cycle ("1/2", two beats): at 120 BPM at 0 s, 1 s
// and 2 s, at 60 BPM at 0 s and 2 s. Stopped, the app lets the input through, like a stopped host.
TEST (StandaloneApp, ScratchesAtItsTransportsTempoAndPassesTheInputWhenStopped)
{
    const auto passedThrough = playInTheApp (120.0, false);

    struct Case
    {
        double bpm;
        bool playing;
        bool gestureAt0, gestureAt1, gestureAt2;
    };
    for (const auto& c : { Case { 120.0, true, true, true, true }, Case { 60.0, true, true, false, true },
                           Case { 60.0, false, false, false, false } })
    {
        const auto output = playInTheApp (c.bpm, c.playing);
        EXPECT_EQ (differsWithin (output, passedThrough, 0.0, 0.1), c.gestureAt0)
            << c.bpm << " BPM, playing " << c.playing;
        EXPECT_EQ (differsWithin (output, passedThrough, 1.0, 1.1), c.gestureAt1)
            << c.bpm << " BPM, playing " << c.playing;
        EXPECT_EQ (differsWithin (output, passedThrough, 2.0, 2.1), c.gestureAt2)
            << c.bpm << " BPM, playing " << c.playing;
    }
}

// A plug-in follows its host, whatever the app's transport says: with the app stopped at 60 BPM,
// a VST3 instance whose host plays at 120 BPM still scratches at 1 s.
TEST (StandaloneApp, PluginFormatsFollowTheirHostNotTheAppsTransport)
{
    const auto passedThrough = playInTheApp (120.0, false);

    StandaloneTransport::get().setBpm (60.0);
    StandaloneTransport::get().setPlaying (false);
    TestPlayHead host (120.0, true);
    const auto output = play (juce::AudioProcessor::wrapperType_VST3, &host);
    StandaloneTransport::get().setBpm (StandaloneTransport::defaultBpm);
    StandaloneTransport::get().setPlaying (true);

    EXPECT_TRUE (differsWithin (output, passedThrough, 1.0, 1.1));
}

// The tempo typed into the title bar's field, limited to 0.01 to 999 BPM, and the play switch,
// kept in the app's settings at once and read back by the next start of the app.
TEST (StandaloneApp, TitleBarSetsTheTransportAndItsSettingsKeepIt)
{
    StandaloneTransport transport;
    juce::PropertySet settings;
    StandaloneTransportBar bar (transport, &settings);
    bar.setBounds (0, 0, 170, 20);

    EXPECT_DOUBLE_EQ (transport.bpm(), 120.0);
    EXPECT_TRUE (transport.isPlaying());
    EXPECT_EQ (bar.tempoField().getText(), "120.00");

    struct Typed
    {
        const char* text;
        double bpm;
        const char* shown;
    };
    for (const auto& typed :
         { Typed { "90.5", 90.5, "90.50" }, Typed { "0.01", 0.01, "0.01" }, Typed { "0", 0.01, "0.01" },
           Typed { "5000 BPM", 999.0, "999.00" }, Typed { "fast", 999.0, "999.00" }, Typed { "97", 97.0, "97.00" } })
    {
        bar.tempoField().setText (typed.text, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (transport.bpm(), typed.bpm) << typed.text;
        EXPECT_EQ (bar.tempoField().getText(), typed.shown) << typed.text;
        EXPECT_DOUBLE_EQ (settings.getDoubleValue ("transportBpm"), typed.bpm) << typed.text;
    }

    auto& button = bar.playButton();
    auto& asComponent = static_cast<juce::Component&> (button); // how the framework delivers mouse events
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    for (const auto expected : { false, true, false })
    {
        asComponent.mouseDown (mouseEventOn (button, centre));
        asComponent.mouseUp (mouseEventOn (button, centre));
        EXPECT_EQ (transport.isPlaying(), expected);
        EXPECT_EQ (button.getButtonText(), expected ? "Stop" : "Play");
        EXPECT_EQ (settings.getBoolValue ("transportPlaying", ! expected), expected);
    }

    StandaloneTransport restarted;
    restarted.loadFrom (settings);
    EXPECT_DOUBLE_EQ (restarted.bpm(), 97.0);
    EXPECT_FALSE (restarted.isPlaying());
}
