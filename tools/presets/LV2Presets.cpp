#include "LV2Presets.h"

#include "processor/Presets.h"

namespace zozaruvi::lv2presets
{
namespace
{
const juce::String presetsFileName { "presets.ttl" };

juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}
} // namespace

juce::String presetUri (const juce::String& pluginUri, const juce::String& presetName)
{
    juce::String slug;
    for (const auto character : presetName.toLowerCase())
        slug << (juce::CharacterFunctions::isLetterOrDigit (character) ? juce::String::charToString (character) : "-");
    return pluginUri + "/presets/" + slug;
}

juce::String presetsTtl (const juce::String& pluginUri)
{
    // The wrapper keeps the state as one string property: the chunk of getStateInformation in
    // the framework's own base-64 text.
    const auto stateKey = pluginUri + ":StateString";

    juce::String text;
    text << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

    for (const auto& preset : presets::factoryPresets())
    {
        text << "\n<" << presetUri (pluginUri, preset.name) << ">\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
             << "\trdfs:label " << quoted (preset.name) << " ;\n"
             << "\trdfs:comment " << quoted (preset.description) << " ;\n"
             << "\tstate:state [\n"
             << "\t\t<" << stateKey << "> " << quoted (presets::stateFor (preset).toBase64Encoding()) << "\n"
             << "\t] .\n";
    }
    return text;
}

juce::Result addToBundle (const juce::File& bundle, const juce::String& pluginUri)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
        return juce::Result::fail ("no manifest.ttl in " + bundle.getFullPathName());

    if (! bundle.getChildFile (presetsFileName).replaceWithText (presetsTtl (pluginUri), false, false, "\n"))
        return juce::Result::fail ("cannot write " + presetsFileName);

    // Full URIs, so the entries do not depend on the prefixes the manifest declares. The label is
    // here too, for hosts that list presets before loading their files.
    juce::String entries;
    for (const auto& preset : presets::factoryPresets())
        entries << "\n<" << presetUri (pluginUri, preset.name) << ">\n"
                << "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                << "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" << pluginUri << "> ;\n"
                << "\t<http://www.w3.org/2000/01/rdf-schema#label> " << quoted (preset.name) << " ;\n"
                << "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <" << presetsFileName << "> .\n";

    // Written with the manifest's own line ends: the build runs this after every link of the
    // module and again when the table changes, and the check above must then find the entries.
    if (manifest.loadFileAsString().contains (entries))
        return juce::Result::ok();
    if (! manifest.appendText (entries, false, false, "\n"))
        return juce::Result::fail ("cannot extend " + manifest.getFullPathName());
    return juce::Result::ok();
}
} // namespace zozaruvi::lv2presets
