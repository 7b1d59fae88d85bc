// The built LV2 bundle in a host of our own on lilv, talking to the plug-in as jalv and Ardour
// do: a transport reported only when it changes, parameters as patch properties, the state saved
// and restored through lilv, and the bundle's description as hosts read it.

#include "Lv2Host.h"
#include "StateChunk.h"

#include <gtest/gtest.h>

#include <lv2/presets/presets.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace lv2host;
using hosttest::chunkXml;
using hosttest::withoutRootAttribute;
using hosttest::withRootAttribute;

constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 1000;

// At 90 BPM and 48 kHz a beat is 32000 samples: the default "1/2" cycle is 64000 samples and the
// default "1/16" gesture 8000, of which the engine replays 7999.
constexpr int64_t cycleLength = 64000;
constexpr int64_t gestureLength = 8000;

const char* const parameterIds[] { "on",     "speed", "refresh", "depth", "shape",
                                   "offset", "slice", "input",   "mix",   "output" };

const std::map<std::string, float> defaults { { "on", 1.0f },      { "speed", 7.0f },  { "refresh", 16.0f },
                                              { "depth", 100.0f }, { "shape", 50.0f }, { "offset", 0.0f },
                                              { "slice", 0.0f },   { "input", 0.0f },  { "mix", 100.0f },
                                              { "output", 0.0f } };

using Block = std::array<std::vector<float>, 2>;

// Deterministic noise: a replay never matches the live input for long.
class Noise
{
public:
    Block block()
    {
        Block result { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        for (uint32_t i = 0; i < blockSize; ++i)
            for (auto& channel : result)
                channel[i] = next();
        return result;
    }

private:
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (static_cast<float> (state >> 8) / 16777216.0f - 0.5f) * 0.5f;
    }

    uint32_t state = 12345;
};

// The values a block's patch messages named, by parameter ID; an ID twice is a failure.
std::map<std::string, float> byId (const std::vector<PropertyValue>& values)
{
    std::map<std::string, float> result;
    const auto prefix = parameterUri ("");
    for (const auto& entry : values)
    {
        EXPECT_EQ (entry.property.rfind (prefix, 0), 0u) << entry.property;
        const auto id = entry.property.substr (prefix.size());
        EXPECT_TRUE (result.emplace (id, entry.value).second) << id << " named twice";
    }
    return result;
}

// Runs one block, which carries what the plug-in announces after instantiation.
void drain (Instance& instance)
{
    Noise noise;
    auto block = noise.block();
    instance.run (block);
}

struct Span
{
    int64_t first, last;
};

// Groups sample indices into spans separated by more than half a cycle.
std::vector<Span> spans (const std::vector<int64_t>& indices)
{
    std::vector<Span> result;
    for (const auto index : indices)
    {
        if (result.empty() || index - result.back().last > cycleLength / 2)
            result.push_back ({ index, index });
        else
            result.back().last = index;
    }
    return result;
}

//==============================================================================
// jalv reports the transport once when it starts or stops, never in the blocks between. The
// plug-in under a rolling transport is compared with one under a transport that stands still,
// which passes its input through: they differ exactly where gestures run.
TEST (Lv2Transport, FollowsATransportReportedOnceUntilItChanges)
{
    Instance rolling (sampleRate, blockSize);
    Instance standing (sampleRate, blockSize);

    constexpr int playingBlocks = 288; // four and a half cycles at 90 BPM
    constexpr int stoppedBlocks = 200; // three cycles more
    constexpr auto stopSample = int64_t { playingBlocks } * blockSize;

    Noise noise;
    std::vector<int64_t> differing;
    for (int index = 0; index < playingBlocks + stoppedBlocks; ++index)
    {
        const auto start = int64_t { index } * blockSize;

        Messages rollingMessages;
        if (index == 0)
            rollingMessages.position ({ 0, 1.0f, 90.0f, 0, 0.0f, 4.0f });
        if (index == playingBlocks)
            rollingMessages.position ({ stopSample, 0.0f, 90.0f, 2, 1.0f, 4.0f });

        Messages standingMessages;
        if (index == 0)
            standingMessages.position ({ 0, 0.0f, 90.0f, 0, 0.0f, 4.0f });

        auto a = noise.block();
        auto b = a;
        rolling.run (a, rollingMessages);
        standing.run (b, standingMessages);

        for (uint32_t i = 0; i < blockSize; ++i)
            if (std::memcmp (&a[0][i], &b[0][i], sizeof (float)) != 0
                || std::memcmp (&a[1][i], &b[1][i], sizeof (float)) != 0)
                differing.push_back (start + i);
    }

    ASSERT_FALSE (differing.empty()) << "no gesture ran while the transport rolled";
    EXPECT_LT (differing.back(), stopSample) << "a gesture ran after the transport stopped";

    const auto gestures = spans (differing);
    ASSERT_EQ (gestures.size(), 5u) << "four and a half cycles hold five gesture starts";

    // Every gesture starts on the 90 BPM grid counted from the first playing sample and lasts a
    // 90 BPM gesture; at the 120 BPM of a plug-in left without a tempo they would come every 48000
    // samples and last 6000. The first sample of a replay may equal the input, hence a sample of
    // slack (the first gesture also differs from its first sample on, by the engine's fade-in).
    for (size_t k = 0; k < gestures.size(); ++k)
    {
        SCOPED_TRACE ("gesture " + std::to_string (k));
        EXPECT_LE (std::abs (gestures[k].first - static_cast<int64_t> (k) * cycleLength), 1);
        EXPECT_LE (gestures[k].last - gestures[k].first, gestureLength - 2);
        EXPECT_GE (gestures[k].last - gestures[k].first, gestureLength - 4);
    }
}

//==============================================================================
// A constant input through the plug-in in blocks of `blockLength` until `length` samples, with
// the messages given for some blocks by their index; the left output.
std::vector<float> constantThrough (Instance& plugin, uint32_t blockLength, size_t length,
                                    const std::map<int, const Messages*>& messages)
{
    const Messages none;
    std::vector<float> out;
    for (int index = 0; out.size() < length; ++index)
    {
        Block block { std::vector<float> (blockLength, 0.5f), std::vector<float> (blockLength, 0.5f) };
        const auto found = messages.find (index);
        plugin.run (block, found != messages.end() ? *found->second : none);
        out.insert (out.end(), block[0].begin(), block[0].end());
    }
    return out;
}

// The first samples of quarter-note gestures at 120 BPM and 44.1 kHz (22050 samples long) from
// `from` on: where the output leaves the level it has at `passedAt`, outside gestures. Within a
// gesture it may touch that level again, where the slice and the jump let the input through.
std::vector<int64_t> gestureStarts (const std::vector<float>& out, size_t passedAt, size_t from)
{
    std::vector<int64_t> starts;
    for (auto i = std::max<size_t> (from, 1); i < out.size(); ++i)
        if (std::memcmp (&out[i - 1], &out[passedAt], sizeof (float)) == 0
            && std::memcmp (&out[i], &out[passedAt], sizeof (float)) != 0
            && (starts.empty() || static_cast<int64_t> (i) - starts.back() >= 22050))
            starts.push_back (static_cast<int64_t> (i));
    return starts;
}

// The state chunk inside the LV2 state string, which JUCE's LV2 wrapper writes as the chunk's
// size, a dot, and its bits six at a time, lowest first, as characters of this alphabet.
const std::string chunkAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

std::vector<char> chunkOfText (const std::string& text)
{
    const auto dot = text.find ('.');
    std::vector<char> chunk (std::stoul (text.substr (0, dot)), 0);
    size_t bit = 0;
    for (auto i = dot + 1; i < text.size(); ++i, bit += 6)
        for (size_t b = 0; b < 6 && (bit + b) / 8 < chunk.size(); ++b)
            if (((chunkAlphabet.find (text[i]) >> b) & 1) != 0)
                chunk[(bit + b) / 8] = static_cast<char> (chunk[(bit + b) / 8] | (1 << ((bit + b) % 8)));
    return chunk;
}

std::string textOfChunk (const std::vector<char>& chunk)
{
    auto text = std::to_string (chunk.size()) + ".";
    const auto bits = chunk.size() * 8;
    for (size_t bit = 0; bit < bits; bit += 6)
    {
        size_t value = 0;
        for (size_t b = 0; b < 6 && bit + b < bits; ++b)
            value |= static_cast<size_t> ((static_cast<unsigned char> (chunk[(bit + b) / 8]) >> ((bit + b) % 8)) & 1)
                     << b;
        text += chunkAlphabet[value];
    }
    return text;
}

// Where the state string stands in a saved state's Turtle text: after its key, within quotes.
std::pair<size_t, size_t> stateStringIn (const std::string& turtle)
{
    const auto key = turtle.find (":StateString>");
    const auto start = key == std::string::npos ? key : turtle.find ('"', key) + 1;
    return { start, start == std::string::npos ? 0 : turtle.find ('"', start) - start };
}

// A factory preset's state with hard stops, whose gestures start on a sample that differs from
// the input (a natural gesture starts on the input itself).
std::string withHardStops (std::string turtle)
{
    const auto [start, length] = stateStringIn (turtle);
    const auto chunk = withoutRootAttribute (chunkOfText (turtle.substr (start, length)), "stops=\"natural\"");
    return turtle.replace (start, length, textOfChunk (chunk));
}

const std::pair<const char*, float> exactLevels[] {
    { "slice", 100.0f }, { "shape", 100.0f }, { "input", 0.0f }, { "mix", 100.0f }, { "output", 0.0f }
};

// "Bar-End Fill" (1/4 once a bar from 75 % of it, on the song's bars) with slice +100, so that a
// gesture's first sample differs from the input. The host reports its transport once, as jalv
// does, at play start: bar 0, beat 2.6 (1.3 s into the song, at 120 BPM and 44.1 kHz). From that
// bar and beat the gesture lands on beat 3 of the bar counted from 0 (0.2 s after play start,
// then every bar); the same settings without the preset's state count from play start (1.5 s in).
TEST (Lv2SongPosition, GesturesOnTheSongsBeatsFromABarAndBeatReportedOnce)
{
    constexpr int64_t bar = 88200;
    const Transport start { 57330, 1.0f, 120.0f, 0, 2.6f, 4.0f, 4 };

    Instance songBars (44100.0, 512);
    songBars.restoreState (withHardStops (presetState (ZOZARUVI_LV2_URI "/presets/bar-end-fill")));
    Messages songMessages;
    for (const auto& [id, value] : exactLevels)
        songMessages.set (parameterUri (id), value);
    songMessages.position (start);
    // 1000 samples in: after the switch's fade-in, before any gesture.
    const auto onTheSong = gestureStarts (constantThrough (songBars, 512, 220500, { { 0, &songMessages } }), 1000, 0);
    ASSERT_GE (onTheSong.size(), 2u);
    EXPECT_LE (std::abs (onTheSong[0] - 8820), 2);
    EXPECT_LE (std::abs (onTheSong[1] - 8820 - bar), 2);

    Instance playStart (44100.0, 512);
    Messages playMessages;
    playMessages.set (parameterUri ("speed"), int32_t { 13 })
        .set (parameterUri ("refresh"), int32_t { 18 })
        .set (parameterUri ("offset"), 75.0f);
    for (const auto& [id, value] : exactLevels)
        playMessages.set (parameterUri (id), value);
    playMessages.position (start);
    const auto fromPlayStart =
        gestureStarts (constantThrough (playStart, 512, 220500, { { 0, &playMessages } }), 1000, 0);
    ASSERT_GE (fromPlayStart.size(), 2u);
    EXPECT_LE (std::abs (fromPlayStart[0] - 66150), 2);
    EXPECT_LE (std::abs (fromPlayStart[1] - 66150 - bar), 2);
}

// A report inside a block, as Ardour sends one at a tempo-map point to a plug-in with a MIDI input:
// 120 BPM from the song's start, 90 BPM from bar 2 counted from 0 (sample 176400, 272 samples into
// a block of 1024). "Bar-End Fill" on the song's bars, its gestures moved to the bar lines. The
// block plays on from where it started, so the bar's gesture starts on the bar line, not at the
// block's start, and the next one a 90 BPM bar (117600 samples) later.
TEST (Lv2SongPosition, AReportInsideABlockTakesEffectWhereItFalls)
{
    Instance plugin (44100.0, 1024);
    plugin.restoreState (withHardStops (presetState (ZOZARUVI_LV2_URI "/presets/bar-end-fill")));
    Messages first;
    first.set (parameterUri ("offset"), 0.0f);
    for (const auto& [id, value] : exactLevels)
        first.set (parameterUri (id), value);
    first.position ({ 0, 1.0f, 120.0f, 0, 0.0f, 4.0f, 4 });
    Messages tempoChange;
    tempoChange.position ({ 176400, 1.0f, 90.0f, 2, 0.0f, 4.0f, 4 }, 272);

    const auto out = constantThrough (plugin, 1024, 310000, { { 0, &first }, { 172, &tempoChange } });
    // 50000 samples in lies between the first two gestures (0 and 88200, each 22050 long).
    const auto starts = gestureStarts (out, 50000, 150000);
    ASSERT_GE (starts.size(), 2u);
    EXPECT_LE (std::abs (starts[0] - 176400), 2);
    EXPECT_LE (std::abs (starts[1] - 176400 - 117600), 2);
}

//==============================================================================
TEST (Lv2Properties, AnnouncesEveryValueAfterInstantiation)
{
    Instance instance (sampleRate, blockSize);
    Noise noise;
    auto block = noise.block();
    instance.run (block);

    EXPECT_EQ (byId (instance.sets()), defaults);
}

TEST (Lv2Properties, AnswersGetForOnePropertyAndForAll)
{
    Instance instance (sampleRate, blockSize);
    drain (instance);
    Noise noise;

    // A host's own patch:Set is followed and not echoed; the patch:Get for one property is
    // answered with a patch:Set of that property alone.
    auto block = noise.block();
    instance.run (block, Messages().set (parameterUri ("speed"), 13.0f).get (parameterUri ("depth")));
    EXPECT_EQ (byId (instance.sets()), (std::map<std::string, float> { { "depth", 100.0f } }));
    EXPECT_TRUE (instance.puts().empty());

    // Without a property the answer is one patch:Put with all ten values, the new one included.
    block = noise.block();
    instance.run (block, Messages().get());
    EXPECT_TRUE (instance.sets().empty());
    ASSERT_EQ (instance.puts().size(), 1u);
    auto expected = defaults;
    expected["speed"] = 13.0f;
    EXPECT_EQ (byId (instance.puts()[0]), expected);

    // Nothing more is said until asked again.
    block = noise.block();
    instance.run (block);
    EXPECT_TRUE (instance.sets().empty());
    EXPECT_TRUE (instance.puts().empty());
}

// A switch and the parameters with named steps are typed as hosts that read no lv2:toggled or
// lv2:enumeration on a property (Ardour 7) know them: `on` atom:Bool (a switch, whose automation
// steps), `speed` and `refresh` atom:Int (steps); the rest atom:Float. The values the plug-in
// announces have the same types, and values of those types from the host are followed.
TEST (Lv2Properties, SwitchAndStepsHaveTheirAtomTypes)
{
    const std::map<std::string, std::string> types { { "on", "Bool" },     { "speed", "Int" },   { "refresh", "Int" },
                                                     { "depth", "Float" }, { "shape", "Float" }, { "offset", "Float" },
                                                     { "slice", "Float" }, { "input", "Float" }, { "mix", "Float" },
                                                     { "output", "Float" } };

    auto& world = World::get();
    for (const auto& [id, type] : types)
        EXPECT_EQ (world.values (parameterUri (id), "http://www.w3.org/2000/01/rdf-schema#range"),
                   std::vector<std::string> { std::string (LV2_ATOM_PREFIX) + type })
            << id;

    Instance instance (sampleRate, blockSize);
    Noise noise;
    auto block = noise.block();
    instance.run (block);
    std::map<std::string, std::string> announced;
    for (const auto& value : instance.sets())
        announced[value.property.substr (parameterUri ("").size())] = value.type;
    EXPECT_EQ (announced, types);

    block = noise.block();
    instance.run (block, Messages().set (parameterUri ("on"), false).set (parameterUri ("speed"), int32_t { 3 }));
    block = noise.block();
    instance.run (block, Messages().get());
    ASSERT_EQ (instance.puts().size(), 1u);
    auto expected = defaults;
    expected["on"] = 0.0f;
    expected["speed"] = 3.0f;
    EXPECT_EQ (byId (instance.puts()[0]), expected);
}

TEST (Lv2State, RestoringAStateAnnouncesEveryValue)
{
    const std::map<std::string, float> changed {
        { "on", 0.0f }, { "speed", 13.0f }, { "mix", 40.0f }, { "output", -6.5f }
    };

    std::string saved;
    {
        Instance source (sampleRate, blockSize);
        drain (source);
        Messages messages;
        for (const auto& [id, value] : changed)
            messages.set (parameterUri (id), value);
        Noise noise;
        auto block = noise.block();
        source.run (block, messages);
        saved = source.saveState();
    }

    // A fresh instance restores the session's state and tells the host all ten values, also
    // those the state leaves at their defaults.
    Instance restored (sampleRate, blockSize);
    drain (restored);
    restored.restoreState (saved);
    Noise noise;
    auto block = noise.block();
    restored.run (block);

    auto expected = defaults;
    for (const auto& [id, value] : changed)
        expected[id] = value;
    EXPECT_EQ (byId (restored.sets()), expected);
}

// How the replay stops travels with the LV2 state string a host saves with its session: a state
// that names natural stops, restored into a fresh instance, is saved with them again.
TEST (Lv2State, TheStopsTravelWithTheStateString)
{
    Instance source (sampleRate, blockSize);
    drain (source);
    auto turtle = source.saveState();
    const auto [start, length] = stateStringIn (turtle);
    ASSERT_NE (start, std::string::npos) << turtle;
    const auto chunk = chunkOfText (turtle.substr (start, length));
    ASSERT_EQ (textOfChunk (chunk), turtle.substr (start, length)) << "read as the wrapper wrote it";
    EXPECT_EQ (chunkXml (chunk).find ("stops="), std::string::npos) << chunkXml (chunk);

    const auto naturalChunk = withRootAttribute (chunk, "stops=\"natural\"");
    ASSERT_FALSE (naturalChunk.empty()) << chunkXml (chunk);
    turtle.replace (start, length, textOfChunk (naturalChunk));

    Instance restored (sampleRate, blockSize);
    drain (restored);
    restored.restoreState (turtle);
    const auto saved = restored.saveState();
    const auto [savedStart, savedLength] = stateStringIn (saved);
    ASSERT_NE (savedStart, std::string::npos) << saved;
    EXPECT_EQ (chunkXml (chunkOfText (saved.substr (savedStart, savedLength))), chunkXml (naturalChunk));
}

//==============================================================================
// What hosts read from the bundle: units beside the values, the maker's mailbox, a description
// longer than the name, and presets a user can tell apart by name.
TEST (Lv2Description, GivesUnitsMailboxDescriptionAndNamedPresets)
{
    auto& world = World::get();
    ASSERT_NE (world.plugin(), nullptr);

    const std::string units = "http://lv2plug.in/ns/extensions/units#";
    const std::map<std::string, std::vector<std::string>> expectedUnits {
        { "input", { units + "db" } }, { "output", { units + "db" } }, { "offset", { units + "pc" } },
        { "slice", { units + "pc" } }, { "mix", { units + "pc" } },
    };
    for (const auto* id : parameterIds)
    {
        const auto it = expectedUnits.find (id);
        EXPECT_EQ (world.values (parameterUri (id), units + "unit"),
                   it != expectedUnits.end() ? it->second : std::vector<std::string>())
            << id;
    }

    auto* email = lilv_plugin_get_author_email (world.plugin());
    ASSERT_NE (email, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (email), "mailto:" ZOZARUVI_COMPANY_EMAIL);
    lilv_node_free (email);

    EXPECT_EQ (world.values (pluginUri(), "http://usefulinc.com/ns/doap#description"),
               std::vector<std::string> { ZOZARUVI_LV2_COMMENT });

    auto* presetClass = lilv_new_uri (world.world(), LV2_PRESETS__Preset);
    auto* presets = lilv_plugin_get_related (world.plugin(), presetClass);
    LILV_FOREACH (nodes, i, presets)
    {
        const std::string preset = lilv_node_as_uri (lilv_nodes_get (presets, i));
        const auto labels = world.values (preset, "http://www.w3.org/2000/01/rdf-schema#label");
        EXPECT_EQ (labels.size(), 1u) << preset;
        for (const auto& label : labels)
            EXPECT_FALSE (label.empty()) << preset << " has an empty name";
    }
    lilv_nodes_free (presets);
    lilv_node_free (presetClass);
}
} // namespace
