// The factory presets as a VST3 host uses them: it reads a .vstpreset file from its preset folder,
// checks that the file is for this plug-in's audio class, and hands the file's component chunk to
// the component's setState and the controller's setComponentState.

#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace
{
using namespace hosttest;
using namespace Steinberg;

struct PresetValues
{
    std::string fileName;
    std::map<std::string, float> values;
};

// The generator's list of the table: a file name, then ID=VALUE fields, tab-separated.
std::vector<PresetValues> expectedPresets()
{
    std::vector<PresetValues> presets;
    std::ifstream list (ZOZARUVI_PRESET_VALUES);
    for (std::string line; std::getline (list, line);)
    {
        std::istringstream fields (line);
        PresetValues preset;
        std::getline (fields, preset.fileName, '\t');
        for (std::string field; std::getline (fields, field, '\t');)
            preset.values[field.substr (0, field.find ('='))] = std::stof (field.substr (field.find ('=') + 1));
        presets.push_back (preset);
    }
    return presets;
}

std::vector<char> readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

int64 littleEndian (const std::vector<char>& bytes, size_t offset, size_t size)
{
    uint64 value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= static_cast<uint64> (static_cast<unsigned char> (bytes[offset + i])) << (8 * i);
    return static_cast<int64> (value);
}

// The audio class ID as the factory reports it, in the 32 hexadecimal digits of preset files.
std::string audioClassId()
{
    auto* factory = Module::get().factory();
    for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::string digits;
            for (const auto byte : info.cid)
            {
                char pair[3];
                std::snprintf (pair, sizeof (pair), "%02X", static_cast<unsigned char> (byte));
                digits += pair;
            }
            return digits;
        }
    }
    return {};
}

// The 'Comp' chunk, read as the SDK's preset reader does: header, then the list at its offset.
std::vector<char> componentChunk (const std::vector<char>& file, const std::string& classId)
{
    if (file.size() < 48 || std::string (file.data(), 4) != "VST3" || littleEndian (file, 4, 4) != 1
        || std::string (file.data() + 8, 32) != classId)
        return {};
    const auto list = static_cast<size_t> (littleEndian (file, 40, 8));
    if (list + 8 > file.size() || std::string (file.data() + list, 4) != "List")
        return {};
    const auto entries = static_cast<size_t> (littleEndian (file, list + 4, 4));
    for (size_t entry = 0; entry < entries && list + 8 + 20 * (entry + 1) <= file.size(); ++entry)
    {
        const auto at = list + 8 + 20 * entry;
        const auto offset = static_cast<size_t> (littleEndian (file, at + 4, 8));
        const auto size = static_cast<size_t> (littleEndian (file, at + 12, 8));
        if (std::string (file.data() + at, 4) == "Comp" && offset + size <= list)
            return { file.begin() + static_cast<long> (offset), file.begin() + static_cast<long> (offset + size) };
    }
    return {};
}

// The parameter values in the component's saved state: the PARAM entries of its XML.
std::map<std::string, float> stateValues (const std::vector<char>& chunk)
{
    std::map<std::string, float> values;
    const std::string text (chunk.begin(), chunk.end());
    for (auto at = text.find ("<PARAM "); at != std::string::npos; at = text.find ("<PARAM ", at + 1))
    {
        const auto idStart = text.find ("id=\"", at) + 4;
        const auto valueStart = text.find ("value=\"", at) + 7;
        values[text.substr (idStart, text.find ('"', idStart) - idStart)] = std::stof (text.substr (valueStart));
    }
    return values;
}

std::chrono::milliseconds scaledWait (int milliseconds)
{
    const auto* scale = std::getenv ("ZOZARUVI_TEST_TIME_SCALE");
    return std::chrono::milliseconds (milliseconds * std::max (1, scale != nullptr ? std::atoi (scale) : 1));
}

// The component handler of a host like Ardour 7: the host holds its plug-in's lock, which is not
// recursive, while it loads a preset (setState, then setComponentState), and the handler takes
// that lock again for kParamValuesChanged to read the new values. Where Ardour would wait on
// itself for good, this lock gives up after a while and the handler counts a deadlock.
class LockingComponentHandler final : public Vst::IComponentHandler
{
public:
    LockingComponentHandler (Vst::IEditController& controllerToRead, Vst::ParamID parameterToRead)
        : controller (controllerToRead), readParameter (parameterToRead)
    {}

    void lock()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        held = true;
    }

    void unlock()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            held = false;
        }
        released.notify_all();
    }

    int deadlocks = 0;
    int valueRestarts = 0;
    Vst::ParamValue valueRead = -1.0;

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        {
            std::unique_lock<std::mutex> guard (mutex);
            if (! released.wait_for (guard, scaledWait (1000), [this] { return ! held; }))
            {
                ++deadlocks;
                return kResultFalse;
            }
            held = true;
        }

        if ((flags & Vst::kParamValuesChanged) != 0)
        {
            ++valueRestarts;
            valueRead = controller.getParamNormalized (readParameter);
        }

        unlock();
        return kResultOk;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override
    {
        if (std::memcmp (queriedIid, Vst::IComponentHandler_iid, sizeof (TUID)) == 0
            || std::memcmp (queriedIid, FUnknown_iid, sizeof (TUID)) == 0)
        {
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Vst::IEditController& controller;
    Vst::ParamID readParameter;
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};
} // namespace

TEST (HostPresets, EveryPresetFileLoadsWithExactlyTheTablesValues)
{
    ASSERT_TRUE (Module::get().error().empty()) << Module::get().error();
    const auto classId = audioClassId();
    ASSERT_EQ (classId.size(), 32u);

    const auto presets = expectedPresets();
    ASSERT_GE (presets.size(), 10u) << "no list of presets at " << ZOZARUVI_PRESET_VALUES;

    for (const auto& preset : presets)
    {
        const auto path = std::string (ZOZARUVI_VST3_PRESET_DIR) + "/" + preset.fileName + ".vstpreset";
        const auto chunk = componentChunk (readFile (path), classId);
        ASSERT_FALSE (chunk.empty()) << path;

        Instance plugin;
        ASSERT_TRUE (plugin.valid());
        ASSERT_TRUE (plugin.restoreState (chunk)) << path;
        EXPECT_EQ (stateValues (plugin.saveState()), preset.values) << path;

        // The controller shows the preset too: `depth` runs from 0 to 100.
        EXPECT_NEAR (plugin.edit().getParamNormalized (plugin.idOf ("Depth")) * 100.0, preset.values.at ("depth"),
                     1.0e-4)
            << path;
    }
}

// Loading a preset in a host whose restartComponent handler takes the lock the host holds while it
// hands the preset over: the call returns, and the host is still told to read the new values, on
// its message thread once it has let go of the lock.
TEST (HostPresets, EveryPresetLoadsInAHostWhoseRestartHandlerTakesTheLockItLoadsUnder)
{
    ASSERT_TRUE (Module::get().error().empty()) << Module::get().error();
    const auto classId = audioClassId();
    const auto presets = expectedPresets();
    ASSERT_GE (presets.size(), 10u) << "no list of presets at " << ZOZARUVI_PRESET_VALUES;

    for (const auto& preset : presets)
    {
        const auto path = std::string (ZOZARUVI_VST3_PRESET_DIR) + "/" + preset.fileName + ".vstpreset";
        const auto chunk = componentChunk (readFile (path), classId);
        ASSERT_FALSE (chunk.empty()) << path;

        Instance plugin;
        ASSERT_TRUE (plugin.valid());
        LockingComponentHandler handler (plugin.edit(), plugin.idOf ("Depth"));
        ASSERT_EQ (plugin.edit().setComponentHandler (&handler), kResultOk);

        handler.lock();
        const auto loaded = plugin.restoreState (chunk);
        handler.unlock();
        ASSERT_TRUE (loaded) << path;
        ASSERT_EQ (handler.deadlocks, 0) << path << ": restartComponent was called with the loading lock held";

        const auto deadline = std::chrono::steady_clock::now() + scaledWait (2000);
        while (handler.valueRestarts == 0 && std::chrono::steady_clock::now() < deadline)
            HostApplication::get().runLoop().pump (std::chrono::milliseconds (5));

        EXPECT_GE (handler.valueRestarts, 1) << path << ": the host was not told to read the new values";
        EXPECT_NEAR (handler.valueRead * 100.0, preset.values.at ("depth"), 1.0e-4) << path;

        plugin.edit().setComponentHandler (nullptr);
    }
}
