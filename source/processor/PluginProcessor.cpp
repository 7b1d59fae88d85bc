#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "parameters/Parameters.h"
#include "parameters/Settings.h"
#include "processor/AudioPath.h"

#include <cmath>
#include <limits>

namespace
{
using namespace zozaruvi;

// How long a change of `input`, `mix` or `output` glides with natural stops: the engine's fade,
// at the rate the engine took up (0 for one it could not use).
constexpr float levelGlideSeconds = 0.01f;

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Parameter& row,
                                                           const juce::StringArray& divisionChoices,
                                                           juce::AudioProcessor::WrapperType wrapper)
{
    const juce::ParameterID id { row.id, parameterVersionHint };

    switch (row.kind)
    {
        case Parameter::Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, row.name, row.defaultValue >= 0.5f);

        case Parameter::Kind::division:
            return std::make_unique<juce::AudioParameterChoice> (id, row.name, divisionChoices,
                                                                 static_cast<int> (row.defaultValue));

        case Parameter::Kind::number: break;
    }

    auto attributes = juce::AudioParameterFloatAttributes {}.withValueFromStringFunction (row.textToValue);

    // A unit written into the value text is no separate label for hosts, except for LV2 hosts:
    // they format the value themselves and read the unit from the bundle, which takes the label.
    if (row.valueToText != nullptr)
        attributes = attributes.withStringFromValueFunction (row.valueToText)
                         .withLabel (wrapper == juce::AudioProcessor::wrapperType_LV2 ? juce::String (row.unit).trim()
                                                                                      : juce::String());

    return std::make_unique<juce::AudioParameterFloat> (
        id, row.name, juce::NormalisableRange<float> { row.start, row.end, numberStep, 1.0f }, row.defaultValue,
        std::move (attributes));
}

// The host's musical position, when it reports one: the quarter notes from the song's start, and
// the last bar line with the bar's length in quarter notes when it reports those too.
std::optional<SongPosition> songPositionOf (const juce::AudioPlayHead::PositionInfo& position)
{
    const auto quarterNotes = position.getPpqPosition();
    if (! quarterNotes.hasValue())
        return std::nullopt;

    SongPosition song;
    song.quarterNotes = *quarterNotes;
    if (const auto barStart = position.getPpqPositionOfLastBarStart())
    {
        const auto signature = position.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
        if (signature.numerator > 0 && signature.denominator > 0)
        {
            song.barStart = *barStart;
            song.barLength = signature.numerator * 4.0 / signature.denominator;
        }
    }
    return song;
}

// Every multi-byte sequence complete and made of continuation bytes, up to `length` bytes or a
// zero byte; the framework's own check lets truncated sequences through.
bool isWellFormedUtf8 (const char* text, int length)
{
    for (auto i = 0; i < length && text[i] != 0;)
    {
        const auto lead = static_cast<unsigned char> (text[i++]);
        const auto extra = lead < 0x80   ? 0
                           : lead < 0xc2 ? -1
                           : lead < 0xe0 ? 1
                           : lead < 0xf0 ? 2
                           : lead < 0xf5 ? 3
                                         : -1;
        if (extra < 0)
            return false;
        for (auto k = 0; k < extra; ++k, ++i)
            if (i >= length || (static_cast<unsigned char> (text[i]) & 0xc0) != 0x80)
                return false;
    }
    return true;
}
} // namespace

OBZozaruviAudioProcessor::OBZozaruviAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout (wrapperType))
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& row = *parameterTable[i];
        rawValues[i] = apvts.getRawParameterValue (row.id);
        feeds.push_back (std::make_unique<EngineFeed> (row, engine));
        apvts.addParameterListener (row.id, feeds.back().get());
    }
    apvts.state.addListener (&settingsFollower);
}

OBZozaruviAudioProcessor::~OBZozaruviAudioProcessor()
{
    apvts.state.removeListener (&settingsFollower);
    for (size_t i = 0; i < parameterTable.size(); ++i)
        apvts.removeParameterListener (parameterTable[i]->id, feeds[i].get());
}

juce::AudioProcessorValueTreeState::ParameterLayout
    OBZozaruviAudioProcessor::createParameterLayout (WrapperType wrapper)
{
    const auto divisionChoices = divisionTexts();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto* row : parameterTable)
        layout.add (makeParameter (*row, divisionChoices, wrapper));
    return layout;
}

const juce::String OBZozaruviAudioProcessor::getName() const { return JucePlugin_Name; }

void OBZozaruviAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparedSampleRate = sampleRate;
    engine.prepare (sampleRate, getTotalNumOutputChannels());
    updateEngineParameters();
    gainPath.reset();

    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    wetBuffer.setSize (juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels()), preparedBlockSize);
}

void OBZozaruviAudioProcessor::releaseResources() {}

void OBZozaruviAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto ins = getTotalNumInputChannels();
    const auto outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (auto channel = ins; channel < outs; ++channel)
        buffer.clear (channel, 0, numSamples);

    // Without a playhead or a position (transport-less hosts) the effect runs as if playing at
    // 120 BPM.
    auto bpm = 120.0;
    auto isPlaying = true;
    std::optional<zozaruvi::SongPosition> songPosition;
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            if (const auto hostBpm = position->getBpm())
                bpm = *hostBpm;
            isPlaying = position->getIsPlaying();
            songPosition = songPositionOf (*position);
        }
    }

    // Only reached when a host skips prepareToPlay or changes the layout without it.
    if (buffer.getNumChannels() > wetBuffer.getNumChannels() || preparedBlockSize < 1)
    {
        preparedBlockSize = juce::jmax (preparedBlockSize, numSamples, 1);
        wetBuffer.setSize (buffer.getNumChannels(), preparedBlockSize);
    }

    // A block longer than announced is processed in prepared-size slices with the same playhead
    // values, rather than allocating on the audio thread. An empty block still reaches the
    // engine: when stopped, it re-arms the cycle like any stopped block.
    // Each later slice starts where the song has moved on to.
    auto start = 0;
    do
    {
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (preparedBlockSize, numSamples - start));
        auto slicePosition = songPosition;
        if (slicePosition.has_value())
            slicePosition->quarterNotes += static_cast<double> (start) * bpm / 60.0 / preparedSampleRate;
        processSlice (slice, static_cast<float> (bpm), isPlaying, slicePosition);
        start += preparedBlockSize;
    } while (start < numSamples);
}

void OBZozaruviAudioProcessor::processSlice (juce::AudioBuffer<float>& block, float bpm, bool isPlaying,
                                             const std::optional<zozaruvi::SongPosition>& songPosition)
{
    const auto numSamples = block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    const auto outs = juce::jmin (getTotalNumOutputChannels(), numChannels);

    constexpr auto relaxed = std::memory_order_relaxed;

    // Natural stops glide every level change over the engine's fade; hard stops keep the steps.
    const auto natural = engine.stops.load (relaxed) == zozaruvi::Stops::natural;
    gainPath.setRampSamples (natural ? static_cast<int32_t> (levelGlideSeconds * engine.sampleRate) : 0);
    gainPath.conditionInput (block.getArrayOfWritePointers(), outs, numSamples,
                             [this] { return engine.input.load (relaxed); });

    juce::AudioBuffer<float> wet (wetBuffer.getArrayOfWritePointers(), numChannels, numSamples);
    for (auto channel = 0; channel < numChannels; ++channel)
        wet.copyFrom (channel, 0, block, channel, 0, numSamples);

    engine.process (wet, bpm, isPlaying, songPosition);

    gainPath.mixToOutput (block.getArrayOfWritePointers(), wet.getArrayOfReadPointers(), outs, numSamples, [this] {
        return zozaruvi::MixAndOutput { engine.mix.load (relaxed), engine.output.load (relaxed) };
    });
}

double OBZozaruviAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool OBZozaruviAudioProcessor::acceptsMidi() const { return false; }
bool OBZozaruviAudioProcessor::producesMidi() const { return false; }
bool OBZozaruviAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* OBZozaruviAudioProcessor::createEditor()
{
    return new OBZozaruviAudioProcessorEditor (*this, apvts);
}

bool OBZozaruviAudioProcessor::hasEditor() const { return true; }

int OBZozaruviAudioProcessor::getNumPrograms() { return 1; }
int OBZozaruviAudioProcessor::getCurrentProgram() { return 0; }
void OBZozaruviAudioProcessor::setCurrentProgram (int) {}
const juce::String OBZozaruviAudioProcessor::getProgramName (int) { return {}; }
void OBZozaruviAudioProcessor::changeProgramName (int, const juce::String&) {}

void OBZozaruviAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void OBZozaruviAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything unreadable is ignored: the parameters keep their values.
    // The framework's XML reader walks malformed UTF-8 past the end of its text, so the text of a
    // damaged chunk is checked first; like any unreadable chunk it is then ignored.
    if (sizeInBytes > 8)
    {
        const auto* bytes = static_cast<const char*> (data);
        const auto length =
            juce::jmin (static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4)), sizeInBytes - 8);
        if (length > 0 && ! isWellFormedUtf8 (bytes + 8, length))
            return;
    }

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    // The tree state is rebuilt from the first readable entry of each parameter: a damaged chunk
    // (a repeated or unknown ID, an entry without a value, a "nan" that would pass the framework's
    // range limits) could otherwise leave the tree bound to entries that later saves drop. What
    // is missing takes its default, as the framework does.
    juce::ValueTree state (apvts.state.getType());
    for (const auto* entry : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = entry->getStringAttribute ("id");
        const auto value = entry->getDoubleAttribute ("value", std::numeric_limits<double>::quiet_NaN());
        if (apvts.getParameter (id) != nullptr && ! std::isnan (value)
            && ! state.getChildWithProperty ("id", id).isValid())
            state.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    }

    // The settings in the chunk's order, so that the state saved next holds the same bytes. One the
    // chunk does not name, or names with a value this version does not know, takes its default.
    for (auto i = 0; i < xml->getNumAttributes(); ++i)
        forEachSetting ([&xml, &state, i] (const auto& setting) {
            if (xml->getAttributeName (i) == setting.property)
                setSetting (setting, state, settingFromText (setting, xml->getAttributeValue (i)));
        });

    apvts.replaceState (state);
}

zozaruvi::CycleStart OBZozaruviAudioProcessor::cycleStartOf (const juce::ValueTree& state)
{
    return settingOf (settings::cycleStart, state);
}

void OBZozaruviAudioProcessor::setCycleStart (juce::ValueTree& state, zozaruvi::CycleStart newCycleStart)
{
    setSetting (settings::cycleStart, state, newCycleStart);
}

zozaruvi::Stops OBZozaruviAudioProcessor::stopsOf (const juce::ValueTree& state)
{
    return settingOf (settings::stops, state);
}

void OBZozaruviAudioProcessor::setStops (juce::ValueTree& state, zozaruvi::Stops newStops)
{
    setSetting (settings::stops, state, newStops);
}

void OBZozaruviAudioProcessor::SettingsFollower::valueTreePropertyChanged (juce::ValueTree& tree,
                                                                           const juce::Identifier& property)
{
    if (tree != processor.apvts.state)
        return;
    forEachSetting ([this, &tree, &property] (const auto& setting) {
        if (property.toString() != setting.property)
            return;
        (processor.engine.*setting.member).store (settingOf (setting, tree), std::memory_order_relaxed);
        processor.updateHostDisplay (ChangeDetails {}.withNonParameterStateChanged (true));
    });
}

void OBZozaruviAudioProcessor::SettingsFollower::valueTreeRedirected (juce::ValueTree& tree)
{
    forEachSetting ([this, &tree] (const auto& setting) {
        (processor.engine.*setting.member).store (settingOf (setting, tree), std::memory_order_relaxed);
    });
}

bool OBZozaruviAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void OBZozaruviAudioProcessor::updateEngineParameters()
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
        parameterTable[i]->member.feed (engine, rawValues[i]->load (std::memory_order_relaxed));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new OBZozaruviAudioProcessor(); }
