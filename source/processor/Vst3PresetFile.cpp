#include "processor/Vst3PresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstring>

namespace zozaruvi::vst3preset
{
namespace
{
constexpr int classIdLength = 32;
constexpr juce::int64 headerSize = 4 + 4 + classIdLength + 8;
constexpr int formatVersion = 1;

juce::String hex (const std::byte* bytes, int count)
{
    return juce::String::toHexString (bytes, count, 0).toUpperCase();
}
} // namespace

juce::String componentClassId()
{
    const auto id =
        juce::VST3ClientExtensions::convertJucePluginId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

    // Files carry the ID as the SDK prints it: its first three fields as numbers, then the bytes.
    // Windows keeps those fields in memory little-endian, the other platforms big-endian.
#if JUCE_WINDOWS
    std::array<std::byte, 8> fields { id[3], id[2], id[1], id[0], id[5], id[4], id[7], id[6] };
    return hex (fields.data(), 8) + hex (id.data() + 8, 8);
#else
    return hex (id.data(), static_cast<int> (id.size()));
#endif
}

juce::MemoryBlock makeFile (const juce::MemoryBlock& componentState)
{
    juce::MemoryOutputStream out;
    const auto listOffset = headerSize + static_cast<juce::int64> (componentState.getSize());

    out.write ("VST3", 4);
    out.writeInt (formatVersion);
    out.write (componentClassId().toRawUTF8(), classIdLength);
    out.writeInt64 (listOffset);
    out.write (componentState.getData(), componentState.getSize());

    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 (static_cast<juce::int64> (componentState.getSize()));
    return out.getMemoryBlock();
}

juce::MemoryBlock readComponentState (const juce::MemoryBlock& file)
{
    juce::MemoryInputStream in (file, false);
    const auto size = static_cast<juce::int64> (file.getSize());

    char id[4] {};
    char classId[classIdLength] {};
    if (size < headerSize || in.read (id, 4) != 4 || std::memcmp (id, "VST3", 4) != 0)
        return {};
    in.readInt();
    in.read (classId, classIdLength);
    if (juce::String (classId, classIdLength) != componentClassId())
        return {};

    const auto listOffset = in.readInt64();
    if (listOffset < headerSize || listOffset + 8 > size || ! in.setPosition (listOffset) || in.read (id, 4) != 4
        || std::memcmp (id, "List", 4) != 0)
        return {};

    // Entries are 20 bytes each: the chunk's ID, its offset and its size.
    for (auto entries = in.readInt(); entries > 0 && in.getNumBytesRemaining() >= 20; --entries)
    {
        in.read (id, 4);
        const auto offset = in.readInt64();
        const auto length = in.readInt64();
        if (std::memcmp (id, "Comp", 4) == 0)
        {
            if (offset < headerSize || length < 0 || offset + length > listOffset)
                return {};
            return { static_cast<const char*> (file.getData()) + offset, static_cast<size_t> (length) };
        }
    }
    return {};
}
} // namespace zozaruvi::vst3preset
