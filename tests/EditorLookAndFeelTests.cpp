#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Editor = OBZozaruviAudioProcessorEditor;

// A rotary slider left at the framework's defaults: 7 o'clock to 5 o'clock.
struct Knob
{
    juce::Slider slider { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
    float start = slider.getRotaryParameters().startAngleRadians;
    float end = slider.getRotaryParameters().endAngleRadians;

    juce::Image draw (juce::LookAndFeel& lookAndFeel, int width, int height, float sliderPos)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, width, height, sliderPos, start, end, slider);
        return image;
    }
};

// The pixel that holds the point `distance` from `centre` along `angle` (clockwise from
// 12 o'clock), `across` pixels to its side.
juce::Colour pixelAlong (const juce::Image& image, juce::Point<float> centre, float angle, float distance,
                         float across = 0.0f)
{
    const auto p = centre
                   + juce::Point<float> (std::sin (angle) * distance + std::cos (angle) * across,
                                         -std::cos (angle) * distance + std::sin (angle) * across);
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

int alphaAlong (const juce::Image& image, juce::Point<float> centre, float angle, float distance, float across = 0.0f)
{
    return pixelAlong (image, centre, angle, distance, across).getAlpha();
}

TEST (LargeKnobLookAndFeel, DrawsALightGreyPointerFromNearTheLabelToTheRim)
{
    Editor::LargeSliderLookAndFeel lookAndFeel;
    Knob knob;
    const juce::Point<float> centre { 83.0f, 83.0f };

    // 166 px: radius 83, reference length 0.97 x 83 = 80.51; the pointer runs from 22.13 to 82.51.
    for (const auto& [pos, angle] : { std::pair { 0.0f, knob.start }, std::pair { 1.0f, knob.end } })
    {
        const auto image = knob.draw (lookAndFeel, 166, 166, pos);

        for (const auto r : { 24.0f, 50.0f, 80.0f })
            EXPECT_EQ (alphaAlong (image, centre, angle, r), 255) << "pos " << pos << ", r " << r;

        for (const auto r : { 19.5f, 85.0f })
            EXPECT_EQ (alphaAlong (image, centre, angle, r), 0) << "pos " << pos << ", r " << r;

        // 4 px wide: solid 1 px either side of the axis, clear 3.5 px away.
        EXPECT_EQ (alphaAlong (image, centre, angle, 50.0f, 1.0f), 255);
        EXPECT_EQ (alphaAlong (image, centre, angle, 50.0f, 3.5f), 0);
        EXPECT_EQ (alphaAlong (image, centre, angle, 50.0f, -3.5f), 0);

        EXPECT_EQ (pixelAlong (image, centre, angle, 50.0f), juce::Colour (0xffededed));
    }

    // Default range: 0 points down-left (7 o'clock), 1 down-right (5 o'clock).
    EXPECT_NEAR (knob.start, juce::degreesToRadians (216.0f), 1.0e-5f);
    EXPECT_NEAR (knob.end, juce::degreesToRadians (504.0f), 1.0e-5f);
}

TEST (LargeKnobLookAndFeel, UsesTheShorterHalfAndTheExactCentreOfAWideArea)
{
    Editor::LargeSliderLookAndFeel lookAndFeel;
    Knob knob;

    // 101 x 80 at mid value (straight up): radius 40 (not 50), centre (50.5, 40); reference
    // length 38.8, so the pointer spans y = -0.8 to 28.3 and x = 48.5 to 52.5.
    const auto image = knob.draw (lookAndFeel, 101, 80, 0.5f);

    EXPECT_EQ (image.getPixelAt (50, 1).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (50, 27).getAlpha(), 255) << "inner end below 27, so radius 40 not 50";
    EXPECT_EQ (image.getPixelAt (50, 30).getAlpha(), 0);

    for (const auto x : { 48, 52 }) // half-covered edge columns: centre at 50.5
        EXPECT_NEAR (image.getPixelAt (x, 10).getAlpha(), 128, 40) << x;

    for (const auto x : { 49, 50, 51 })
        EXPECT_EQ (image.getPixelAt (x, 10).getAlpha(), 255) << x;

    for (const auto x : { 47, 53 })
        EXPECT_EQ (image.getPixelAt (x, 10).getAlpha(), 0) << x;
}

TEST (SmallKnobLookAndFeel, DrawsAWhitePointerAndAThinRingInsideTheBounds)
{
    Editor::SmallSliderLookAndFeel lookAndFeel;
    Knob knob;
    const juce::Point<float> centre { 19.0f, 19.0f };

    // 38 px: radius 19, reference length 0.85 x 19 = 16.15; pointer from 3.62 to 18.15.
    for (const auto& [pos, angle] : { std::pair { 0.0f, knob.start }, std::pair { 1.0f, knob.end } })
    {
        const auto image = knob.draw (lookAndFeel, 38, 38, pos);

        for (const auto r : { 5.5f, 10.0f, 15.0f })
        {
            EXPECT_GT (alphaAlong (image, centre, angle, r), 200) << "pos " << pos << ", r " << r;
            EXPECT_EQ (alphaAlong (image, centre, angle, r, 2.5f), 0) << "2 px wide, pos " << pos << ", r " << r;
        }

        EXPECT_EQ (alphaAlong (image, centre, angle, 1.5f), 0) << "pos " << pos;
        EXPECT_EQ (pixelAlong (image, centre, angle, 10.0f).withAlpha (1.0f), juce::Colours::white);
    }

    // Ring: diameter 36 round the centre, 1 px thick, so it straddles rows/columns 0-1 and 36-37.
    const auto image = knob.draw (lookAndFeel, 38, 38, 0.0f);

    for (const auto& [x, y, dx, dy] : { std::tuple { 19, 0, 0, 1 }, std::tuple { 19, 36, 0, 1 },
                                        std::tuple { 0, 19, 1, 0 }, std::tuple { 36, 19, 1, 0 } })
    {
        const auto coverage = image.getPixelAt (x, y).getAlpha() + image.getPixelAt (x + dx, y + dy).getAlpha();
        EXPECT_NEAR (coverage, 255, 40) << x << "," << y;
        EXPECT_EQ (image.getPixelAt (x + 3 * dx, y + 3 * dy).getAlpha(), 0) << "inside the ring, off the pointer";
    }

    EXPECT_EQ (image.getPixelAt (19, 0).withAlpha (1.0f), juce::Colours::white);
}

// The area sits in the middle of an image large enough to show any mark a pointer of some length
// would leave around its centre.
TEST (KnobLookAndFeels, DrawNoPointerInADegenerateArea)
{
    Editor::LargeSliderLookAndFeel large;
    Editor::SmallSliderLookAndFeel small;
    Knob knob;

    for (auto* lookAndFeel : { static_cast<juce::LookAndFeel*> (&large), static_cast<juce::LookAndFeel*> (&small) })
    {
        for (const auto size : { 0, 1 })
        {
            juce::Image image (juce::Image::ARGB, 40, 40, true);
            juce::Graphics g (image);
            lookAndFeel->drawRotarySlider (g, 20, 20, size, size, 0.3f, knob.start, knob.end, knob.slider);

            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x)
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "size " << size << " at " << x << "," << y;
        }
    }
}

// Drawn away from the origin, the pointer follows the area while the ring stays at the slider's
// own origin, so the pointer's outer end is clear of the ring.
TEST (SmallKnobLookAndFeel, PointerEndsJustInsideTheRimOfItsArea)
{
    Editor::SmallSliderLookAndFeel lookAndFeel;
    Knob knob;
    juce::Image image (juce::Image::ARGB, 120, 120, true);
    juce::Graphics g (image);
    lookAndFeel.drawRotarySlider (g, 40, 40, 38, 38, 0.5f, knob.start, knob.end, knob.slider);

    // Straight up from the centre (59, 59): the pointer covers 3.62 to 18.15 above it.
    EXPECT_GT (image.getPixelAt (59, 59 - 17).getAlpha(), 240) << "solid just inside the outer end";
    EXPECT_EQ (image.getPixelAt (59, 59 - 20).getAlpha(), 0) << "nothing beyond the outer end";
    EXPECT_GT (image.getPixelAt (59, 59 - 7).getAlpha(), 240) << "solid towards the inner end";
    EXPECT_EQ (image.getPixelAt (59, 59 - 2).getAlpha(), 0) << "nothing inside the inner end";
}

TEST (LabelLookAndFeel, TypingFieldIsCentredWithoutOutlineOrBottomLine)
{
    Editor::LargeLabelLookAndFeel lookAndFeel;
    juce::TextEditor field;
    field.setLookAndFeel (&lookAndFeel);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::red);
    field.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    field.setBounds (0, 0, 64, 20);
    field.setText ("8");

    field.createComponentSnapshot (field.getLocalBounds()); // the first paint centres the text
    const auto image = field.createComponentSnapshot (field.getLocalBounds());
    EXPECT_EQ (field.getJustificationType(), juce::Justification::centred);

    // Edges are pure background: no outline, focused or not, and no line along the bottom.
    for (int x = 0; x < 64; ++x)
    {
        EXPECT_EQ (image.getPixelAt (x, 0), juce::Colours::red) << x;
        EXPECT_EQ (image.getPixelAt (x, 19), juce::Colours::red) << x;
    }

    // The glyph's ink sits in the middle of the field.
    float inkX = 0.0f, inkY = 0.0f, ink = 0.0f;

    for (int y = 0; y < 20; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            const auto weight = 1.0f - image.getPixelAt (x, y).getFloatRed();
            inkX += weight * ((float) x + 0.5f);
            inkY += weight * ((float) y + 0.5f);
            ink += weight;
        }
    }

    ASSERT_GT (ink, 0.0f);
    EXPECT_NEAR (inkX / ink, 32.0f, 2.0f);
    EXPECT_NEAR (inkY / ink, 10.0f, 3.0f);
    field.setLookAndFeel (nullptr);
}
} // namespace
