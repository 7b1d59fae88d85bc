// The Standalone app as its user meets it: the source and transport in the window's title bar,
// the settings that keep them, the app's audio path that plays the source into the plug-in with
// the transport as its playhead, and the app's start-up.
#include "EditorTestSupport.h"
#include "TestPlayHead.h"
#include "loop/DefaultLoop.h"
#include "processor/PluginProcessor.h"
#include "processor/Presets.h"
#include "standalone/StandaloneTransportBar.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
using zozaruvi::StandaloneAudio;
using zozaruvi::StandaloneSource;
using zozaruvi::StandaloneTransport;
using zozaruvi::StandaloneTransportBar;
using zozaruvi::test::mouseEventOn;
using zozaruvi::test::pumpUntil;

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

// Keeps what reaches a plug-in: its input and the playhead's position at each block.
class Probe final : public juce::AudioProcessor
{
public:
    Probe()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {}

    struct Block
    {
        juce::AudioPlayHead::PositionInfo position;
        int length;
    };

    std::vector<float> left, right;
    std::vector<Block> blocks;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto length = buffer.getNumSamples();
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
        right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + length);
        const auto position = getPlayHead() != nullptr ? getPlayHead()->getPosition() : juce::nullopt;
        blocks.push_back ({ position.orFallback (juce::AudioPlayHead::PositionInfo {}), length });
    }

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "probe"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// The app's audio path playing a plug-in as the app's device callback does, fed with a device
// input of `inputValue` on both channels.
struct AppAudio
{
    explicit AppAudio (juce::AudioProcessor& processorToPlay) : processor (processorToPlay)
    {
        player.audioDeviceAboutToStart (&device);
        player.setProcessor (&processor);
        processor.setPlayHead (&audio.playHead);
        audio.prepare (rate);
    }

    ~AppAudio()
    {
        player.audioDeviceStopped();
        player.setProcessor (nullptr);
    }

    // Device blocks of 700 samples, more than the app's pieces of 512.
    void run (int numSamples, float inputValue = 0.25f, bool inputMuted = false)
    {
        constexpr auto deviceBlock = 700;
        std::vector<float> in ((size_t) deviceBlock, inputValue), outLeft ((size_t) deviceBlock),
            outRight ((size_t) deviceBlock);
        for (auto start = 0; start < numSamples; start += deviceBlock)
        {
            const auto length = juce::jmin (deviceBlock, numSamples - start);
            const float* inputs[] { in.data(), in.data() };
            float* outputs[] { outLeft.data(), outRight.data() };
            audio.process (player, inputs, 2, outputs, 2, length, {}, inputMuted);
            output.insert (output.end(), outLeft.begin(), outLeft.begin() + length);
        }
    }

    juce::AudioProcessor& processor;
    StandaloneAudio audio;
    StereoDevice device;
    juce::AudioProcessorPlayer player;
    std::vector<float> output;
};

// A stereo float WAV of 1000 frames at 24 kHz, its right channel the left's negative.
float fileSample (int frame) { return (float) (frame % 100) / 128.0f; }

juce::File writeTestFile (const juce::File& file)
{
    juce::AudioBuffer<float> audio (2, 1000);
    for (auto i = 0; i < audio.getNumSamples(); ++i)
    {
        audio.setSample (0, i, fileSample (i));
        audio.setSample (1, i, -fileSample (i));
    }
    file.deleteFile();
    const std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), 24000.0, 2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

struct TestFile
{
    juce::TemporaryFile temporary { ".wav" };
    juce::File file = writeTestFile (temporary.getFile());
};

bool differsWithin (const std::vector<float>& a, const std::vector<float>& b, double fromSeconds, double toSeconds)
{
    for (auto i = static_cast<size_t> (fromSeconds * rate); i < static_cast<size_t> (toSeconds * rate); ++i)
        if (std::abs (a[i] - b[i]) > 1.0e-4f)
            return true;
    return false;
}

// Three seconds of a constant input through the plug-in, played by the app's audio path.
std::vector<float> playInTheApp (double bpm, bool playing)
{
    OBZozaruviAudioProcessor processor;
    AppAudio app (processor);
    app.audio.playInput();
    app.audio.transport.setBpm (bpm);
    app.audio.transport.setPlaying (playing);
    app.run ((int) (3.0 * rate));
    return app.output;
}
} // namespace

// The built-in loop plays at the transport's tempo like a record: at 120 BPM, the tempo it was
// made at, sample for sample; at 60 BPM at half speed. A file plays at its own rate, resampled to
// the device's (24 kHz to 48 kHz: every other sample is the file's) and looped after its 1000
// frames. The input is heard unless muted; while stopped, the app's own sources are silent.
TEST (StandaloneApp, SourcesReachThePluginsInput)
{
    const auto loop = zozaruvi::makeDefaultLoop (StandaloneAudio::loopBpm);
    const TestFile testFile;

    struct Case
    {
        const char* name;
        StandaloneSource source;
        double bpm;
        bool playing, inputMuted;
        std::function<float (int)> left, right; // the input expected at a sample, checked at even samples
    };
    const auto loopAt = [&loop] (int channel, int at) { return loop.getSample (channel, at); };
    for (const auto& c : {
             Case { "loop at 120", StandaloneSource::loop, 120.0, true, false, [&] (int i) { return loopAt (0, i); },
                    [&] (int i) { return loopAt (1, i); } },
             Case { "loop at 60", StandaloneSource::loop, 60.0, true, false, [&] (int i) { return loopAt (0, i / 2); },
                    [&] (int i) { return loopAt (1, i / 2); } },
             Case { "loop stopped", StandaloneSource::loop, 120.0, false, false, [] (int) { return 0.0f; },
                    [] (int) { return 0.0f; } },
             Case { "file", StandaloneSource::file, 60.0, true, true, [] (int i) { return fileSample (i / 2 % 1000); },
                    [] (int i) { return -fileSample (i / 2 % 1000); } },
             Case { "input", StandaloneSource::input, 120.0, true, false, [] (int) { return 0.25f; },
                    [] (int) { return 0.25f; } },
             Case { "input muted", StandaloneSource::input, 120.0, true, true, [] (int) { return 0.0f; },
                    [] (int) { return 0.0f; } },
         })
    {
        Probe probe;
        AppAudio app (probe);
        if (c.source == StandaloneSource::loop)
            app.audio.playLoop();
        else if (c.source == StandaloneSource::input)
            app.audio.playInput();
        else
            ASSERT_EQ (app.audio.playFile (testFile.file), "");
        app.audio.transport.setBpm (c.bpm);
        app.audio.transport.setPlaying (c.playing);
        app.run (5000, 0.25f, c.inputMuted);

        ASSERT_EQ (probe.left.size(), 5000u) << c.name;
        auto mismatches = 0;
        for (auto i = 0; i < 5000; i += 2)
            if (! juce::exactlyEqual (probe.left[(size_t) i], c.left (i))
                || ! juce::exactlyEqual (probe.right[(size_t) i], c.right (i)))
                ++mismatches;
        EXPECT_EQ (mismatches, 0) << c.name;
    }
}

// The plug-in gets the transport as a host's playhead: tempo, play state and a 4/4 song position
// that starts at 0 when the transport starts and moves on with each block played (the device's
// blocks of 700 samples reach it in pieces of 512 and 188), and stands still while stopped.
TEST (StandaloneApp, PlayHeadReportsTheTransportFromEachStart)
{
    Probe probe;
    AppAudio app (probe);
    app.audio.transport.setBpm (90.0);
    app.run (1400);
    app.audio.transport.setPlaying (false);
    app.run (700);
    app.audio.transport.setPlaying (true);
    app.run (700);

    struct Expected
    {
        int length;
        juce::int64 time;
        bool playing;
    };
    const Expected expected[] { { 512, 0, true },     { 188, 512, true },   { 512, 700, true }, { 188, 1212, true },
                                { 512, 1400, false }, { 188, 1400, false }, { 512, 0, true },   { 188, 512, true } };
    ASSERT_EQ (probe.blocks.size(), std::size (expected));
    for (size_t i = 0; i < probe.blocks.size(); ++i)
    {
        const auto& position = probe.blocks[i].position;
        const auto beats = (double) expected[i].time * 90.0 / 60.0 / rate;
        EXPECT_EQ (probe.blocks[i].length, expected[i].length) << i;
        EXPECT_EQ (position.getIsPlaying(), expected[i].playing) << i;
        EXPECT_EQ (position.getBpm().orFallback (0.0), 90.0) << i;
        EXPECT_EQ (position.getTimeInSamples().orFallback (-1), expected[i].time) << i;
        EXPECT_NEAR (position.getPpqPosition().orFallback (-1.0), beats, 1.0e-9) << i;
        EXPECT_EQ (position.getPpqPositionOfLastBarStart().orFallback (-1.0), 0.0) << i;
        const auto signature = position.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature { 0, 0 });
        EXPECT_EQ (signature.numerator, 4) << i;
        EXPECT_EQ (signature.denominator, 4) << i;
    }

    // Three bars and a beat and a half in: the last bar line is at 12 quarter notes.
    app.run ((int) (13.5 * 60.0 / 90.0 * rate) - 700);
    const auto& last = probe.blocks.back().position;
    EXPECT_EQ (last.getPpqPositionOfLastBarStart().orFallback (-1.0), 12.0);
    EXPECT_EQ (last.getBarCount().orFallback (-1), 3);
}

// Stop and Play start the loop or the file from its start again, as they start the transport: what
// reaches the plug-in after the second start is what reached it after the first.
TEST (StandaloneApp, StopAndPlayRestartTheSourceFromItsStart)
{
    const TestFile testFile;
    for (const auto source : { StandaloneSource::loop, StandaloneSource::file })
    {
        Probe probe;
        AppAudio app (probe);
        if (source == StandaloneSource::loop)
            app.audio.playLoop();
        else
            ASSERT_EQ (app.audio.playFile (testFile.file), "");
        // 5100 samples are 2550 of the file's frames, which repeat every 100: not back at a start.
        app.run (5100);
        app.audio.transport.setPlaying (false);
        app.run (700);
        app.audio.transport.setPlaying (true);
        app.run (5000);

        ASSERT_EQ (probe.left.size(), 10800u);
        EXPECT_TRUE (std::equal (probe.left.begin() + 5800, probe.left.end(), probe.left.begin()))
            << (source == StandaloneSource::loop ? "loop" : "file");
    }
}

// A file the app cannot play is refused with a message, and the source stays as it was: a WAV
// whose header promises no sample frames holds no audio.
TEST (StandaloneApp, AFileWithoutAudioIsRefused)
{
    const juce::TemporaryFile noFrames (".wav"), notAudio (".wav");
    {
        const std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (noFrames.getFile()), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
    }
    ASSERT_TRUE (notAudio.getFile().replaceWithText ("not a recording"));

    for (const auto& [file, message] : { std::pair { noFrames.getFile(), " holds no audio." },
                                         { notAudio.getFile(), " cannot be read as a WAV or AIFF file." } })
    {
        StandaloneAudio audio;
        audio.playLoop();
        EXPECT_EQ (audio.playFile (file), file.getFileName() + message);
        EXPECT_EQ (audio.source(), StandaloneSource::loop) << file.getFileName();
    }
}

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

// A plug-in follows its host's playhead, whatever the app's transport says: with the app stopped
// at 60 BPM, a VST3 instance whose host plays at 120 BPM still scratches at 1 s.
TEST (StandaloneApp, PluginFormatsFollowTheirHostNotTheAppsTransport)
{
    const auto passedThrough = playInTheApp (120.0, false);

    StandaloneAudio app;
    app.transport.setBpm (60.0);
    app.transport.setPlaying (false);

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    OBZozaruviAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    TestPlayHead host (120.0, true);
    processor.setPlayHead (&host);
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> output;
    while (output.size() < (size_t) (3.0 * rate))
    {
        for (auto channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.25f, blockSize);
        processor.processBlock (block, midi);
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    EXPECT_TRUE (differsWithin (output, passedThrough, 1.0, 1.1));
}

// A fresh install plays the built-in loop at 120 BPM.
TEST (StandaloneApp, FirstStartPlaysTheLoop)
{
    StandaloneAudio audio;
    audio.loadFrom (juce::PropertySet {});
    EXPECT_TRUE (audio.transport.isPlaying());
    EXPECT_DOUBLE_EQ (audio.transport.bpm(), 120.0);
    EXPECT_EQ (audio.source(), StandaloneSource::loop);
}

// The tempo typed into the title bar's field, limited to 0.01 to 999 BPM, and the play switch,
// kept in the app's settings at once and read back by the next start of the app.
TEST (StandaloneApp, TitleBarSetsTheTransportAndItsSettingsKeepIt)
{
    StandaloneAudio audio;
    juce::PropertySet settings;
    juce::Value inputMuted { true };
    StandaloneTransportBar bar (audio, &settings, inputMuted);
    bar.setBounds (0, 0, 300, 20);
    auto& transport = audio.transport;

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

// A screen reader names each of the title bar's controls and reads what it shows; the play
// switch's press starts and stops the transport, and the tempo field's opens it for typing.
TEST (StandaloneApp, TitleBarControlsAreNamedForScreenReaders)
{
    StandaloneAudio audio;
    juce::PropertySet settings;
    juce::Value inputMuted { true };
    StandaloneTransportBar bar (audio, &settings, inputMuted);
    bar.setBounds (0, 0, 300, 20);
    bar.addToDesktop (0); // a handler exists only for a component in a window

    struct Named
    {
        juce::Component& control;
        const char* title;
        const char* value;
    };
    for (const auto& named :
         { Named { bar.sourceBox(), "Source", "Built-in loop" }, Named { bar.tempoField(), "Tempo", "120.00" },
           Named { bar.playButton(), "Play", "On" }, Named { bar.stateField(), "Transport", "Playing 1.1" } })
    {
        auto* handler = named.control.getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << named.title;
        EXPECT_EQ (handler->getTitle(), named.title);
        EXPECT_TRUE (handler->getDescription().isNotEmpty()) << named.title;
        ASSERT_NE (handler->getValueInterface(), nullptr) << named.title;
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), named.value) << named.title;
    }

    EXPECT_TRUE (
        bar.playButton().getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (pumpUntil ([&] { return ! audio.transport.isPlaying(); }));
    EXPECT_EQ (bar.playButton().getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "Off");

    EXPECT_TRUE (
        bar.tempoField().getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (bar.tempoField().isBeingEdited());
    bar.tempoField().hideEditor (true);
}

// The source chosen in the title bar, kept in the settings; the input's mute, and with it JUCE's
// "Audio input is muted" banner, only while the input is the source, where the user's choice
// comes back; the state field, stopped or playing with the bar and beat as the audio moves on.
TEST (StandaloneApp, TitleBarChoosesTheSourceAndShowsTheState)
{
    const TestFile testFile;
    Probe probe;
    AppAudio app (probe);
    app.audio.playLoop();
    juce::PropertySet settings;
    juce::Value inputMuted { true };
    StandaloneTransportBar bar (app.audio, &settings, inputMuted);
    bar.setBounds (0, 0, 300, 20);

    auto& box = bar.sourceBox();
    EXPECT_EQ (box.getText(), "Built-in loop");
    EXPECT_FALSE ((bool) inputMuted.getValue());

    box.setSelectedId (StandaloneTransportBar::inputItem, juce::sendNotificationSync);
    EXPECT_EQ (app.audio.source(), StandaloneSource::input);
    EXPECT_TRUE ((bool) inputMuted.getValue());
    inputMuted = false; // "Unmute Input"
    ASSERT_TRUE (pumpUntil ([&] { return settings.containsKey ("sourceInputMuted"); }));

    EXPECT_TRUE (bar.openFile (testFile.file));
    EXPECT_EQ (box.getText(), testFile.file.getFileName());
    EXPECT_FALSE ((bool) inputMuted.getValue());
    EXPECT_EQ (settings.getValue ("source"), "file");

    box.setSelectedId (StandaloneTransportBar::inputItem, juce::sendNotificationSync);
    EXPECT_FALSE ((bool) inputMuted.getValue());
    box.setSelectedId (StandaloneTransportBar::fileItem, juce::sendNotificationSync);

    StandaloneAudio restarted;
    restarted.loadFrom (settings);
    EXPECT_EQ (restarted.source(), StandaloneSource::file);
    EXPECT_EQ (restarted.file(), testFile.file);

    // 120 BPM: 2.25 s is bar 2, beat 1, a quarter of the way in.
    EXPECT_EQ (bar.stateField().getText(), "Playing 1.1");
    app.run ((int) (2.25 * rate));
    EXPECT_TRUE (pumpUntil ([&] { return bar.stateField().getText() == "Playing 2.1"; })) << bar.stateField().getText();
    bar.playButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return bar.stateField().getText() == "Stopped"; })) << bar.stateField().getText();
}

// The app's start-up brings back what the settings file in the user's home keeps: tempo, play
// state and source, shown in the window's title bar.
TEST (StandaloneApp, StartUpRestoresTheTransportAndSource)
{
    const TestFile testFile;
    const juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    {
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        juce::PropertiesFile stored (options);
        stored.setValue ("transportBpm", 90.5);
        stored.setValue ("transportPlaying", false);
        stored.setValue ("source", "file");
        stored.setValue ("sourceFile", testFile.file.getFullPathName());
        ASSERT_TRUE (stored.save());
    }

    std::unique_ptr<juce::JUCEApplicationBase> app (juce_CreateApplication());
    app->initialise ({});

    StandaloneTransportBar* bar = nullptr;
    for (auto i = 0; i < juce::Desktop::getInstance().getNumComponents() && bar == nullptr; ++i)
        bar = dynamic_cast<StandaloneTransportBar*> (
            juce::Desktop::getInstance().getComponent (i)->findChildWithID (StandaloneTransportBar::componentId));
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->tempoField().getText(), "90.50");
    EXPECT_EQ (bar->stateField().getText(), "Stopped");
    EXPECT_EQ (bar->sourceBox().getText(), testFile.file.getFileName());

    app->shutdown();
    app.reset();
    setenv ("HOME", previousHome.toRawUTF8(), 1);
}

// A newcomer's first start, before the app has kept any state of the plug-in, opens on a factory
// preset, so that the effect is heard at once; a later start brings back the state kept at the
// last quit instead.
TEST (StandaloneApp, FirstStartOpensOnAFactoryPresetAndLaterStartsOnTheKeptState)
{
    const juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    // The plug-in that the app's window shows.
    const auto pluginOfTheApp = []() -> OBZozaruviAudioProcessor* {
        std::function<juce::AudioProcessorEditor*(juce::Component&)> findEditor = [&findEditor] (juce::Component& c) {
            if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&c))
                return editor;
            for (auto* child : c.getChildren())
                if (auto* editor = findEditor (*child))
                    return editor;
            return static_cast<juce::AudioProcessorEditor*> (nullptr);
        };
        for (auto i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* editor = findEditor (*juce::Desktop::getInstance().getComponent (i)))
                return dynamic_cast<OBZozaruviAudioProcessor*> (&editor->processor);
        return nullptr;
    };

    const auto* preset = zozaruvi::presets::findPreset ("Quarter Brake");
    ASSERT_NE (preset, nullptr);
    {
        std::unique_ptr<juce::JUCEApplicationBase> app (juce_CreateApplication());
        app->initialise ({});
        auto* plugin = pluginOfTheApp();
        ASSERT_NE (plugin, nullptr);
        for (const auto& [id, value] : zozaruvi::presets::realValues (*preset))
            EXPECT_EQ (plugin->apvts.getRawParameterValue (id)->load(), value) << id;
        EXPECT_EQ (plugin->getCycleStart(), preset->cycleStart);
        EXPECT_EQ (plugin->getStops(), preset->stops);
        app->shutdown();
    }

    // The state JUCE's window keeps at quit: here a plug-in at its defaults but for depth 25.
    {
        OBZozaruviAudioProcessor kept;
        kept.apvts.getParameter ("depth")->setValueNotifyingHost (0.25f);
        juce::MemoryBlock state;
        kept.getStateInformation (state);

        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        juce::PropertiesFile stored (options);
        stored.setValue ("filterState", state.toBase64Encoding());
        ASSERT_TRUE (stored.save());
    }
    {
        std::unique_ptr<juce::JUCEApplicationBase> app (juce_CreateApplication());
        app->initialise ({});
        auto* plugin = pluginOfTheApp();
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (plugin->apvts.getRawParameterValue ("depth")->load(), 25.0f);
        EXPECT_EQ (plugin->apvts.getRawParameterValue ("speed")->load(), zozaruvi::parameters::speed.defaultValue);
        app->shutdown();
    }
    setenv ("HOME", previousHome.toRawUTF8(), 1);
}
