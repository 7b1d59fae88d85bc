#include "InputFile.h"

#include <cmath>

namespace zozaruvi::render
{
namespace
{
// Far enough for the headers that editors write before the format chunk.
constexpr int maximumChunksBeforeFormat = 64;

// The sample rates of real recordings, from telephone speech to 768 kHz; a header's rate outside
// them is damaged or made up.
constexpr int lowestSampleRate = 8000;
constexpr int highestSampleRate = 768000;

// "44100", "1", "2147483647"; a rate that is no whole number as the stream writes it ("0.5", "inf").
juce::String rateText (double rate)
{
    return juce::exactlyEqual (rate, std::floor (rate)) && rate < 1.0e15
               ? juce::String (static_cast<juce::int64> (rate))
               : juce::String (rate);
}

// A four-character code; bytes outside printable ASCII read as '?'.
juce::String readTag (juce::InputStream& stream)
{
    char tag[4] {};
    if (stream.read (tag, 4) != 4)
        return {};
    juce::String text;
    for (const auto c : tag)
        text += c >= ' ' && c <= '~' ? c : '?';
    return text;
}

const juce::String& muLaw()
{
    static const juce::String name (juce::CharPointer_UTF8 ("\xc2\xb5-law"));
    return name;
}

juce::String integerEncoding (int bits) { return juce::String (bits) + "-bit integer"; }

bool isReadableIntegerSize (int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

SampleEncoding wavEncoding (int formatTag, int bits)
{
    SampleEncoding encoding { "WAV", {}, false };
    switch (formatTag)
    {
        case 1:
            encoding.name = integerEncoding (bits);
            encoding.readable = isReadableIntegerSize (bits);
            break;
        case 3:
            encoding.name = juce::String (bits) + "-bit float";
            encoding.readable = bits == 32;
            break;
        case 2: encoding.name = "Microsoft ADPCM"; break;
        case 6: encoding.name = "A-law"; break;
        case 7: encoding.name = muLaw(); break;
        case 0x11: encoding.name = "IMA ADPCM"; break;
        case 0x31: encoding.name = "GSM 6.10"; break;
        case 0x50: encoding.name = "MPEG audio"; break;
        case 0x55: encoding.name = "MP3"; break;
        default:
            encoding.name = formatTag >= 0x674f && formatTag <= 0x6771
                                ? juce::String ("Ogg Vorbis")
                                : "format code 0x" + juce::String::toHexString (formatTag).paddedLeft ('0', 4);
            break;
    }
    return encoding;
}

SampleEncoding readWav (juce::InputStream& stream)
{
    stream.skipNextBytes (4);
    if (readTag (stream) != "WAVE")
        return {};

    SampleEncoding encoding { "WAV", {}, false };
    for (int i = 0; i < maximumChunksBeforeFormat && ! stream.isExhausted(); ++i)
    {
        const auto type = readTag (stream);
        const auto length = static_cast<juce::uint32> (stream.readInt());
        const auto next = stream.getPosition() + length + (length & 1);
        if (type == "fmt ")
        {
            auto formatTag = static_cast<int> (static_cast<juce::uint16> (stream.readShort()));
            stream.skipNextBytes (12);
            const auto bits = static_cast<int> (static_cast<juce::uint16> (stream.readShort()));
            // WAVE_FORMAT_EXTENSIBLE: the real format code opens the sub-format GUID.
            if (formatTag == 0xfffe && length >= 40)
            {
                stream.skipNextBytes (8);
                formatTag = static_cast<int> (static_cast<juce::uint16> (stream.readShort()));
            }
            encoding = wavEncoding (formatTag, bits);
        }
        else if (type == "data")
        {
            encoding.dataStart = stream.getPosition();
        }
        if (encoding.name.isNotEmpty() && encoding.dataStart >= 0)
            break;
        if (! stream.setPosition (next))
            break;
    }
    return encoding;
}

SampleEncoding aiffEncoding (bool compressed, const juce::String& compression, int bits)
{
    SampleEncoding encoding { compressed ? "AIFF-C" : "AIFF", {}, false };
    if (! compressed || compression == "NONE" || compression == "twos" || compression == "sowt")
    {
        encoding.name = integerEncoding (bits);
        encoding.readable = isReadableIntegerSize (bits);
    }
    else if (compression.equalsIgnoreCase ("fl32"))
    {
        encoding.name = "32-bit float";
        encoding.readable = bits == 32;
    }
    else if (compression.equalsIgnoreCase ("fl64"))
        encoding.name = "64-bit float";
    else if (compression.equalsIgnoreCase ("ulaw"))
        encoding.name = muLaw();
    else if (compression.equalsIgnoreCase ("alaw"))
        encoding.name = "A-law";
    else if (compression == "ima4")
        encoding.name = "IMA ADPCM";
    else if (compression == "GSM ")
        encoding.name = "GSM 6.10";
    else if (compression == "MAC3" || compression == "MAC6")
        encoding.name = "MACE";
    else
        encoding.name = "compression " + compression.trimEnd().quoted();
    return encoding;
}

// "a WAV", "an AIFF"
juce::String withArticle (const juce::String& container)
{
    return (container.startsWithChar ('A') ? "an " : "a ") + container;
}

SampleEncoding readAiff (juce::InputStream& stream)
{
    stream.skipNextBytes (4);
    const auto form = readTag (stream);
    if (form != "AIFF" && form != "AIFC")
        return {};
    const auto compressed = form == "AIFC";

    SampleEncoding encoding { compressed ? "AIFF-C" : "AIFF", {}, false };
    for (int i = 0; i < maximumChunksBeforeFormat && ! stream.isExhausted(); ++i)
    {
        const auto type = readTag (stream);
        const auto length = static_cast<juce::uint32> (stream.readIntBigEndian());
        const auto next = stream.getPosition() + length + (length & 1);
        if (type == "COMM")
        {
            stream.skipNextBytes (6);
            const auto bits = static_cast<int> (stream.readShortBigEndian());
            stream.skipNextBytes (10);
            const auto compression = compressed && length > 18 ? readTag (stream) : juce::String ("NONE");
            encoding = aiffEncoding (compressed, compression, bits);
        }
        else if (type == "SSND")
        {
            // The samples start after the offset and block size fields, `offset` bytes further on.
            const auto offset = static_cast<juce::uint32> (stream.readIntBigEndian());
            encoding.dataStart = stream.getPosition() + 4 + offset;
        }
        if (encoding.name.isNotEmpty() && encoding.dataStart >= 0)
            break;
        if (! stream.setPosition (next))
            break;
    }
    return encoding;
}
} // namespace

SampleEncoding inspectEncoding (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto kind = readTag (stream);
    SampleEncoding encoding;
    if (kind == "RIFF" || kind == "RF64")
        encoding = readWav (stream);
    else if (kind == "FORM")
        encoding = readAiff (stream);
    stream.setPosition (start);
    return encoding;
}

std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error)
{
    const auto name = file.getFullPathName().quoted();
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
    {
        error = "cannot read " + name + ": " + stream->getStatus().getErrorMessage();
        return nullptr;
    }

    const auto encoding = inspectEncoding (*stream);
    if (encoding.container.isEmpty())
    {
        error = name + " is not a WAV or AIFF file";
        return nullptr;
    }
    if (encoding.name.isNotEmpty() && ! encoding.readable)
    {
        error =
            name + " is " + withArticle (encoding.container) + " file in " + encoding.name
            + ", which the renderer cannot decode; it reads 8-, 16-, 24- and 32-bit integer and 32-bit float samples";
        return nullptr;
    }

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    const auto fileSize = file.getSize();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
    {
        error = name + " is " + withArticle (encoding.container)
                + " file that cannot be read: its header or its data is damaged";
        return nullptr;
    }

    // The reader trusts the header and reads silence past the end of a cut-off file.
    const auto bytesPerFrame = static_cast<juce::int64> (reader->numChannels) * reader->bitsPerSample / 8;
    if (encoding.dataStart >= 0 && bytesPerFrame > 0)
    {
        const auto framesHeld = juce::jmax<juce::int64> (0, fileSize - encoding.dataStart) / bytesPerFrame;
        if (framesHeld < reader->lengthInSamples)
        {
            error = name + " is cut short: its header promises " + juce::String (reader->lengthInSamples)
                    + " sample frames, the file holds " + juce::String (framesHeld);
            return nullptr;
        }
    }
    if (reader->lengthInSamples <= 0)
    {
        error = name + " holds no sample frames: there is nothing to render";
        return nullptr;
    }
    if (! (reader->sampleRate >= lowestSampleRate && reader->sampleRate <= highestSampleRate))
    {
        error = name + " gives a sample rate of " + rateText (reader->sampleRate) + " Hz; the renderer takes "
                + juce::String (lowestSampleRate) + " to " + juce::String (highestSampleRate) + " Hz";
        return nullptr;
    }
    return reader;
}
} // namespace zozaruvi::render
