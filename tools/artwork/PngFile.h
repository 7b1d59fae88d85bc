#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zozaruvi::tools
{
// Writes `image` as an 8-bit RGBA, non-interlaced PNG with a 3780 px/m pHYs chunk, one XMP
// iTXt chunk and a single IDAT chunk, byte for byte the same on every run.
bool writePng (const juce::Image& image, const juce::File& file);
} // namespace zozaruvi::tools
