#include "RenderJob.h"

#include "Automation.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "ParameterText.h"

#include "loop/DefaultLoop.h"
#include "processor/PluginProcessor.h"
#include "processor/Presets.h"
#include "processor/Vst3PresetFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <memory>

namespace zozaruvi::render
{
namespace
{
// The transport a host would report: the tempo in 4/4, playing from the first sample, at the song
// position where playback starts.
class RenderPlayHead final : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double rate, double tempo, double startBeats)
        : bpm (tempo), sampleRate (rate), songTempo (tempo), ppq (startBeats)
    {}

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

    // A tempo change that the next block reports, and the song's own tempo from `offset` samples
    // into the current block.
    struct TempoChange
    {
        int offset = 0;
        double bpm = 120.0;
    };

    void setTempo (double newBpm) { bpm = songTempo = newBpm; }

    // A stopped transport keeps its position, as in a host. The position follows the song's
    // tempo, which may change within the block, and the next block reports the tempo it ends at.
    void advance (int numSamples, const std::vector<TempoChange>& changesWithin = {})
    {
        if (playing)
        {
            auto done = 0;
            for (const auto& change : changesWithin)
            {
                moveOn (change.offset - done);
                done = change.offset;
                songTempo = change.bpm;
            }
            moveOn (numSamples - done);
        }
        else if (! changesWithin.empty())
        {
            songTempo = changesWithin.back().bpm;
        }
        bpm = songTempo;
    }

    void jumpTo (double beats) { ppq = beats; }

    double bpm;
    bool playing = true;

private:
    void moveOn (int numSamples)
    {
        timeInSamples += numSamples;
        ppq += numSamples / sampleRate * songTempo / 60.0;
    }

    double sampleRate;
    double songTempo;
    juce::int64 timeInSamples = 0;
    double ppq;
};

class Source
{
public:
    Source (double rate, int channels, juce::int64 samples)
        : sampleRate (rate), numChannels (channels), length (samples)
    {}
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
    {}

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
    {}

    void read (juce::AudioBuffer<float>& destination, juce::int64 start) override
    {
        for (int channel = 0; channel < numChannels; ++channel)
            destination.copyFrom (channel, 0, buffer, channel, static_cast<int> (start), destination.getNumSamples());
    }

private:
    const juce::AudioBuffer<float>& buffer;
};

// Lends a file's stream to a writer, which deletes the stream it is given, so that the file can
// still report a failed write once the writer has gone.
class LentStream final : public juce::OutputStream
{
public:
    explicit LentStream (juce::OutputStream& streamToLend) : lent (streamToLend) {}

    void flush() override { lent.flush(); }
    bool setPosition (juce::int64 newPosition) override { return lent.setPosition (newPosition); }
    juce::int64 getPosition() override { return lent.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return lent.write (data, numBytes); }

private:
    juce::OutputStream& lent;
};

juce::String describe (const juce::File& file) { return file.getFullPathName().quoted(); }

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
    return juce::Result::ok();
}

std::unique_ptr<juce::AudioFormatWriter> createWavWriter (OutputFile& file, double sampleRate, int numChannels)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<LentStream> (file.getStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels), 32, {}, 0));
    if (writer != nullptr)
        juce::ignoreUnused (stream.release());
    return writer;
}

juce::Result writeWhole (const juce::AudioBuffer<float>& audio, double sampleRate, OutputFile& file)
{
    if (const auto opened = file.open(); opened.failed())
        return opened;
    auto written = false;
    {
        const auto writer = createWavWriter (file, sampleRate, audio.getNumChannels());
        written = writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    if (const auto closed = file.close(); closed.failed() || written)
        return closed;
    return juce::Result::fail (cannotWrite (file.getDestination(), "the WAV writer refused the audio"));
}

juce::Result readWholeFile (const juce::File& file, const juce::String& role, juce::MemoryBlock& contents)
{
    if (file.isDirectory())
        return juce::Result::fail ("the " + role + " " + describe (file) + " is a folder");
    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        return juce::Result::fail ("cannot read the " + role + " " + describe (file) + ": "
                                   + stream.getStatus().getErrorMessage());
    stream.readIntoMemoryBlock (contents);
    if (stream.getStatus().failed())
        return juce::Result::fail ("cannot read the " + role + " " + describe (file) + ": "
                                   + stream.getStatus().getErrorMessage());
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
    if (const auto read = readWholeFile (file, "state file", chunk); read.failed())
        return read;
    if (auto presetState = vst3preset::readComponentState (chunk); ! presetState.isEmpty())
        chunk = std::move (presetState);

    // The processor reads the chunk and quietly ignores what it cannot use. To tell the user, a
    // second processor with every parameter at another value loads it too: any setting the chunk
    // holds ends up the same in both.
    std::unique_ptr<juce::AudioProcessor> probe (createPluginFilter());
    const auto& parameters = processor.getParameters();
    const auto& probeParameters = probe->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        probeParameters[i]->setValue (parameters[i]->getValue() < 0.5f ? 1.0f : 0.0f);

    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    probe->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    for (int i = 0; i < parameters.size(); ++i)
        if (juce::exactlyEqual (parameters[i]->getValue(), probeParameters[i]->getValue()))
            return juce::Result::ok();
    return juce::Result::fail (describe (file) + " is not a saved state of " + processor.getName());
}

// The files that hold the final settings, each with the name the messages give it.
std::array<std::pair<juce::File, const char*>, 2> savedFiles (const RenderSettings& settings)
{
    return { std::pair (settings.saveState, "state file"), std::pair (settings.savePreset, "preset file") };
}

juce::int64 sampleOf (const AutomationEvent& event, double sampleRate)
{
    return static_cast<juce::int64> (std::llround (event.seconds * sampleRate));
}

// Opens the input for reading, whatever its name says.
juce::Result openInputFile (const juce::File& input, std::unique_ptr<Source>& source)
{
    if (input.isDirectory())
        return juce::Result::fail ("the input " + describe (input) + " is a folder");
    if (! input.existsAsFile())
        return juce::Result::fail ("the input file " + describe (input) + " does not exist");

    juce::String error;
    auto reader = openAudioFile (input, error);
    if (reader == nullptr)
        return juce::Result::fail (error);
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
            return juce::Result::fail ("unknown parameter " + id.quoted() + "; the IDs are "
                                       + parameterIdList (processor));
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

// Hands the source to the processor block by block, splitting blocks at automation instants; with
// `tempoAtBlockStarts`, a tempo change within a block is reported from the next block on.
juce::Result renderBlocks (juce::AudioProcessor& processor, RenderPlayHead& playHead, Source& source,
                           const std::vector<AutomationEvent>& events, juce::AudioFormatWriter& writer,
                           const juce::File& destination, int blockSize, bool tempoAtBlockStarts,
                           const RenderJob::Progress& progress, const std::atomic<bool>* cancel)
{
    juce::AudioBuffer<float> block (source.numChannels, blockSize);
    juce::MidiBuffer midi;
    size_t nextEvent = 0;
    std::vector<RenderPlayHead::TempoChange> changesWithin;
    changesWithin.reserve (events.size());
    const auto splits = [tempoAtBlockStarts] (const AutomationEvent& event) {
        return ! tempoAtBlockStarts || event.kind != AutomationEvent::Kind::tempo;
    };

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
                playHead.setTempo (event.bpm);
            else if (event.kind == AutomationEvent::Kind::songPosition)
                playHead.jumpTo (event.beats);
            else
                playHead.playing = event.playing;
        }

        auto end = juce::jmin (position + blockSize, source.length);
        changesWithin.clear();
        for (auto next = nextEvent; next < events.size() && sampleOf (events[next], source.sampleRate) < end; ++next)
        {
            if (splits (events[next]))
            {
                end = sampleOf (events[next], source.sampleRate);
                break;
            }
            changesWithin.push_back (
                { static_cast<int> (sampleOf (events[next], source.sampleRate) - position), events[next].bpm });
        }
        nextEvent += changesWithin.size();

        const auto numSamples = static_cast<int> (end - position);
        juce::AudioBuffer<float> slice (block.getArrayOfWritePointers(), source.numChannels, numSamples);
        source.read (slice, position);
        processor.processBlock (slice, midi);
        if (! writer.writeFromAudioSampleBuffer (slice, 0, numSamples))
            return juce::Result::fail (cannotWrite (destination, "the WAV writer stopped"));

        playHead.advance (numSamples, changesWithin);
        position = end;
        if (progress)
            progress (static_cast<double> (position) / static_cast<double> (source.length));
    }
    return juce::Result::ok();
}
} // namespace

juce::Result checkSettings (const RenderSettings& settings)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::StringArray notes;
    if (const auto applied = applyParameterTexts (*processor, settings.parameters, notes); applied.failed())
        return applied;

    juce::Array<juce::File> audioFiles;
    if (settings.rendersDefaultLoop())
    {
        if (settings.loopFolder.existsAsFile())
            return juce::Result::fail ("--out-dir " + describe (settings.loopFolder)
                                       + " is a file; it must name a folder for the built-in loop's two files");
        audioFiles.add (settings.loopFolder.getChildFile (dryLoopFileName));
        audioFiles.add (settings.loopFolder.getChildFile (processedLoopFileName));
    }
    else
    {
        const auto& output = settings.output;
        if (output.isDirectory())
            return juce::Result::fail ("the output " + describe (output) + " is a folder; name a file in it, such as "
                                       + describe (output.getChildFile ("out.wav")));
        if (! output.hasFileExtension ("wav"))
            return juce::Result::fail ("the output " + describe (output)
                                       + " must end in .wav: the renderer writes 32-bit float WAV");
        if (isSameFile (settings.input, output))
            return juce::Result::fail ("the output " + describe (output)
                                       + " is the input file; choose another name so the input is kept");
        audioFiles.add (settings.input);
        audioFiles.add (output);
    }

    for (const auto& [file, role] : savedFiles (settings))
    {
        if (file == juce::File())
            continue;
        if (file.isDirectory())
            return juce::Result::fail (juce::String ("the ") + role + " " + describe (file) + " is a folder");
        for (const auto& audioFile : audioFiles)
            if (isSameFile (file, audioFile))
                return juce::Result::fail (juce::String ("the ") + role + " " + describe (file)
                                           + " would overwrite an audio file");
    }
    return juce::Result::ok();
}

namespace
{
using Outputs = std::vector<std::unique_ptr<OutputFile>>;

// The files this run writes, checked before anything is written, and the source it reads: the
// input file, or the built-in loop (made into `loop` and written out as the dry file).
juce::Result prepareFiles (const RenderSettings& settings, std::unique_ptr<Source>& source, Outputs& outputs,
                           juce::AudioBuffer<float>& loop)
{
    if (settings.rendersDefaultLoop())
    {
        if (! settings.loopFolder.isDirectory())
            return juce::Result::fail ("the folder " + describe (settings.loopFolder) + " does not exist");
        outputs.push_back (std::make_unique<OutputFile> (settings.loopFolder.getChildFile (dryLoopFileName)));
        outputs.push_back (std::make_unique<OutputFile> (settings.loopFolder.getChildFile (processedLoopFileName)));
    }
    else
    {
        if (const auto opened = openInputFile (settings.input, source); opened.failed())
            return opened;
        if (const auto checked = checkDestination (settings.output, "output"); checked.failed())
            return checked;
        outputs.push_back (std::make_unique<OutputFile> (settings.output));
    }

    for (const auto& [file, role] : savedFiles (settings))
        if (file != juce::File())
            if (const auto checked = checkDestination (file, role); checked.failed())
                return checked;

    // What killed runs left in the folders this run writes to.
    removeLeftTemporaries (outputs.front()->getDestination().getParentDirectory());
    for (const auto& [file, role] : savedFiles (settings))
        if (file != juce::File())
            removeLeftTemporaries (file.getParentDirectory());

    if (settings.rendersDefaultLoop())
    {
        loop = makeDefaultLoop (settings.bpm);
        source = std::make_unique<BufferSource> (loop, defaultLoopSampleRate);
        if (const auto written = writeWhole (loop, defaultLoopSampleRate, *outputs.front()); written.failed())
            return written;
    }
    return juce::Result::ok();
}

// The plug-in from its own entry point, as a host creates it, laid out for the source's channels
// and set up from the state, the preset and the parameter texts, in that order.
juce::Result makeProcessor (const RenderSettings& settings, const Source& source, juce::StringArray& notes,
                            std::unique_ptr<juce::AudioProcessor>& processor)
{
    processor.reset (createPluginFilter());

    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (source.numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (! processor->setBusesLayout (layout))
        return juce::Result::fail (processor->getName() + " does not accept " + juce::String (source.numChannels)
                                   + " channels");

    if (settings.state != juce::File())
        if (const auto loaded = loadState (*processor, settings.state); loaded.failed())
            return loaded;

    if (const auto* preset = presets::findPreset (settings.preset))
        presets::applyPreset (*preset, *processor);

    if (auto* plugin = dynamic_cast<OBZozaruviAudioProcessor*> (processor.get()))
    {
        if (settings.cycleStart.has_value())
            plugin->setCycleStart (*settings.cycleStart);
        if (settings.stops.has_value())
            plugin->setStops (*settings.stops);
    }

    return applyParameterTexts (*processor, settings.parameters, notes);
}

// The automation file's changes, with a remark for each value limited or lying past the end.
juce::Result readAutomationFile (const RenderSettings& settings, juce::AudioProcessor& processor, const Source& source,
                                 juce::StringArray& notes, std::vector<AutomationEvent>& events)
{
    if (settings.automation == juce::File())
        return juce::Result::ok();

    juce::MemoryBlock text;
    if (const auto read = readWholeFile (settings.automation, "automation file", text); read.failed())
        return read;
    juce::String error;
    auto parsed = parseAutomation (text.toString(), settings.automation.getFileName(), processor, error);
    if (! parsed.has_value())
        return juce::Result::fail (error);
    events = std::move (*parsed);
    for (const auto& event : events)
    {
        if (event.limitNote.isNotEmpty())
            notes.add ("at " + juce::String (event.seconds) + " s: " + event.limitNote);
        if (sampleOf (event, source.sampleRate) >= source.length)
            notes.add ("the automation at " + juce::String (event.seconds) + " s lies past the end and is not applied");
    }
    return juce::Result::ok();
}

// The source through the processor, block by block, into the processed file.
juce::Result renderProcessed (const RenderSettings& settings, juce::AudioProcessor& processor, Source& source,
                              const std::vector<AutomationEvent>& events, OutputFile& processed,
                              const RenderJob::Progress& progress, const std::atomic<bool>* cancel)
{
    RenderPlayHead playHead (source.sampleRate, settings.bpm, settings.startBeats);
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (source.sampleRate, settings.blockSize);
    processor.prepareToPlay (source.sampleRate, settings.blockSize);

    if (const auto opened = processed.open(); opened.failed())
        return opened;
    auto rendered = juce::Result::ok();
    {
        const auto writer = createWavWriter (processed, source.sampleRate, source.numChannels);
        if (writer == nullptr)
            return juce::Result::fail (cannotWrite (processed.getDestination(), "the WAV writer refused the format"));
        rendered = renderBlocks (processor, playHead, source, events, *writer, processed.getDestination(),
                                 settings.blockSize, settings.tempoAtBlockStarts, progress, cancel);
    }
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    // A failed write is best told by the operating system's reason.
    if (const auto closed = processed.close(); closed.failed())
        return closed;
    return rendered;
}

// The state as a host stores it, and the same state as a VST3 preset file.
juce::Result saveStates (const RenderSettings& settings, juce::AudioProcessor& processor, Outputs& outputs)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    for (const auto& [file, role] : savedFiles (settings))
    {
        if (file == juce::File())
            continue;
        const auto bytes = file == settings.savePreset ? vst3preset::makeFile (chunk) : chunk;
        outputs.push_back (std::make_unique<OutputFile> (file));
        auto& saved = *outputs.back();
        if (const auto opened = saved.open(); opened.failed())
            return opened;
        saved.getStream().write (bytes.getData(), bytes.getSize());
        if (const auto closed = saved.close(); closed.failed())
            return closed;
    }
    return juce::Result::ok();
}
} // namespace

RenderJob::RenderJob (RenderSettings settingsToUse) : settings (std::move (settingsToUse)) {}

juce::Result RenderJob::run (const Progress& progress, const std::atomic<bool>* cancel)
{
    notes.clear();
    writtenFiles.clear();

    if (const auto checked = checkSettings (settings); checked.failed())
        return checked;

    std::unique_ptr<Source> source;
    Outputs outputs;
    juce::AudioBuffer<float> loop;
    if (const auto prepared = prepareFiles (settings, source, outputs, loop); prepared.failed())
        return prepared;

    std::unique_ptr<juce::AudioProcessor> processor;
    if (const auto made = makeProcessor (settings, *source, notes, processor); made.failed())
        return made;

    std::vector<AutomationEvent> events;
    if (const auto read = readAutomationFile (settings, *processor, *source, notes, events); read.failed())
        return read;

    if (const auto rendered =
            renderProcessed (settings, *processor, *source, events, *outputs.back(), progress, cancel);
        rendered.failed())
        return rendered;

    if (const auto saved = saveStates (settings, *processor, outputs); saved.failed())
        return saved;

    // Only now, with every file complete, do they take their names.
    for (auto& file : outputs)
    {
        if (const auto committed = file->commit(); committed.failed())
            return committed;
        writtenFiles.add (file->getDestination());
    }
    return juce::Result::ok();
}
} // namespace zozaruvi::render
