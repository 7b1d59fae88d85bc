// The factory presets as an LV2 host uses them, through lilv (the library of Ardour, Carla and
// jalv): the bundle lists them for the plug-in, and restoring one hands its state to the instance,
// which then saves that very state.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// URIDs for the plug-in, kept for the whole run as a host keeps them.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back (uri);
        return ids[uri] = static_cast<LV2_URID> (uris.size());
    }

    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle self, const char* uri) {
                                 return static_cast<UridMap*> (self)->map (uri);
                             } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle self, LV2_URID id) {
                                     return static_cast<UridMap*> (self)->unmap (id);
                                 } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// The names of the table's presets, from the generator's list.
std::set<std::string> tableNames()
{
    std::set<std::string> names;
    std::ifstream list (ZOZARUVI_PRESET_VALUES);
    for (std::string line; std::getline (list, line);)
        names.insert (line.substr (0, line.find ('\t')));
    return names;
}

class Lv2Presets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* bundle = lilv_new_file_uri (world, nullptr, ZOZARUVI_LV2_BUNDLE "/");
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world, ZOZARUVI_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    void TearDown() override { lilv_world_free (world); }

    // The state string the instance saves, as its state interface hands it to a host.
    static std::string savedState (LilvInstance* instance, UridMap& urids)
    {
        const auto* state =
            static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (state == nullptr)
            return {};
        struct Saved
        {
            UridMap& urids;
            std::string text;
        } saved { urids, {} };
        state->save (
            lilv_instance_get_handle (instance),
            [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
                auto& into = *static_cast<Saved*> (handle);
                if (std::string (into.urids.unmap (key)) == ZOZARUVI_LV2_URI ":StateString"
                    && type == into.urids.map (LV2_ATOM__String))
                    into.text.assign (static_cast<const char*> (value),
                                      strnlen (static_cast<const char*> (value), size));
                return LV2_STATE_SUCCESS;
            },
            &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        return saved.text;
    }

    // The state string the preset itself holds.
    std::string presetState (const LilvNode* preset)
    {
        auto* statePredicate = lilv_new_uri (world, LV2_STATE__state);
        auto* key = lilv_new_uri (world, ZOZARUVI_LV2_URI ":StateString");
        auto* state = lilv_world_get (world, preset, statePredicate, nullptr);
        auto* value = state != nullptr ? lilv_world_get (world, state, key, nullptr) : nullptr;
        std::string text = value != nullptr ? lilv_node_as_string (value) : "";
        lilv_node_free (value);
        lilv_node_free (state);
        lilv_node_free (key);
        lilv_node_free (statePredicate);
        return text;
    }

    // The factory presets among those lilv relates to the plug-in; they live under its URI's
    // "/presets/" (the wrapper may list its single program as a preset of its own).
    std::vector<const LilvNode*> factoryPresets (const LilvNodes* related) const
    {
        std::vector<const LilvNode*> presets;
        LILV_FOREACH (nodes, i, related)
        if (std::string (lilv_node_as_uri (lilv_nodes_get (related, i))).rfind (ZOZARUVI_LV2_URI "/presets/", 0) == 0)
            presets.push_back (lilv_nodes_get (related, i));
        return presets;
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
};
} // namespace

TEST_F (Lv2Presets, BundleListsEveryPresetOfTheTableForThePlugIn)
{
    ASSERT_NE (plugin, nullptr);
    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    auto* related = lilv_plugin_get_related (plugin, presetClass);

    std::set<std::string> names;
    for (const auto* preset : factoryPresets (related))
    {
        lilv_world_load_resource (world, preset);
        auto* name = lilv_world_get (world, preset, label, nullptr);
        ASSERT_NE (name, nullptr) << lilv_node_as_uri (preset);
        EXPECT_TRUE (names.insert (lilv_node_as_string (name)).second) << lilv_node_as_string (name);
        lilv_node_free (name);
    }
    EXPECT_EQ (names, tableNames());

    lilv_nodes_free (related);
    lilv_node_free (label);
    lilv_node_free (presetClass);
}

// The manifest as the build leaves it (the presets are added after every link of the module and
// again when the table changes): each preset is described there once, as hosts that read the
// manifest's text list it.
TEST_F (Lv2Presets, ManifestDescribesEachPresetOnce)
{
    ASSERT_NE (plugin, nullptr);
    std::ifstream file (ZOZARUVI_LV2_BUNDLE "/manifest.ttl");
    const std::string manifest { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* related = lilv_plugin_get_related (plugin, presetClass);
    const auto presets = factoryPresets (related);
    EXPECT_EQ (presets.size(), tableNames().size());
    for (const auto* preset : presets)
    {
        const auto subject = "\n<" + std::string (lilv_node_as_uri (preset)) + ">";
        size_t count = 0;
        for (auto at = manifest.find (subject); at != std::string::npos; at = manifest.find (subject, at + 1))
            ++count;
        EXPECT_EQ (count, 1u) << lilv_node_as_uri (preset);
    }

    lilv_nodes_free (related);
    lilv_node_free (presetClass);
}

TEST_F (Lv2Presets, RestoringAPresetGivesThePlugInItsState)
{
    ASSERT_NE (plugin, nullptr);
    UridMap urids;

    // What the plug-in's wrapper asks of a host: URIDs, bounded blocks and their largest length.
    const int32_t maxBlock = 512;
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          urids.map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature* features[] { &mapFeature, &unmapFeature, &boundedFeature, &optionsFeature, nullptr };

    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* related = lilv_plugin_get_related (plugin, presetClass);
    ASSERT_EQ (factoryPresets (related).size(), tableNames().size());

    for (const auto* preset : factoryPresets (related))
    {
        const std::string uri = lilv_node_as_uri (preset);
        lilv_world_load_resource (world, preset);
        auto* state = lilv_state_new_from_world (world, &urids.mapFeature, preset);
        ASSERT_NE (state, nullptr) << uri;

        auto* instance = lilv_plugin_instantiate (plugin, 48000.0, features);
        ASSERT_NE (instance, nullptr);
        const auto before = savedState (instance, urids);
        lilv_state_restore (state, instance, nullptr, nullptr, 0, features);
        const auto after = savedState (instance, urids);

        // Every preset differs from the fresh plug-in, and the instance now saves the preset's
        // state byte for byte.
        EXPECT_FALSE (before.empty()) << uri;
        EXPECT_NE (after, before) << uri;
        EXPECT_EQ (after, presetState (preset)) << uri;

        lilv_instance_free (instance);
        lilv_state_free (state);
    }

    lilv_nodes_free (related);
    lilv_node_free (presetClass);
}
