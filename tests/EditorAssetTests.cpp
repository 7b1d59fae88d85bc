#include "parameters/Parameters.h"

#include <BinaryData.h>
#include <ToolAssets.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
struct Resource
{
    const char* name;
    const char* data;
    int size;
};

const Resource images[] {
    { "Zozaruvi Skin Off.png", BinaryData::Zozaruvi_Skin_Off_png, BinaryData::Zozaruvi_Skin_Off_pngSize },
    { "Zozaruvi Skin On.png", BinaryData::Zozaruvi_Skin_On_png, BinaryData::Zozaruvi_Skin_On_pngSize },
    { "Zozaruvi Mockup.png", ToolAssets::Zozaruvi_Mockup_png, ToolAssets::Zozaruvi_Mockup_pngSize },
};

struct Chunk
{
    std::string type;
    std::vector<unsigned char> data;
};

uint32_t bigEndian (const unsigned char* p)
{
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
}

std::vector<Chunk> chunksOf (const Resource& resource)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (resource.data);
    std::vector<Chunk> chunks;

    for (size_t at = 8; at + 12 <= (size_t) resource.size;)
    {
        const auto length = bigEndian (bytes + at);
        chunks.push_back ({ std::string (reinterpret_cast<const char*> (bytes + at + 4), 4),
                            { bytes + at + 8, bytes + at + 8 + length } });
        at += 12 + length;
    }

    return chunks;
}

juce::Image decode (const Resource& resource)
{
    return juce::ImageFileFormat::loadFrom (resource.data, (size_t) resource.size);
}

TEST (EditorAssets, ImagesAre3200By2000RgbaWithOneXmpChunkAndOneImageDataChunk)
{
    const unsigned char signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    for (const auto& image : images)
    {
        SCOPED_TRACE (image.name);
        ASSERT_EQ (std::memcmp (image.data, signature, sizeof (signature)), 0);

        const auto chunks = chunksOf (image);
        std::map<std::string, int> counts;

        for (const auto& chunk : chunks)
            ++counts[chunk.type];

        ASSERT_EQ (chunks.front().type, "IHDR");
        const auto& header = chunks.front().data;
        EXPECT_EQ (bigEndian (header.data()), 3200u);
        EXPECT_EQ (bigEndian (header.data() + 4), 2000u);
        EXPECT_EQ (header[8], 8) << "bits per sample";
        EXPECT_EQ (header[9], 6) << "colour type: truecolour with alpha";
        EXPECT_EQ (header[12], 0) << "not interlaced";

        EXPECT_EQ (counts["IDAT"], 1);
        EXPECT_EQ (counts["pHYs"], 1);
        EXPECT_EQ (counts["iTXt"] + counts["tEXt"] + counts["zTXt"], 1);
        EXPECT_EQ (chunks.back().type, "IEND");

        for (const auto& chunk : chunks)
        {
            if (chunk.type == "pHYs")
            {
                EXPECT_EQ (bigEndian (chunk.data.data()), 3780u) << "96 dpi";
                EXPECT_EQ (bigEndian (chunk.data.data() + 4), 3780u);
                EXPECT_EQ (chunk.data[8], 1) << "unit: metre";
            }

            if (chunk.type == "iTXt")
            {
                EXPECT_EQ (std::string (reinterpret_cast<const char*> (chunk.data.data())), "XML:com.adobe.xmp");
            }
        }

        const auto decoded = decode (image);
        EXPECT_EQ (decoded.getWidth(), 3200);
        EXPECT_EQ (decoded.getHeight(), 2000);
    }
}

// Window coordinates to image pixels: the skins hold four pixels per window pixel.
juce::Colour at (const juce::Image& skin, float x, float y)
{
    return skin.getPixelAt ((int) (x * 4.0f), (int) (y * 4.0f));
}

TEST (EditorAssets, SkinsDifferOnlyAroundTheBadge)
{
    const auto off = decode (images[0]);
    const auto on = decode (images[1]);
    ASSERT_TRUE (off.isValid() && on.isValid());

    // The badge (377, 151, 47 x 23) and its glow, in image pixels.
    const juce::Rectangle<int> aroundBadge { 4 * 355, 4 * 130, 4 * 92, 4 * 66 };
    const juce::Image::BitmapData a (off, juce::Image::BitmapData::readOnly), b (on, juce::Image::BitmapData::readOnly);
    int differences = 0;

    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 3200; ++x)
            if (! aroundBadge.contains (x, y)
                && std::memcmp (a.getPixelPointer (x, y), b.getPixelPointer (x, y), 4) != 0)
                ++differences;

    EXPECT_EQ (differences, 0);
    EXPECT_NE (at (off, 420.0f, 157.0f), at (on, 420.0f, 157.0f));
}

TEST (EditorAssets, ArtworkSitsUnderTheControlsAndLeavesTheLabelsPlain)
{
    const auto skin = decode (images[0]);

    const auto isBlue = [] (juce::Colour c) { return c.getBlue() > 150 && c.getBlue() > c.getRed() + 80; };
    const auto isDark = [] (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) < 70; };
    const auto isLight = [] (juce::Colour c) { return juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) > 200; };

    // Platters: centres of the 166 px knobs; white label, black record, blue rim at the knob's radius.
    for (const auto centre : { juce::Point<float> (148.0f, 232.0f), juce::Point<float> (652.0f, 232.0f) })
    {
        EXPECT_TRUE (isLight (at (skin, centre.x - 12.0f, centre.y + 3.0f))) << "centre label";
        EXPECT_TRUE (isDark (at (skin, centre.x - 50.0f, centre.y))) << "record";
        EXPECT_TRUE (isBlue (at (skin, centre.x + 80.0f, centre.y))) << "rim";
        EXPECT_FALSE (isBlue (at (skin, centre.x + 92.0f, centre.y + 20.0f))) << "nothing blue beyond the knob";
    }

    // Small knobs: bodies inside the 38 px bounds, black in the middle block and blue along the bottom.
    for (const auto centre : { juce::Point<float> (353.0f, 248.0f), juce::Point<float> (448.0f, 248.0f),
                               juce::Point<float> (353.0f, 328.0f), juce::Point<float> (448.0f, 328.0f) })
        EXPECT_TRUE (isDark (at (skin, centre.x + 16.0f, centre.y))) << centre.toString();

    for (const auto centre : { juce::Point<float> (65.0f, 433.0f), juce::Point<float> (394.0f, 433.0f),
                               juce::Point<float> (722.0f, 433.0f) })
        EXPECT_TRUE (isBlue (at (skin, centre.x - 16.0f, centre.y))) << centre.toString();

    // The value labels are drawn live: their areas carry no artwork, only the panel's gentle shading.
    const juce::Rectangle<int> labels[] {
        { 76, 88, 145, 25 },  { 579, 88, 145, 25 }, { 320, 212, 64, 13 }, { 415, 212, 64, 13 }, { 320, 293, 64, 13 },
        { 415, 293, 64, 13 }, { 33, 397, 64, 13 },  { 362, 397, 64, 13 }, { 690, 397, 64, 13 },
    };

    for (const auto& area : labels)
    {
        float lowest = 1.0f, highest = 0.0f;

        for (int y = area.getY() * 4; y < area.getBottom() * 4; ++y)
        {
            for (int x = area.getX() * 4; x < area.getRight() * 4; ++x)
            {
                const auto brightness = skin.getPixelAt (x, y).getBrightness();
                lowest = juce::jmin (lowest, brightness);
                highest = juce::jmax (highest, brightness);
            }
        }

        EXPECT_LT (highest - lowest, 0.08f) << area.toString();
        EXPECT_GT (lowest, 0.75f) << area.toString();
    }
}

// Every row with a place on the window has its knob drawn under its rectangle in both skins: the
// knob's body (dark, or blue on the gain path) fills the circle inside the rectangle, and the panel
// just around the rectangle is plain. A rectangle moved without drawing the skins again fails here.
TEST (EditorAssets, EveryKnobRowIsDrawnUnderItsRectangleInBothSkins)
{
    const auto isBody = [] (juce::Colour c) {
        return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) < 110 || c.getBlue() > c.getRed() + 80;
    };

    for (const auto& resource : { images[0], images[1] })
    {
        const auto skin = decode (resource);
        ASSERT_TRUE (skin.isValid()) << resource.name;

        for (const auto* row : zozaruvi::parameterTable)
        {
            if (row->place == nullptr)
                continue;

            // In image pixels, four to a window pixel; the ring lies 4 to 8 window pixels outside the
            // rectangle, beyond the small knobs' bezels and the platters' rims.
            const auto& knob = row->place->knob;
            const juce::Rectangle<int> area { knob.x * 4, knob.y * 4, knob.width * 4, knob.height * 4 };
            const auto around = area.expanded (32).getIntersection (skin.getBounds());
            const auto centre = area.getCentre().toFloat();
            const auto radius = (float) area.getWidth() * 0.5f;
            int inside = 0, bodyInside = 0, ring = 0, bodyInRing = 0;

            for (int y = around.getY(); y < around.getBottom(); ++y)
            {
                for (int x = around.getX(); x < around.getRight(); ++x)
                {
                    const auto body = isBody (skin.getPixelAt (x, y));
                    if (! area.expanded (16).contains (x, y))
                    {
                        ++ring;
                        bodyInRing += body ? 1 : 0;
                    }
                    else if (area.contains (x, y) && centre.getDistanceFrom ({ (float) x, (float) y }) < radius)
                    {
                        ++inside;
                        bodyInside += body ? 1 : 0;
                    }
                }
            }

            EXPECT_GT ((float) bodyInside / (float) inside, 0.5f) << resource.name << ", " << row->id;
            EXPECT_LT ((float) bodyInRing / (float) ring, 0.02f) << resource.name << ", " << row->id;
        }
    }
}

TEST (EditorAssets, FontsAreDmSans)
{
    for (const auto& [data, size, weight] :
         { std::tuple { BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize, "Regular" },
           std::tuple { ToolAssets::DMSansBold_ttf, ToolAssets::DMSansBold_ttfSize, "Bold" } })
    {
        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "DM Sans");
        EXPECT_EQ (typeface->getStyle(), weight);
    }
}

// The bundles carry only what the plug-in reads; the mockup and the bold face stay with the tools.
TEST (EditorAssets, BundlesEmbedOnlyWhatThePlugInReads)
{
    const std::set<std::string> embedded (BinaryData::namedResourceList,
                                          BinaryData::namedResourceList + BinaryData::namedResourceListSize);
    EXPECT_EQ (embedded,
               (std::set<std::string> { "DMSansRegular_ttf", "Zozaruvi_Skin_Off_png", "Zozaruvi_Skin_On_png" }));
}
} // namespace
