#pragma once

// A small LV2 host on lilv, the library of Ardour, Carla and jalv: it loads the built bundle,
// instantiates the plug-in with the features a host gives, and speaks to it through its atom
// ports as those hosts do (time:Position for the transport, patch messages for the parameters).

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lv2host
{
// The plug-in's URI and the URI of one of its parameters (a patch property).
std::string pluginUri();
std::string parameterUri (const std::string& id);

// One lilv world holding the bundle under test, with the URID map that every instance shares.
class World
{
public:
    static World& get();

    LilvWorld* world() const { return lilvWorld; }
    const LilvPlugin* plugin() const { return lilvPlugin; }

    LV2_URID map (const std::string& uri);
    std::string unmap (LV2_URID urid);

    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

    // The objects of (subject, predicate) in the loaded descriptions, as text.
    std::vector<std::string> values (const std::string& subject, const std::string& predicate);

    ~World();

private:
    World();

    LilvWorld* lilvWorld = nullptr;
    const LilvPlugin* lilvPlugin = nullptr;

    std::mutex lock;
    std::map<std::string, LV2_URID> uridOfUri;
    std::vector<std::string> uriOfUrid;
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};
};

// What the host last reported of its transport, as jalv sends it: no time:beat.
struct Transport
{
    int64_t frame = 0;
    float speed = 1.0f;
    float bpm = 120.0f;
    int64_t bar = 0;
    float barBeat = 0.0f;
    float beatsPerBar = 4.0f;
    int32_t beatUnit = 4;
};

// A value message from the plug-in: a patch:Set, or one entry of a patch:Put's body.
struct PropertyValue
{
    std::string property;
    float value;
    std::string type; // the value's atom type: "Float", "Int" or "Bool"
};

// Events for the plug-in's atom input, written at the start of the next block.
class Messages
{
public:
    Messages();

    // The forge writes into this object's own storage.
    Messages (const Messages&) = delete;
    Messages& operator= (const Messages&) = delete;

    // At `offset` frames into the block, after the events before it.
    Messages& position (const Transport& transport, uint32_t offset = 0);
    Messages& set (const std::string& property, float value);
    // As hosts send values of properties whose range is atom:Bool or atom:Int.
    Messages& set (const std::string& property, bool value);
    Messages& set (const std::string& property, int32_t value);
    Messages& get (const std::optional<std::string>& property = std::nullopt);

    const LV2_Atom_Sequence* sequence() const;

private:
    void beginEvent (uint32_t offset = 0);

    std::vector<uint64_t> storage;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequenceFrame {};
};

// The state that a preset of the bundle holds, as Turtle text for Instance::restoreState.
std::string presetState (const std::string& presetUri);

// One plug-in instance, stereo, at a fixed sample rate and largest block size.
class Instance
{
public:
    Instance (double sampleRate, uint32_t maxBlockSize);
    ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    // Processes one block in place; the messages go to the atom input with it.
    void run (std::array<std::vector<float>, 2>& audio, const Messages& messages = {});

    // What the last block's atom output said: the patch:Set messages and the patch:Put bodies.
    const std::vector<PropertyValue>& sets() const { return lastSets; }
    const std::vector<std::vector<PropertyValue>>& puts() const { return lastPuts; }

    // The state as a host saves it with its session (Turtle text), and restoring one.
    std::string saveState();
    void restoreState (const std::string& turtle);

private:
    void readOutput();

    LilvInstance* instance = nullptr;
    uint32_t maxBlockSize;
    int32_t blockLengthOption;
    std::array<LV2_Options_Option, 2> options {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::array<const LV2_Feature*, 5> features {};

    uint32_t audioIn[2] {}, audioOut[2] {};
    std::vector<uint64_t> outputStorage;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;

    std::vector<PropertyValue> lastSets;
    std::vector<std::vector<PropertyValue>> lastPuts;
};
} // namespace lv2host
