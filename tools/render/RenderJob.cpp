#include "RenderJob.h"

#include "Automation.h"
#include "DefaultLoop.h"
#include "ParameterText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace zozaruvi::render
{
namespace
{
// The transport a host would report: the chosen tempo in 4/4, playing from the first sample.
class RenderPlayHead final : public juce::AudioPlayHead
{
public:
    explicit RenderPlayHead (double rate) : sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (timeInSamples);
        info.setTimeInSeconds (static_cast<double> (timeInSamples) / sampleRate);
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        return info;
    }

    // A stopped transport keeps its position, as in a host.
    void advance (int numSamples)
    {
        if (! playing)
            return;
        timeInSamples += numSamples;
        ppq += numSamples / sampleRate * bpm / 60.0;
    }

    double bpm = 120.0;
    bool playing = true;

private:
    double sampleRate;
    juce::int64 timeInSamples = 0;
    double ppq = 0.0;
};

class Source
{
public:
    Source (double rate, int channels, juce::int64 samples)
        : sampleRate (rate), numChannels (channels), length (samples)
    {
    }
    virtual ~Source() = default;

    // Fills the whole of `destination` from `start` onwards.
    virtual void read (juce::AudioBuffer<float>& destination, juce::int64 start) = 0;

    const double sampleRate;
    const int numChannels;
    const juce::int64 length;
};

class FileSource final : public Source
{
public:
    explicit FileSource (std::unique_ptr<juce::AudioFormatReader> readerToUse)
        : Source (readerToUse->sampleRate, static_cast<int> (readerToUse->numChannels), readerToUse->lengthInSamples),
          reader (std::move (readerToUse))
    {
    }

    void read (juce::AudioBuffer<float>& destination, juce::int64 start) override
    {
        reader->read (&destination, 0, destination.getNumSamples(), start, true, true);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
};

class BufferSource final : public Source
{
public:
    BufferSource (const juce::AudioBuffer<float>& audio, double rate)
        : Source (rate, audio.getNumChannels(), audio.getNumSamples()), buffer (audio)
    {
    }

    void read (juce::AudioBuffer<float>& destination, juce::int64 start) override
    {
        for (int channel = 0; channel < numChannels; ++channel)
            destination.copyFrom (channel, 0, buffer, channel, static_cast<int> (start), destination.getNumSamples());
    }

private:
    const juce::AudioBuffer<float>& buffer;
};

// A file written beside its destination and moved there by commit().
struct PendingFile
{
    explicit PendingFile (const juce::File& destination)
        : target (destination), temporary (destination, juce::TemporaryFile::useHiddenFile)
    {
    }

    juce::File target;
    juce::TemporaryFile temporary;
};

juce::String describe (const juce::File& file)
{
    return file.getFullPathName().quoted();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b || a.getLinkedTarget() == b.getLinkedTarget())
        return true;
    // Hard links and other paths to one file share an identifier.
    return a.existsAsFile() && b.existsAsFile() && a.getFileIdentifier() != 0
           && a.getFileIdentifier() == b.getFileIdentifier() && a.getSize() == b.getSize();
}

juce::Result checkDestination (const juce::File& file, const juce::String& role)
{
    if (! file.getParentDirectory().isDirectory())
        return juce::Result::fail ("the folder of the " + role + " " + describe (file) + " does not exist");
    if (file.isDirectory())
        return juce::Result::fail ("the " + role + " " + describe (file) + " is a folder");
    return juce::Result::ok();
}

std::unique_ptr<juce::AudioFormatWriter> createWavWriter (const juce::File& file, double sampleRate, int numChannels)
{
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return nullptr;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels), 32, {}, 0));
    if (writer != nullptr)
        juce::ignoreUnused (stream.release());
    return writer;
}

// Reads a finished file back, so a full disk or a vanished folder cannot pass as success.
bool holdsAudio (const juce::File& file, int numChannels, juce::int64 length)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    return reader != nullptr && static_cast<int> (reader->numChannels) == numChannels && reader->lengthInSamples == length;
}

juce::Result writeWhole (const juce::AudioBuffer<float>& audio, double sampleRate, PendingFile& file)
{
    {
        auto writer = createWavWriter (file.temporary.getFile(), sampleRate, audio.getNumChannels());
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return juce::Result::fail ("cannot write " + describe (file.target));
    }
    if (! holdsAudio (file.temporary.getFile(), audio.getNumChannels(), audio.getNumSamples()))
        return juce::Result::fail ("cannot write " + describe (file.target));
    return juce::Result::ok();
}

void setParameter (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

juce::Result loadState (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock chunk;
    if (! file.existsAsFile() || ! file.loadFileAsData (chunk))
        return juce::Result::fail ("cannot read the state file " + describe (file));

    // The processor quietly ignores a chunk it cannot use; here that is an error worth naming.
    juce::MemoryBlock current;
    processor.getStateInformation (current);
    const auto ownXml = juce::AudioProcessor::getXmlFromBinary (current.getData(), static_cast<int> (current.getSize()));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
    if (xml == nullptr || ownXml == nullptr || ! xml->hasTagName (ownXml->getTagName()))
        return juce::Result::fail (describe (file) + " is not a saved state of " + processor.getName());

    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    return juce::Result::ok();
}

juce::int64 sampleOf (const AutomationEvent& event, double sampleRate)
{
    return static_cast<juce::int64> (std::llround (event.seconds * sampleRate));
}
// Checks the input and output paths and opens the input for reading.
juce::Result openInputFile (const juce::File& input, const juce::File& output, std::unique_ptr<Source>& source)
{
    if (input.isDirectory())
        return juce::Result::fail ("the input " + describe (input) + " is a folder");
    if (! input.existsAsFile())
        return juce::Result::fail ("the input file " + describe (input) + " does not exist");
    if (const auto checked = checkDestination (output, "output"); checked.failed())
        return checked;
    if (isSameFile (input, output))
        return juce::Result::fail ("the output " + describe (output)
                                   + " is the input file; choose another name so the input is kept");
    if (! output.hasFileExtension ("wav"))
        return juce::Result::fail ("the output " + describe (output)
                                   + " must end in .wav: the renderer writes 32-bit float WAV");

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
    if (reader == nullptr)
        return juce::Result::fail (describe (input) + " is not a WAV or AIFF file that can be read");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return juce::Result::fail (describe (input) + " has " + juce::String (reader->numChannels)
                                   + " channels; only mono and stereo files can be rendered");
    if (! (reader->sampleRate > 0.0))
        return juce::Result::fail (describe (input) + " has no valid sample rate");

    source = std::make_unique<FileSource> (std::move (reader));
    return juce::Result::ok();
}

// Sets each `ID=VALUE` of the command line through the parameter, as a host's automation would.
juce::Result applyParameterTexts (juce::AudioProcessor& processor,
                                  const std::vector<std::pair<juce::String, juce::String>>& texts,
                                  juce::StringArray& notes)
{
    for (const auto& [id, text] : texts)
    {
        auto* parameter = findParameter (processor, id);
        if (parameter == nullptr)
            return juce::Result::fail ("unknown parameter " + id.quoted() + "; the IDs are " + parameterIdList (processor));
        juce::String error;
        const auto value = readValueText (*parameter, text, error);
        if (! value.has_value())
            return juce::Result::fail (error);
        if (value->limitNote.isNotEmpty())
            notes.add (value->limitNote);
        setParameter (*parameter, value->normalised);
    }
    return juce::Result::ok();
}

// Hands the source to the processor block by block, splitting blocks at automation instants.
juce::Result renderBlocks (juce::AudioProcessor& processor, RenderPlayHead& playHead, Source& source,
                           const std::vector<AutomationEvent>& events, juce::AudioFormatWriter& writer,
                           const juce::File& destination, int blockSize, const RenderJob::Progress& progress,
                           const std::atomic<bool>* cancel)
{
    juce::AudioBuffer<float> block (source.numChannels, blockSize);
    juce::MidiBuffer midi;
    size_t nextEvent = 0;

    for (juce::int64 position = 0; position < source.length;)
    {
        if (cancel != nullptr && cancel->load())
            return juce::Result::fail ("interrupted; nothing was written");

        for (; nextEvent < events.size() && sampleOf (events[nextEvent], source.sampleRate) <= position; ++nextEvent)
        {
            const auto& event = events[nextEvent];
            if (event.kind == AutomationEvent::Kind::parameter)
                setParameter (*event.parameter, event.normalised);
            else if (event.kind == AutomationEvent::Kind::tempo)
                playHead.bpm = event.bpm;
            else
                playHead.playing = event.playing;
        }

        auto end = juce::jmin (position + blockSize, source.length);
        if (nextEvent < events.size())
            end = juce::jmin (end, sampleOf (events[nextEvent], source.sampleRate));

        const auto numSamples = static_cast<int> (end - position);
        juce::AudioBuffer<float> slice (block.getArrayOfWritePointers(), source.numChannels, numSamples);
        source.read (slice, position);
        processor.processBlock (slice, midi);
        if (! writer.writeFromAudioSampleBuffer (slice, 0, numSamples))
            return juce::Result::fail ("cannot write " + describe (destination));

        playHead.advance (numSamples);
        position = end;
        if (progress)
            progress (static_cast<double> (position) / static_cast<double> (source.length));
    }
    return juce::Result::ok();
}
} // namespace

RenderJob::RenderJob (RenderSettings settingsToUse) : settings (std::move (settingsToUse)) {}

juce::Result RenderJob::run (const Progress& progress, const std::atomic<bool>* cancel)
{
    notes.clear();
    writtenFiles.clear();

    std::unique_ptr<Source> source;
    std::vector<std::unique_ptr<PendingFile>> pending;
    juce::AudioBuffer<float> loop;

    if (settings.rendersDefaultLoop())
    {
        if (! settings.loopFolder.isDirectory())
            return juce::Result::fail ("the folder " + describe (settings.loopFolder) + " does not exist");

        loop = makeDefaultLoop (settings.bpm);
        source = std::make_unique<BufferSource> (loop, defaultLoopSampleRate);
        pending.push_back (std::make_unique<PendingFile> (settings.loopFolder.getChildFile (dryLoopFileName)));
        if (const auto written = writeWhole (loop, defaultLoopSampleRate, *pending.back()); written.failed())
            return written;
        pending.push_back (std::make_unique<PendingFile> (settings.loopFolder.getChildFile (processedLoopFileName)));
    }
    else
    {
        if (const auto opened = openInputFile (settings.input, settings.output, source); opened.failed())
            return opened;
        pending.push_back (std::make_unique<PendingFile> (settings.output));
    }

    if (settings.saveState != juce::File())
    {
        if (const auto checked = checkDestination (settings.saveState, "state file"); checked.failed())
            return checked;
        auto overwritesAudio = ! settings.rendersDefaultLoop() && isSameFile (settings.saveState, settings.input);
        for (const auto& file : pending)
            overwritesAudio = overwritesAudio || isSameFile (settings.saveState, file->target);
        if (overwritesAudio)
            return juce::Result::fail ("the state file " + describe (settings.saveState) + " would overwrite an audio file");
    }

    // The plug-in's own entry point, as a host creates it.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (source->numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (! processor->setBusesLayout (layout))
        return juce::Result::fail (processor->getName() + " does not accept " + juce::String (source->numChannels)
                                   + " channels");

    if (settings.state != juce::File())
        if (const auto loaded = loadState (*processor, settings.state); loaded.failed())
            return loaded;

    if (const auto applied = applyParameterTexts (*processor, settings.parameters, notes); applied.failed())
        return applied;

    std::vector<AutomationEvent> events;
    if (settings.automation != juce::File())
    {
        if (! settings.automation.existsAsFile())
            return juce::Result::fail ("the automation file " + describe (settings.automation) + " does not exist");
        juce::String error;
        auto parsed = parseAutomation (settings.automation.loadFileAsString(), settings.automation.getFileName(),
                                       *processor, error);
        if (! parsed.has_value())
            return juce::Result::fail (error);
        events = std::move (*parsed);
        for (const auto& event : events)
        {
            if (event.limitNote.isNotEmpty())
                notes.add ("at " + juce::String (event.seconds) + " s: " + event.limitNote);
            if (sampleOf (event, source->sampleRate) >= source->length)
                notes.add ("the automation at " + juce::String (event.seconds) + " s lies past the end and is not applied");
        }
    }

    RenderPlayHead playHead (source->sampleRate);
    playHead.bpm = settings.bpm;
    processor->setPlayHead (&playHead);
    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (source->sampleRate, settings.blockSize);
    processor->prepareToPlay (source->sampleRate, settings.blockSize);

    auto& processed = *pending.back();
    {
        auto writer = createWavWriter (processed.temporary.getFile(), source->sampleRate, source->numChannels);
        if (writer == nullptr)
            return juce::Result::fail ("cannot write " + describe (processed.target));

        if (const auto rendered = renderBlocks (*processor, playHead, *source, events, *writer, processed.target,
                                                settings.blockSize, progress, cancel);
            rendered.failed())
            return rendered;
    }
    processor->releaseResources();

    if (! holdsAudio (processed.temporary.getFile(), source->numChannels, source->length))
        return juce::Result::fail ("cannot write " + describe (processed.target));

    if (settings.saveState != juce::File())
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        pending.push_back (std::make_unique<PendingFile> (settings.saveState));
        if (! pending.back()->temporary.getFile().appendData (chunk.getData(), chunk.getSize()))
            return juce::Result::fail ("cannot write the state file " + describe (settings.saveState));
    }

    for (auto& file : pending)
    {
        if (! file->temporary.overwriteTargetFileWithTemporary())
            return juce::Result::fail ("cannot move the finished file to " + describe (file->target));
        writtenFiles.add (file->target);
    }
    return juce::Result::ok();
}
} // namespace zozaruvi::render
