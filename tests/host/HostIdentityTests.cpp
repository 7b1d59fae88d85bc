// The built VST3 bundle, loaded and driven as a host does: what the factory publishes, the
// bundle's module information, and one instance taking a parameter, processing in cycles that
// follow the host's tempo and round-tripping its state chunk.

#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

#ifndef _WIN32
 #include <dlfcn.h>
#endif

namespace
{
using namespace hosttest;
using namespace Steinberg;

struct ExpectedClass
{
    const char* category;
    uint32 secondWord;
    const char* subCategories;
    const char* moduleInfoCid;
};

// Words 1 and 2 are fixed by the wrapper, words 3 and 4 are the codes "Davo" and "Ziri".
const ExpectedClass expectedClasses[] {
    { "Audio Module Class", 0x9182FAEB, "Fx", "ABCDEF019182FAEB4461766F5A697269" },
    { "Component Controller Class", 0x1234ABCD, "Fx", "ABCDEF011234ABCD4461766F5A697269" },
    { "Plugin Compatibility Class", 0xC0DEF00D, "", "ABCDEF01C0DEF00D4461766F5A697269" },
};

std::vector<unsigned char> classIdBytes (uint32 secondWord)
{
    // The four words 0xABCDEF01, secondWord, "Davo", "Ziri" as a host receives them: on Windows in
    // the COM order of a GUID (the first word little-endian, the second as two little-endian
    // halves, the rest as they stand), elsewhere as plain big-endian words.
    const auto byte = [] (uint32 word, int shift) { return static_cast<unsigned char> ((word >> shift) & 0xff); };
#ifdef _WIN32
    std::vector<unsigned char> id { 0x01, 0xEF, 0xCD, 0xAB };
    for (const auto shift : { 16, 24, 0, 8 })
        id.push_back (byte (secondWord, shift));
#else
    std::vector<unsigned char> id { 0xAB, 0xCD, 0xEF, 0x01 };
    for (const auto shift : { 24, 16, 8, 0 })
        id.push_back (byte (secondWord, shift));
#endif
    for (const auto code : { 'D', 'a', 'v', 'o', 'Z', 'i', 'r', 'i' })
        id.push_back (static_cast<unsigned char> (code));
    return id;
}

std::string readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

uint32_t littleEndianWord (const std::vector<char>& bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t> (static_cast<unsigned char> (bytes[offset + i])) << (8 * i);
    return value;
}

IPluginFactory& factory()
{
    auto* f = Module::get().factory();
    if (f == nullptr)
        throw std::runtime_error ("module did not load: " + Module::get().error());
    return *f;
}
} // namespace

#ifndef _WIN32
TEST (Vst3Module, ExportsTheEntryPointsALinuxHostCalls)
{
    auto* handle = dlopen (modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    for (const auto* symbol : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (handle, symbol), nullptr) << symbol;
    dlclose (handle);

    EXPECT_EQ (Module::get().error(), "");
}
#endif

TEST (Vst3Factory, DescribesTheMakerWithTheUnicodeFlag)
{
    PFactoryInfo info {};
    ASSERT_EQ (factory().getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Zovediro");
    EXPECT_STREQ (info.url, "https://www.zovediro.com");
    EXPECT_STREQ (info.email, "support@zovediro.com");
    EXPECT_EQ (info.flags, 16) << "Unicode only";
}

TEST (Vst3Factory, ListsTheThreeClassesInOrderWithTheirIdentity)
{
    auto& f = factory();
    ASSERT_EQ (f.countClasses(), 3);

    IPluginFactory2* rawFactory2 = nullptr;
    IPluginFactory3* rawFactory3 = nullptr;
    ASSERT_EQ (f.queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&rawFactory2)), kResultOk);
    ASSERT_EQ (f.queryInterface (IPluginFactory3_iid, reinterpret_cast<void**> (&rawFactory3)), kResultOk);
    const auto factory2 = owned (rawFactory2);
    const auto factory3 = owned (rawFactory3);

    for (int32 index = 0; index < 3; ++index)
    {
        const auto& expected = expectedClasses[index];
        SCOPED_TRACE (expected.category);

        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);
        const auto expectedId = classIdBytes (expected.secondWord);
        EXPECT_EQ (std::vector<unsigned char> (reinterpret_cast<const unsigned char*> (info.cid),
                                               reinterpret_cast<const unsigned char*> (info.cid) + sizeof (TUID)),
                   expectedId);
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.name, "Zozaruvi");
        EXPECT_STREQ (info.vendor, "Zovediro");
        EXPECT_STREQ (info.version, "1.2.0");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.12");
        EXPECT_STREQ (info.subCategories, expected.subCategories);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);

        // Hosts that honour the Unicode flag read the wide descriptions instead.
        PClassInfoW wide {};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &wide), kResultOk);
        EXPECT_EQ (std::memcmp (wide.cid, info.cid, sizeof (TUID)), 0);
        EXPECT_EQ (toUtf8 (wide.name), "Zozaruvi");
        EXPECT_EQ (toUtf8 (wide.vendor), "Zovediro");
        EXPECT_EQ (toUtf8 (wide.version), "1.2.0");
        EXPECT_EQ (toUtf8 (wide.sdkVersion), "VST 3.7.12");
        EXPECT_STREQ (wide.subCategories, expected.subCategories);
    }
}

TEST (Vst3Bundle, ModuleInfoListsTheThreeClassesInOrder)
{
    const auto json = readFile (bundlePath() + "/Contents/Resources/moduleinfo.json");
    ASSERT_FALSE (json.empty());

    const std::regex entry ("\"CID\"\\s*:\\s*\"([0-9A-F]{32})\"\\s*,\\s*\"Category\"\\s*:\\s*\"([^\"]*)\"");
    std::vector<std::pair<std::string, std::string>> classes;
    for (auto it = std::sregex_iterator (json.begin(), json.end(), entry); it != std::sregex_iterator(); ++it)
        classes.emplace_back ((*it)[1], (*it)[2]);

    ASSERT_EQ (classes.size(), 3u);
    for (size_t i = 0; i < classes.size(); ++i)
    {
        EXPECT_EQ (classes[i].first, expectedClasses[i].moduleInfoCid);
        EXPECT_EQ (classes[i].second, expectedClasses[i].category);
    }
    EXPECT_NE (json.find ("\"Vendor\": \"Zovediro\""), std::string::npos);
    EXPECT_NE (json.find ("\"SDKVersion\": \"VST 3.7.12\""), std::string::npos);
}

TEST (Vst3Instance, TakesAParameterByIdProcessesWithTheHostTransportAndRoundTripsItsState)
{
    Instance plugin;
    ASSERT_TRUE (plugin.valid()) << Module::get().error();

    const std::vector<std::string> expectedTitles { "On",     "Speed", "Refresh", "Depth", "Shape",
                                                    "Offset", "Slice", "Input",   "Mix",   "Output" };
    ASSERT_GE (plugin.parameters().size(), expectedTitles.size());
    for (size_t i = 0; i < expectedTitles.size(); ++i)
        EXPECT_EQ (plugin.parameters()[i].title, expectedTitles[i]) << "host parameter " << i;

    constexpr int blockSize = 256;
    ASSERT_TRUE (plugin.start (48000.0, 2, blockSize));
    AudioDriver audio (2, blockSize, 48000.0);
    for (int c = 0; c < 2; ++c)
        std::fill (audio.input (c), audio.input (c) + blockSize, 0.5f);

    // 0.5 conditioned to 0.6875, trimmed by -3 dB and clipped again gives 0.6724206; with the
    // transport stopped the wet copy is the dry signal, so mix (100 % by default) cannot matter.
    audio.setTransport (93.0, false);
    ASSERT_EQ (audio.process (plugin.audio(), blockSize), kResultOk);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_FLOAT_EQ (audio.output (c)[i], 0.6724206f) << "stopped, channel " << c << " sample " << i;

    // Playing at 93 BPM with mix set to 0 by its ID in the same block: only the dry path is heard.
    const auto mixId = plugin.idOf ("Mix");
    ASSERT_NE (mixId, Vst::kNoParamId);
    audio.setTransport (93.0, true);
    audio.changes().add (mixId, 0, 0.0);
    ASSERT_EQ (audio.process (plugin.audio(), blockSize), kResultOk);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_FLOAT_EQ (audio.output (c)[i], 0.6724206f) << "mix 0, channel " << c << " sample " << i;

    // Depth to 25 (of 0..100) by ID, then back to full wet while the transport plays. Outside a
    // gesture the engine passes its input through, which gives the stopped block's value again;
    // inside it the replay, saturated, gives other values. So the runs of other values are the
    // gestures, counted in samples from the start of the transport.
    const auto depthId = plugin.idOf ("Depth");
    audio.changes().add (depthId, 0, 0.25);
    audio.changes().add (mixId, 0, 1.0);
    struct Run
    {
        int first, last;
    };
    // The smallest step away from the passed-through value, the first of a slice fade, is about 1e-4.
    const auto isReplay = [] (float output) { return std::abs (output - 0.6724206f) > 1.0e-6f; };
    std::vector<Run> gestures;
    auto wasReplaying = false;
    for (int block = 1; block < 760; ++block)
    {
        ASSERT_EQ (audio.process (plugin.audio(), blockSize), kResultOk);
        for (int i = 0; i < blockSize; ++i)
        {
            for (int c = 0; c < 2; ++c)
                ASSERT_TRUE (std::abs (audio.output (c)[i]) <= 1.0f) << "block " << block;

            const auto sample = block * blockSize + i;
            const auto replaying = isReplay (audio.output (0)[i]);
            EXPECT_EQ (replaying, isReplay (audio.output (1)[i])) << "sample " << sample;
            if (replaying && ! wasReplaying)
                gestures.push_back ({ sample, sample });
            if (replaying)
                gestures.back().last = sample;
            wasReplaying = replaying;
        }
    }

    // At 93 BPM and 48 kHz a cycle ("1/2", two beats) lasts (int) (60 / 93 x 2 x 48000) = 61935
    // samples from the first playing sample on, and a gesture ("1/16") records
    // (int) (60 / 93 x 0.25 x 48000) - 1 = 7740 samples. A gesture's first sample is still the dry
    // input (its slice fade starts there), so each run of replayed samples starts one sample after
    // its cycle and ends 7739 samples into it; the first run starts with the first full-wet block.
    ASSERT_GE (gestures.size(), 3u);
    for (size_t k = 0; k < gestures.size(); ++k)
    {
        const auto cycleStart = static_cast<int> (k) * 61935;
        EXPECT_EQ (gestures[k].first, k == 0 ? blockSize : cycleStart + 1) << "gesture " << k;
        EXPECT_EQ (gestures[k].last, cycleStart + 7739) << "gesture " << k;
    }

    // The chunk is the processor's "VC2!" block (length = its size - 9, then a zero byte),
    // followed by the wrapper's own trailer that ends in "JUCEPrivateData".
    const auto chunk = plugin.saveState();
    ASSERT_GT (chunk.size(), 9u);
    EXPECT_EQ (std::string (chunk.begin(), chunk.begin() + 4), "VC2!");
    const auto xmlLength = littleEndianWord (chunk, 4);
    ASSERT_LT (8u + xmlLength, chunk.size());
    EXPECT_EQ (chunk[8 + xmlLength], 0);
    const std::string xml (chunk.begin() + 8, chunk.begin() + 8 + xmlLength);
    EXPECT_NE (xml.find ("<PARAMETERS"), std::string::npos);
    EXPECT_NE (xml.find ("id=\"depth\" value=\"25.0\""), std::string::npos) << xml;
    EXPECT_NE (xml.find ("id=\"mix\" value=\"100.0\""), std::string::npos) << xml;
    const std::string trailer = "JUCEPrivateData";
    EXPECT_EQ (std::string (chunk.end() - (long) trailer.size(), chunk.end()), trailer);

    // A second instance given that chunk reports the very same chunk, and the same values.
    Instance other;
    ASSERT_TRUE (other.valid());
    ASSERT_TRUE (other.restoreState (chunk));
    EXPECT_EQ (other.saveState(), chunk);
    EXPECT_DOUBLE_EQ (other.edit().getParamNormalized (depthId), 0.25);

    // And the first instance, given back an older chunk while it processes, reports that one.
    audio.changes().add (depthId, 0, 0.75);
    ASSERT_EQ (audio.process (plugin.audio(), blockSize), kResultOk);
    EXPECT_NE (plugin.saveState(), chunk);
    ASSERT_TRUE (plugin.restoreState (chunk));
    EXPECT_EQ (plugin.saveState(), chunk);
    EXPECT_DOUBLE_EQ (plugin.edit().getParamNormalized (depthId), 0.25);
}
