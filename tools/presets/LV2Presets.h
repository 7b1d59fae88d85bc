#pragma once

#include <juce_core/juce_core.h>

namespace zozaruvi::lv2presets
{
// The URI of a factory preset, under the plug-in's own URI.
juce::String presetUri (const juce::String& pluginUri, const juce::String& presetName);

// The Turtle text of every factory preset: its label, its description and the plug-in's saved
// state, stored the way the plug-in's LV2 wrapper stores and restores it.
juce::String presetsTtl (const juce::String& pluginUri);

// Writes presets.ttl into the bundle and lists each preset in the bundle's manifest.ttl, which
// the build has just written; a manifest that already lists them is left as it is.
juce::Result addToBundle (const juce::File& bundle, const juce::String& pluginUri);
} // namespace zozaruvi::lv2presets
