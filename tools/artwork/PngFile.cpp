#include "PngFile.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace zozaruvi::tools
{
namespace
{
using Bytes = std::vector<unsigned char>;

void appendBigEndian (Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((unsigned char) ((value >> shift) & 0xff));
}

void appendChunk (Bytes& out, const char* type, const Bytes& data)
{
    appendBigEndian (out, (uint32_t) data.size());
    const auto typeStart = out.size();
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), data.begin(), data.end());
    const auto crc = crc32 (0L, out.data() + typeStart, (uInt) (out.size() - typeStart));
    appendBigEndian (out, (uint32_t) crc);
}

int paeth (int a, int b, int c)
{
    const auto p = a + b - c;
    const auto pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Each row gets the filter whose output has the smallest sum of magnitudes, the usual heuristic.
Bytes filterRows (const Bytes& raw, int width, int height)
{
    const auto stride = (size_t) width * 4;
    Bytes out;
    out.reserve ((stride + 1) * (size_t) height);
    Bytes candidate (stride), best (stride);

    for (int y = 0; y < height; ++y)
    {
        const auto* row = raw.data() + (size_t) y * stride;
        const auto* above = y > 0 ? row - stride : nullptr;
        long bestCost = -1;
        int bestType = 0;

        for (int type = 0; type < 5; ++type)
        {
            long cost = 0;

            for (size_t i = 0; i < stride; ++i)
            {
                const int a = i >= 4 ? row[i - 4] : 0;
                const int b = above != nullptr ? above[i] : 0;
                const int c = (i >= 4 && above != nullptr) ? above[i - 4] : 0;
                const int predictor = type == 0   ? 0
                                      : type == 1 ? a
                                      : type == 2 ? b
                                      : type == 3 ? (a + b) / 2
                                                  : paeth (a, b, c);
                const auto value = (unsigned char) ((row[i] - predictor) & 0xff);
                candidate[i] = value;
                cost += value < 128 ? value : 256 - value;
            }

            if (bestCost < 0 || cost < bestCost)
            {
                bestCost = cost;
                bestType = type;
                best.swap (candidate);
            }
        }

        out.push_back ((unsigned char) bestType);
        out.insert (out.end(), best.begin(), best.end());
    }

    return out;
}

Bytes compress (const Bytes& data)
{
    z_stream stream {};
    deflateInit2 (&stream, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    Bytes out (deflateBound (&stream, (uLong) data.size()));
    stream.next_in = const_cast<Bytef*> (data.data());
    stream.avail_in = (uInt) data.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt) out.size();
    deflate (&stream, Z_FINISH);
    out.resize (stream.total_out);
    deflateEnd (&stream);
    return out;
}

const char* const xmpPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">\n"
    "   <dc:creator><rdf:Seq><rdf:li>Zovediro</rdf:li></rdf:Seq></dc:creator>\n"
    "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Zozaruvi</rdf:li></rdf:Alt></dc:title>\n"
    "   <tiff:XResolution>96/1</tiff:XResolution>\n"
    "   <tiff:YResolution>96/1</tiff:YResolution>\n"
    "   <tiff:ResolutionUnit>2</tiff:ResolutionUnit>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"r\"?>";
} // namespace

bool writePng (const juce::Image& image, const juce::File& file)
{
    const auto width = image.getWidth(), height = image.getHeight();
    Bytes raw;
    raw.reserve ((size_t) width * (size_t) height * 4);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            raw.insert (raw.end(), { colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha() });
        }
    }

    Bytes png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    Bytes header;
    appendBigEndian (header, (uint32_t) width);
    appendBigEndian (header, (uint32_t) height);
    header.insert (header.end(), { 8, 6, 0, 0, 0 }); // 8 bits, RGBA, deflate, adaptive filters, no interlace
    appendChunk (png, "IHDR", header);

    Bytes physical;
    appendBigEndian (physical, 3780); // 96 dpi
    appendBigEndian (physical, 3780);
    physical.push_back (1); // unit: metre
    appendChunk (png, "pHYs", physical);

    const juce::String keyword ("XML:com.adobe.xmp");
    Bytes text (keyword.toRawUTF8(), keyword.toRawUTF8() + keyword.getNumBytesAsUTF8());
    text.insert (text.end(),
                 { 0, 0, 0, 0, 0 }); // separator, uncompressed, method, empty language and translated keyword
    text.insert (text.end(), xmpPacket, xmpPacket + std::strlen (xmpPacket));
    appendChunk (png, "iTXt", text);

    appendChunk (png, "IDAT", compress (filterRows (raw, width, height)));
    appendChunk (png, "IEND", {});

    return file.replaceWithData (png.data(), png.size());
}
} // namespace zozaruvi::tools
