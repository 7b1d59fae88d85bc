#include "standalone/StandaloneAudio.h"

#include "loop/DefaultLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace zozaruvi
{
namespace
{
const juce::String sourceKey { "source" };
const juce::String sourceFileKey { "sourceFile" };

// Longer files would hold hundreds of megabytes in memory.
constexpr double longestFileSeconds = 30.0 * 60.0;

const char* sourceName (StandaloneSource source)
{
    switch (source)
    {
        case StandaloneSource::input: return "input";
        case StandaloneSource::file: return "file";
        case StandaloneSource::loop: break;
    }
    return "loop";
}
} // namespace

StandaloneAudio::StandaloneAudio() { sourceBlock.clear(); }

StandaloneAudio::~StandaloneAudio()
{
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete current;
}

void StandaloneAudio::publish (std::unique_ptr<SourceAudio> next)
{
    // One the audio thread never took is not in use.
    delete pending.exchange (next.release(), std::memory_order_acq_rel);
    releaseRetiredSource();
}

void StandaloneAudio::releaseRetiredSource() { delete retired.exchange (nullptr, std::memory_order_acq_rel); }

void StandaloneAudio::takeNewSource()
{
    // Until the message thread has freed the last one handed back, the current source plays on.
    if (retired.load (std::memory_order_acquire) != nullptr)
        return;
    if (auto* next = pending.exchange (nullptr, std::memory_order_acq_rel))
    {
        retired.store (current, std::memory_order_release);
        current = next;
    }
}

void StandaloneAudio::playLoop()
{
    auto loop = std::make_unique<SourceAudio>();
    loop->audio = makeDefaultLoop (loopBpm);
    loop->sampleRate = defaultLoopSampleRate;
    loop->followsTempo = true;
    publish (std::move (loop));
    chosen = StandaloneSource::loop;
}

void StandaloneAudio::playInput()
{
    publish (std::make_unique<SourceAudio>());
    chosen = StandaloneSource::input;
}

juce::String StandaloneAudio::playFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return file.getFileName() + " cannot be read as a WAV or AIFF file.";
    if (reader->lengthInSamples < 1 || reader->numChannels < 1 || ! (reader->sampleRate > 0.0))
        return file.getFileName() + " holds no audio.";
    if ((double) reader->lengthInSamples > longestFileSeconds * reader->sampleRate)
        return file.getFileName() + " is longer than 30 minutes.";

    auto audio = std::make_unique<SourceAudio>();
    const auto length = (int) reader->lengthInSamples;
    audio->audio.setSize (juce::jmin (2, (int) reader->numChannels), length);
    if (! reader->read (&audio->audio, 0, length, 0, true, true))
        return file.getFileName() + " cannot be read to its end.";
    audio->sampleRate = reader->sampleRate;

    publish (std::move (audio));
    chosen = StandaloneSource::file;
    chosenFile = file;
    return {};
}

void StandaloneAudio::loadFrom (const juce::PropertySet& settings)
{
    transport.loadFrom (settings);

    const auto source = settings.getValue (sourceKey, sourceName (StandaloneSource::loop));
    if (source == sourceName (StandaloneSource::input))
        playInput();
    else if (source != sourceName (StandaloneSource::file)
             || playFile (juce::File (settings.getValue (sourceFileKey))).isNotEmpty())
        playLoop();
}

void StandaloneAudio::saveTo (juce::PropertySet& settings) const
{
    transport.saveTo (settings);
    settings.setValue (sourceKey, sourceName (chosen));
    settings.setValue (sourceFileKey, chosenFile.getFullPathName());
}

void StandaloneAudio::renderSource (int numSamples, double bpm, double rate)
{
    const auto& audio = current->audio;
    const auto length = audio.getNumSamples();
    const auto step = current->sampleRate / rate * (current->followsTempo ? bpm / loopBpm : 1.0);

    for (auto channel = 0; channel < sourceBlock.getNumChannels(); ++channel)
    {
        const auto* from = audio.getReadPointer (juce::jmin (channel, audio.getNumChannels() - 1));
        auto* to = sourceBlock.getWritePointer (channel);
        auto position = sourcePosition;
        for (auto i = 0; i < numSamples; ++i)
        {
            const auto index = (int) position;
            const auto fraction = (float) (position - index);
            const auto next = index + 1 < length ? index + 1 : 0;
            to[i] = from[index] + fraction * (from[next] - from[index]);
            position += step;
            if (position >= length)
                position = std::fmod (position, (double) length);
        }
        if (channel == sourceBlock.getNumChannels() - 1)
            sourcePosition = position;
    }
}

void StandaloneAudio::process (juce::AudioIODeviceCallback& player, const float* const* deviceInputs,
                               int numDeviceInputs, float* const* outputs, int numOutputs, int numSamples,
                               const juce::AudioIODeviceCallbackContext& context, bool inputMuted)
{
    const auto rate = sampleRate.load (std::memory_order_relaxed);
    const auto numIns = juce::jmin (numDeviceInputs, maxChannels);
    const auto numOuts = juce::jmin (numOutputs, maxChannels);
    for (auto channel = numOuts; channel < numOutputs; ++channel)
        juce::FloatVectorOperations::clear (outputs[channel], numSamples);

    for (auto start = 0; start < numSamples; start += pieceSize)
    {
        const auto length = juce::jmin (pieceSize, numSamples - start);
        takeNewSource();

        const auto bpm = transport.bpm();
        const auto playing = transport.isPlaying();
        if (playing && ! wasPlaying)
        {
            samplesPlayed = 0;
            beatsPlayed = 0.0;
            sourcePosition = 0.0;
        }
        wasPlaying = playing;

        auto& position = playHead.position;
        position.setBpm (bpm);
        position.setIsPlaying (playing);
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        position.setTimeInSamples (samplesPlayed);
        position.setTimeInSeconds ((double) samplesPlayed / rate);
        position.setPpqPosition (beatsPlayed);
        const auto bar = std::floor (beatsPlayed / 4.0);
        position.setPpqPositionOfLastBarStart (bar * 4.0);
        position.setBarCount ((juce::int64) bar);

        // A source of the app's own replaces the device's input, so the input's mute does not
        // apply; it is silent while the transport stands still, like a host's track.
        auto numInputs = 0;
        if (current != nullptr && current->audio.getNumChannels() > 0)
        {
            if (playing)
                renderSource (length, bpm, rate);
            else
                sourceBlock.clear();
            numInputs = sourceBlock.getNumChannels();
            for (auto channel = 0; channel < numInputs; ++channel)
                inputPointers[(size_t) channel] = sourceBlock.getReadPointer (channel);
        }
        else if (! inputMuted)
        {
            numInputs = numIns;
            for (auto channel = 0; channel < numInputs; ++channel)
                inputPointers[(size_t) channel] = deviceInputs[channel] + start;
        }

        for (auto channel = 0; channel < numOuts; ++channel)
            outputPointers[(size_t) channel] = outputs[channel] + start;

        player.audioDeviceIOCallbackWithContext (inputPointers.data(), numInputs, outputPointers.data(), numOuts,
                                                 length, context);

        if (playing)
        {
            samplesPlayed += length;
            beatsPlayed += length * bpm / (60.0 * rate);
        }
        shownBeats.store (playing ? beatsPlayed : 0.0, std::memory_order_relaxed);
    }
}
} // namespace zozaruvi
