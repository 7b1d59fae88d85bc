#pragma once

#include <juce_core/juce_core.h>

// The VST3 preset file (.vstpreset) that VST3 hosts read from their preset folders: a header with
// the plug-in's audio class ID, the component state as a 'Comp' chunk and a list of the chunks.
namespace zozaruvi::vst3preset
{
// The class ID of the plug-in's audio component, as the 32 hexadecimal digits the file carries.
juce::String componentClassId();

// A preset file holding `componentState`, the bytes the processor's getStateInformation wrote.
juce::MemoryBlock makeFile (const juce::MemoryBlock& componentState);

// The component state inside a preset file of this plug-in; empty when `file` is not one.
juce::MemoryBlock readComponentState (const juce::MemoryBlock& file);
} // namespace zozaruvi::vst3preset
