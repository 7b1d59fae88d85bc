// JUCE combines DWRITE_GLYPH_IMAGE_FORMATS flags in constant expressions; MinGW-w64's header
// declares the enumeration without the flag operators the Windows SDK gives it.
#pragma once
#include_next <dwrite_3.h>

constexpr DWRITE_GLYPH_IMAGE_FORMATS operator| (DWRITE_GLYPH_IMAGE_FORMATS a, DWRITE_GLYPH_IMAGE_FORMATS b)
{
    return static_cast<DWRITE_GLYPH_IMAGE_FORMATS> (static_cast<int> (a) | static_cast<int> (b));
}

constexpr DWRITE_GLYPH_IMAGE_FORMATS operator& (DWRITE_GLYPH_IMAGE_FORMATS a, DWRITE_GLYPH_IMAGE_FORMATS b)
{
    return static_cast<DWRITE_GLYPH_IMAGE_FORMATS> (static_cast<int> (a) & static_cast<int> (b));
}
