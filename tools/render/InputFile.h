#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace zozaruvi::render
{
// How a file stores its samples, as its header says.
struct SampleEncoding
{
    // "WAV", "AIFF" or "AIFF-C"; empty when the file is neither.
    juce::String container;
    // "16-bit integer", "32-bit float", "µ-law", ...; empty when the header is unreadable.
    juce::String name;
    bool readable = false;
    // Byte position of the first sample frame; -1 when no data chunk was found.
    juce::int64 dataStart = -1;
};

// Reads the header at the stream's position, which it restores.
SampleEncoding inspectEncoding (juce::InputStream& stream);

// Opens a WAV or AIFF file by its contents, whatever its name. On failure `error` says why,
// naming the encoding of a file the renderer cannot decode. Refused too: a file cut short, one
// without sample frames and one whose sample rate lies outside 8 to 768 kHz.
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error);
} // namespace zozaruvi::render
