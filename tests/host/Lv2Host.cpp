#include "Lv2Host.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <cstring>
#include <stdexcept>

namespace lv2host
{
namespace
{
constexpr size_t atomBufferBytes = 65536;

LilvNode* uriNode (const std::string& uri) { return lilv_new_uri (World::get().world(), uri.c_str()); }

std::vector<uint64_t> makeAtomStorage() { return std::vector<uint64_t> (atomBufferBytes / sizeof (uint64_t), 0); }

uint32_t portIndex (const std::string& symbol)
{
    auto& world = World::get();
    auto* node = lilv_new_string (world.world(), symbol.c_str());
    const auto* port = lilv_plugin_get_port_by_symbol (world.plugin(), node);
    lilv_node_free (node);

    if (port == nullptr)
        throw std::runtime_error ("the plug-in has no port \"" + symbol + "\"");

    return lilv_port_get_index (world.plugin(), port);
}

const void* portValueForState (const char*, void* userData, uint32_t* size, uint32_t* type)
{
    static const float zero = 0.0f;
    *size = sizeof (float);
    *type = static_cast<World*> (userData)->map (LV2_ATOM__Float);
    return &zero;
}

void ignorePortValue (const char*, void*, const void*, uint32_t, uint32_t) {}
} // namespace

std::string pluginUri() { return ZOZARUVI_LV2_URI; }

std::string parameterUri (const std::string& id) { return pluginUri() + ":" + id; }

//==============================================================================
World& World::get()
{
    static World instance;
    return instance;
}

World::World()
{
    uriOfUrid.emplace_back(); // URID 0 means "none"

    mapData.handle = this;
    mapData.map = [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<World*> (handle)->map (uri); };
    unmapData.handle = this;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        auto& self = *static_cast<World*> (handle);
        const std::scoped_lock guard (self.lock);
        return urid < self.uriOfUrid.size() ? self.uriOfUrid[urid].c_str() : nullptr;
    };

    // Only the bundle under test, never what happens to be installed in the user's LV2 folders.
    lilvWorld = lilv_world_new();
    auto* bundle = lilv_new_file_uri (lilvWorld, nullptr, (std::string (ZOZARUVI_LV2_BUNDLE) + "/").c_str());
    lilv_world_load_bundle (lilvWorld, bundle);
    lilv_node_free (bundle);

    // The plug-in's description (dsp.ttl) as well, which lilv would otherwise read only when
    // asked about the plug-in itself.
    auto* uri = lilv_new_uri (lilvWorld, ZOZARUVI_LV2_URI);
    lilvPlugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (lilvWorld), uri);
    lilv_world_load_resource (lilvWorld, uri);
    lilv_node_free (uri);
}

World::~World() { lilv_world_free (lilvWorld); }

LV2_URID World::map (const std::string& uri)
{
    const std::scoped_lock guard (lock);
    if (const auto it = uridOfUri.find (uri); it != uridOfUri.end())
        return it->second;

    const auto urid = static_cast<LV2_URID> (uriOfUrid.size());
    uriOfUrid.push_back (uri);
    uridOfUri.emplace (uri, urid);
    return urid;
}

std::string World::unmap (LV2_URID urid)
{
    const std::scoped_lock guard (lock);
    return urid < uriOfUrid.size() ? uriOfUrid[urid] : std::string();
}

std::vector<std::string> World::values (const std::string& subject, const std::string& predicate)
{
    auto* subjectNode = uriNode (subject);
    auto* predicateNode = uriNode (predicate);
    auto* nodes = lilv_world_find_nodes (lilvWorld, subjectNode, predicateNode, nullptr);

    std::vector<std::string> result;
    LILV_FOREACH (nodes, i, nodes)
    result.emplace_back (lilv_node_as_string (lilv_nodes_get (nodes, i)));

    lilv_nodes_free (nodes);
    lilv_node_free (predicateNode);
    lilv_node_free (subjectNode);
    return result;
}

//==============================================================================
Messages::Messages() : storage (makeAtomStorage())
{
    lv2_atom_forge_init (&forge, World::get().mapFeature());
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (storage.data()), atomBufferBytes);
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
}

void Messages::beginEvent (uint32_t offset) { lv2_atom_forge_frame_time (&forge, offset); }

Messages& Messages::position (const Transport& transport, uint32_t offset)
{
    auto& world = World::get();
    beginEvent (offset);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, world.map (LV2_TIME__Position));
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__frame));
    lv2_atom_forge_long (&forge, transport.frame);
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__speed));
    lv2_atom_forge_float (&forge, transport.speed);
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__barBeat));
    lv2_atom_forge_float (&forge, transport.barBeat);
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__bar));
    lv2_atom_forge_long (&forge, transport.bar);
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__beatsPerBar));
    lv2_atom_forge_float (&forge, transport.beatsPerBar);
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__beatUnit));
    lv2_atom_forge_int (&forge, transport.beatUnit);
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float (&forge, transport.bpm);
    lv2_atom_forge_pop (&forge, &frame);
    return *this;
}

// A patch:Set of `property`, its value written by `writeValue` in the atom type it is sent as.
template <typename WriteValue>
void forgePatchSet (LV2_Atom_Forge& forge, const std::string& property, WriteValue&& writeValue)
{
    auto& world = World::get();
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, world.map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, world.map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, world.map (property));
    lv2_atom_forge_key (&forge, world.map (LV2_PATCH__value));
    writeValue();
    lv2_atom_forge_pop (&forge, &frame);
}

Messages& Messages::set (const std::string& property, float value)
{
    beginEvent();
    forgePatchSet (forge, property, [&] { lv2_atom_forge_float (&forge, value); });
    return *this;
}

Messages& Messages::set (const std::string& property, bool value)
{
    beginEvent();
    forgePatchSet (forge, property, [&] { lv2_atom_forge_bool (&forge, value); });
    return *this;
}

Messages& Messages::set (const std::string& property, int32_t value)
{
    beginEvent();
    forgePatchSet (forge, property, [&] { lv2_atom_forge_int (&forge, value); });
    return *this;
}

Messages& Messages::get (const std::optional<std::string>& property)
{
    auto& world = World::get();
    beginEvent();
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, world.map (LV2_PATCH__Get));
    if (property.has_value())
    {
        lv2_atom_forge_key (&forge, world.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, world.map (*property));
    }
    lv2_atom_forge_pop (&forge, &frame);
    return *this;
}

const LV2_Atom_Sequence* Messages::sequence() const
{
    return reinterpret_cast<const LV2_Atom_Sequence*> (storage.data());
}

//==============================================================================
Instance::Instance (double sampleRate, uint32_t maxBlockSizeIn)
    : maxBlockSize (maxBlockSizeIn), blockLengthOption (static_cast<int32_t> (maxBlockSizeIn)),
      outputStorage (makeAtomStorage())
{
    auto& world = World::get();
    if (world.plugin() == nullptr)
        throw std::runtime_error ("the bundle " ZOZARUVI_LV2_BUNDLE " has no plug-in " ZOZARUVI_LV2_URI);

    options[0] = {
        LV2_OPTIONS_INSTANCE, 0, world.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), world.map (LV2_ATOM__Int),
        &blockLengthOption
    };
    options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

    mapFeature = { LV2_URID__map, world.mapFeature() };
    unmapFeature = { LV2_URID__unmap, world.unmapFeature() };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    instance = lilv_plugin_instantiate (world.plugin(), sampleRate, features.data());
    if (instance == nullptr)
        throw std::runtime_error ("the plug-in could not be instantiated");

    audioIn[0] = portIndex ("audio_in_1");
    audioIn[1] = portIndex ("audio_in_2");
    audioOut[0] = portIndex ("audio_out_1");
    audioOut[1] = portIndex ("audio_out_2");
    lilv_instance_connect_port (instance, portIndex ("out"), outputStorage.data());
    lilv_instance_connect_port (instance, portIndex ("latency"), &latency);
    lilv_instance_connect_port (instance, portIndex ("freeWheeling"), &freeWheeling);
    lilv_instance_connect_port (instance, portIndex ("enabled"), &enabled);
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

void Instance::run (std::array<std::vector<float>, 2>& audio, const Messages& messages)
{
    const auto numFrames = static_cast<uint32_t> (audio[0].size());
    if (numFrames > maxBlockSize || audio[1].size() != numFrames)
        throw std::invalid_argument ("block longer than announced, or channels of different lengths");

    for (size_t channel = 0; channel < 2; ++channel)
    {
        lilv_instance_connect_port (instance, audioIn[channel], audio[channel].data());
        lilv_instance_connect_port (instance, audioOut[channel], audio[channel].data());
    }

    lilv_instance_connect_port (instance, portIndex ("in"), const_cast<LV2_Atom_Sequence*> (messages.sequence()));

    // The output port's atom size tells the plug-in how much room there is.
    auto* output = reinterpret_cast<LV2_Atom_Sequence*> (outputStorage.data());
    output->atom.type = 0;
    output->atom.size = static_cast<uint32_t> (atomBufferBytes - sizeof (LV2_Atom));

    lilv_instance_run (instance, numFrames);
    readOutput();
}

void Instance::readOutput()
{
    auto& world = World::get();
    lastSets.clear();
    lastPuts.clear();

    const auto objectUrid = world.map (LV2_ATOM__Object);
    const auto floatUrid = world.map (LV2_ATOM__Float);
    const auto setUrid = world.map (LV2_PATCH__Set);
    const auto putUrid = world.map (LV2_PATCH__Put);
    const auto propertyUrid = world.map (LV2_PATCH__property);
    const auto valueUrid = world.map (LV2_PATCH__value);
    const auto bodyUrid = world.map (LV2_PATCH__body);

    const auto boolUrid = world.map (LV2_ATOM__Bool);
    const auto intUrid = world.map (LV2_ATOM__Int);

    // A value as its atom type has it: a switch as atom:Bool, steps as atom:Int, the rest float.
    const auto valueOf = [&] (const std::string& property, const LV2_Atom* atom) -> PropertyValue {
        if (atom != nullptr && atom->type == floatUrid)
            return { property, reinterpret_cast<const LV2_Atom_Float*> (atom)->body, "Float" };
        if (atom != nullptr && atom->type == intUrid)
            return { property, static_cast<float> (reinterpret_cast<const LV2_Atom_Int*> (atom)->body), "Int" };
        if (atom != nullptr && atom->type == boolUrid)
            return { property, reinterpret_cast<const LV2_Atom_Bool*> (atom)->body != 0 ? 1.0f : 0.0f, "Bool" };
        throw std::runtime_error ("a parameter value that is no float, integer or boolean");
    };

    const auto* output = reinterpret_cast<const LV2_Atom_Sequence*> (outputStorage.data());
    LV2_ATOM_SEQUENCE_FOREACH (output, event)
    {
        if (event->body.type != objectUrid)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype == setUrid)
        {
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, propertyUrid, &property, valueUrid, &value, 0);
            if (property == nullptr)
                throw std::runtime_error ("a patch:Set without a property");
            lastSets.push_back (valueOf (world.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body), value));
        }
        else if (object->body.otype == putUrid)
        {
            const LV2_Atom* body = nullptr;
            lv2_atom_object_get (object, bodyUrid, &body, 0);
            if (body == nullptr || body->type != objectUrid)
                throw std::runtime_error ("a patch:Put without a body");

            std::vector<PropertyValue> values;
            LV2_ATOM_OBJECT_FOREACH (reinterpret_cast<const LV2_Atom_Object*> (body), entry)
            values.push_back (valueOf (world.unmap (entry->key), &entry->value));
            lastPuts.push_back (std::move (values));
        }
    }
}

std::string Instance::saveState()
{
    auto& world = World::get();
    auto* state = lilv_state_new_from_instance (world.plugin(), instance, world.mapFeature(), nullptr, nullptr, nullptr,
                                                nullptr, portValueForState, &world, 0, features.data());
    if (state == nullptr)
        throw std::runtime_error ("no state from the instance");

    auto* text = lilv_state_to_string (world.world(), world.mapFeature(), world.unmapFeature(), state,
                                       "urn:zozaruvi:test-state", "file:///");
    lilv_state_free (state);
    if (text == nullptr)
        throw std::runtime_error ("the state could not be written as Turtle");

    std::string result (text);
    lilv_free (text);
    return result;
}

std::string presetState (const std::string& presetUri)
{
    auto& world = World::get();
    auto* preset = lilv_new_uri (world.world(), presetUri.c_str());
    lilv_world_load_resource (world.world(), preset);
    auto* state = lilv_state_new_from_world (world.world(), world.mapFeature(), preset);
    lilv_node_free (preset);
    if (state == nullptr)
        throw std::runtime_error ("no preset " + presetUri);

    auto* text = lilv_state_to_string (world.world(), world.mapFeature(), world.unmapFeature(), state,
                                       "urn:zozaruvi:test-preset", "file:///");
    lilv_state_free (state);
    if (text == nullptr)
        throw std::runtime_error ("the preset could not be written as Turtle");

    std::string result (text);
    lilv_free (text);
    return result;
}

void Instance::restoreState (const std::string& turtle)
{
    auto& world = World::get();
    auto* state = lilv_state_new_from_string (world.world(), world.mapFeature(), turtle.c_str());
    if (state == nullptr)
        throw std::runtime_error ("the state could not be read back");

    lilv_state_restore (state, instance, ignorePortValue, nullptr, 0, features.data());
    lilv_state_free (state);
}
} // namespace lv2host
