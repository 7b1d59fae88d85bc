#pragma once

// The processor's state chunk as hosts keep it: "VC2!", the XML's length, the XML, a zero byte,
// then whatever the format's wrapper adds. The host tests edit its XML as a later version of the
// plug-in, or a user's choice, would have written it.

#include <cstdint>
#include <string>
#include <vector>

namespace hosttest
{
inline uint32_t chunkXmlLength (const std::vector<char>& chunk)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t> (static_cast<unsigned char> (chunk[4 + i])) << (8 * i);
    return value;
}

inline std::string chunkXml (const std::vector<char>& chunk)
{
    return chunk.size() < 8 ? std::string()
                            : std::string (chunk.begin() + 8, chunk.begin() + 8 + chunkXmlLength (chunk));
}

// The chunk with `xml` in place of its XML.
inline std::vector<char> withChunkXml (const std::vector<char>& chunk, const std::string& xml)
{
    std::vector<char> result (chunk.begin(), chunk.begin() + 4);
    for (size_t i = 0; i < 4; ++i)
        result.push_back (static_cast<char> ((xml.size() >> (8 * i)) & 0xff));
    result.insert (result.end(), xml.begin(), xml.end());
    result.insert (result.end(), chunk.begin() + 8 + chunkXmlLength (chunk), chunk.end());
    return result;
}

// The chunk with `attribute` (such as `stops="natural"`) on the XML's root; empty if it has none.
inline std::vector<char> withRootAttribute (const std::vector<char>& chunk, const std::string& attribute)
{
    auto xml = chunkXml (chunk);
    const std::string root = "<PARAMETERS";
    const auto at = xml.find (root);
    if (at == std::string::npos)
        return {};
    xml.insert (at + root.size(), " " + attribute);
    return withChunkXml (chunk, xml);
}

// The chunk without `attribute` on the XML's root, as a state that never chose it.
inline std::vector<char> withoutRootAttribute (const std::vector<char>& chunk, const std::string& attribute)
{
    auto xml = chunkXml (chunk);
    if (const auto at = xml.find (" " + attribute); at != std::string::npos)
        xml.erase (at, attribute.size() + 1);
    return withChunkXml (chunk, xml);
}
} // namespace hosttest
