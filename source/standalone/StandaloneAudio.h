#pragma once

#include "standalone/StandaloneTransport.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace zozaruvi
{
// What the Standalone app plays through the effect.
enum class StandaloneSource
{
    loop,
    input,
    file
};

// The playhead the app gives the processor: the transport's tempo and play state, and a song
// position in 4/4 that starts at 0 whenever the transport starts and advances with the samples
// played. The audio thread writes it before each processor block, which reads it on that thread.
class StandalonePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    PositionInfo position;
};

// The app's audio path between the audio device and the plug-in's player: the source (the
// built-in loop, an audio file or the device's input) as the processor's input, and the
// transport as its playhead.
class StandaloneAudio
{
public:
    StandaloneAudio();
    ~StandaloneAudio();

    // The built-in loop's tempo: the loop plays at the transport's tempo by playing faster or
    // slower than it was made, like a record.
    static constexpr double loopBpm = 120.0;

    // Message thread, before the device runs or while it starts.
    void prepare (double deviceSampleRate) { sampleRate.store (deviceSampleRate, std::memory_order_relaxed); }

    // Audio thread: the device's block, passed to the player in pieces no longer than the
    // prepared source buffers, each with its own playhead position.
    void process (juce::AudioIODeviceCallback& player, const float* const* deviceInputs, int numDeviceInputs,
                  float* const* outputs, int numOutputs, int numSamples,
                  const juce::AudioIODeviceCallbackContext& context, bool inputMuted);

    // Message thread: the source to play. A file is read whole here; the error is empty on success.
    void playLoop();
    void playInput();
    juce::String playFile (const juce::File& file);

    StandaloneSource source() const { return chosen; }
    const juce::File& file() const { return chosenFile; }

    // Message thread, now and then: frees the source audio the audio thread has let go of.
    void releaseRetiredSource();

    // For the window: the song position in beats (0 while stopped), as of the last block played.
    double beatsShown() const { return shownBeats.load (std::memory_order_relaxed); }

    // Transport and source; a source that cannot be read any more gives way to the loop.
    void loadFrom (const juce::PropertySet& settings);
    void saveTo (juce::PropertySet& settings) const;

    StandaloneTransport transport;
    StandalonePlayHead playHead;

private:
    struct SourceAudio
    {
        juce::AudioBuffer<float> audio; // no channels: the device's input
        double sampleRate = 0.0;
        bool followsTempo = false;
    };

    void publish (std::unique_ptr<SourceAudio> next);
    void takeNewSource();
    void renderSource (int numSamples, double bpm, double rate);

    static constexpr int pieceSize = 512;
    static constexpr int maxChannels = 64;

    StandaloneSource chosen = StandaloneSource::loop;
    juce::File chosenFile;

    // The message thread hands a source over through `pending`; the audio thread takes it and
    // hands the one it replaces back through `retired`, for the message thread to free.
    std::atomic<SourceAudio*> pending { nullptr };
    std::atomic<SourceAudio*> retired { nullptr };
    SourceAudio* current = nullptr;

    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<double> shownBeats { 0.0 };

    // Audio thread only.
    juce::AudioBuffer<float> sourceBlock { 2, pieceSize };
    std::array<const float*, maxChannels> inputPointers {};
    std::array<float*, maxChannels> outputPointers {};
    bool wasPlaying = false;
    juce::int64 samplesPlayed = 0;
    double beatsPlayed = 0.0;
    double sourcePosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE (StandaloneAudio)
};
} // namespace zozaruvi
