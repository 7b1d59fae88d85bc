// setStateInformation with whatever a host, a damaged project file or a hand-edited preset may
// hand over. The first byte picks how the rest is used: as the whole chunk, as the XML text
// inside a well-formed header, or as byte edits applied to a valid chunk.

#include "FuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
std::vector<char> withHeader (const uint8_t* text, size_t size)
{
    std::vector<char> chunk { 'V', 'C', '2', '!' };
    const auto length = static_cast<uint32_t> (size);
    for (int i = 0; i < 4; ++i)
        chunk.push_back (static_cast<char> ((length >> (8 * i)) & 0xff));
    chunk.insert (chunk.end(), text, text + size);
    chunk.push_back (0);
    return chunk;
}

std::vector<char> editedValidChunk (const uint8_t* edits, size_t size)
{
    static const auto valid = [] {
        OBZozaruviAudioProcessor processor;
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return std::vector<char> (static_cast<const char*> (state.getData()),
                                  static_cast<const char*> (state.getData()) + state.getSize());
    }();

    auto chunk = valid;
    for (size_t i = 0; i + 1 < size; i += 2)
    {
        const auto position = (static_cast<size_t> (edits[i]) * 7) % chunk.size();
        if (edits[i + 1] == 0xff)
            chunk.erase (chunk.begin() + static_cast<long> (position));
        else
            chunk[position] = static_cast<char> (edits[i + 1]);
    }
    return chunk;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace fuzzing;
    initialiseOnce();
    if (size == 0)
        return 0;

    const auto* rest = data + 1;
    const auto restSize = size - 1;
    std::vector<char> chunk;
    switch (data[0] % 3)
    {
        case 0: chunk.assign (rest, rest + restSize); break;
        case 1: chunk = withHeader (rest, restSize); break;
        default: chunk = editedValidChunk (rest, restSize); break;
    }

    OBZozaruviAudioProcessor processor;
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (44100.0, 64);
    processor.setStateInformation (chunk.data(), static_cast<int> (chunk.size()));
    requireSaneParameters (processor);

    // Whatever was accepted must play within bounds and survive its own round trip unchanged.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (c, i, ((i * 37 + block * 11 + c) % 23) / 11.0f - 1.0f);
        processor.processBlock (buffer, midi);
        requireBoundedOutput (buffer);
    }

    juce::MemoryBlock saved, resaved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    processor.getStateInformation (resaved);
    require (saved == resaved, "a saved state does not restore to itself");
    return 0;
}
