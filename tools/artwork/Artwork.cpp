// Draws the editor's skins ("Zozaruvi Skin Off.png", "Zozaruvi Skin On.png") at four times the
// window size. Every element is placed in window coordinates, under the control that the editor
// lays over it, so the artwork and the layout cannot drift apart.
//
// Usage: zozaruvi-artwork <output folder>

#include "PngFile.h"

#include "parameters/Layout.h"
#include "parameters/Parameters.h"

#include <ToolAssets.h>

#include <juce_graphics/juce_graphics.h>

namespace
{
constexpr float imageScale = 4.0f;

namespace palette
{
const juce::Colour panelTop { 0xffeef0f2 }, panelBottom { 0xffd8dbe0 };
const juce::Colour moduleTop { 0xffdfe2e6 }, moduleBottom { 0xffe6e8eb };
const juce::Colour ink { 0xff2a2e35 }, softInk { 0xff727883 };
const juce::Colour engrave { 0x1f000000 }, highlight { 0xb3ffffff };
const juce::Colour blueLight { 0xff4aa8ff }, blue { 0xff1a84f5 }, blueDeep { 0xff0b57c2 };
const juce::Colour bezelTop { 0xfffafbfc }, bezelBottom { 0xffc2c6cd }, bezelEdge { 0xff9da3ac };
const juce::Colour vinyl { 0xff0c0d0f }, knobTop { 0xff3d4148 }, knobBottom { 0xff0a0b0d };
const juce::Colour unlitTop { 0xff40444b }, unlitBottom { 0xff1b1d21 }, unlitText { 0xff8b919a };
} // namespace palette

namespace layout = zozaruvi::layout;

juce::Point<float> centreOf (const layout::Area& area) { return { area.centreX(), area.centreY() }; }

// Everything below is drawn under the control that the editor lays over it.
const juce::Rectangle<float> badgeBounds { (float) layout::onButton.x, (float) layout::onButton.y,
                                           (float) layout::onButton.width, (float) layout::onButton.height };

struct SmallKnob
{
    juce::Point<float> centre;
    const char* caption;
    bool blue;
};

// The gain path's knobs are blue, the motion's grey.
bool isGainKnob (const zozaruvi::Parameter& row)
{
    namespace parameters = zozaruvi::parameters;
    return &row == &parameters::input || &row == &parameters::mix || &row == &parameters::output;
}

// The knobs' default rotary range: 7 o'clock to 5 o'clock, clockwise from 12.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

juce::Font boldFont (float height, float kerning)
{
    static const auto typeface =
        juce::Typeface::createSystemTypefaceFor (ToolAssets::DMSansBold_ttf, (size_t) ToolAssets::DMSansBold_ttfSize);
    return juce::Font (juce::FontOptions (typeface).withHeight (height).withKerningFactor (kerning));
}

juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return centre.getPointOnCircumference (radius, angle);
}

juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f };
}

// Text centred on its ink (not its advance, which carries trailing letter spacing) on a baseline.
void drawCaption (juce::Graphics& g, const juce::String& text, const juce::Font& font, float centreX, float baseline,
                  juce::Colour colour, bool embossed = true)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto ink = glyphs.getBoundingBox (0, -1, false);
    glyphs.moveRangeOfGlyphs (0, -1, centreX - ink.getCentreX(), baseline);

    if (embossed)
    {
        g.setColour (palette::highlight);
        glyphs.draw (g, juce::AffineTransform::translation (0.0f, 0.5f));
    }

    g.setColour (colour);
    glyphs.draw (g);
}

void drawLeftText (juce::Graphics& g, const juce::String& text, const juce::Font& font, float left, float baseline,
                   juce::Colour colour)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, left, baseline);
    g.setColour (palette::highlight);
    glyphs.draw (g, juce::AffineTransform::translation (0.0f, 0.5f));
    g.setColour (colour);
    glyphs.draw (g);
}

void drawRightText (juce::Graphics& g, const juce::String& text, const juce::Font& font, float right, float baseline,
                    juce::Colour colour)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, baseline);
    const auto ink = glyphs.getBoundingBox (0, -1, false);
    glyphs.moveRangeOfGlyphs (0, -1, right - ink.getRight(), 0.0f);
    g.setColour (palette::highlight);
    glyphs.draw (g, juce::AffineTransform::translation (0.0f, 0.5f));
    g.setColour (colour);
    glyphs.draw (g);
}

// A soft shadow under a round object: a radial fade from `strength` to nothing.
void drawRoundShadow (juce::Graphics& g, juce::Point<float> centre, float radius, float spread, float strength)
{
    const auto outer = radius + spread;
    juce::ColourGradient fade (juce::Colours::black.withAlpha (strength), centre, juce::Colours::black.withAlpha (0.0f),
                               centre.translated (outer, 0.0f), true);
    fade.addColour (radius / outer, juce::Colours::black.withAlpha (strength * 0.8f));
    g.setGradientFill (fade);
    g.fillEllipse (circle (centre, outer));
}

void drawEngravedLine (juce::Graphics& g, float y, float left, float right)
{
    g.setColour (palette::engrave);
    g.fillRect (juce::Rectangle<float> (left, y, right - left, 0.5f));
    g.setColour (palette::highlight);
    g.fillRect (juce::Rectangle<float> (left, y + 0.5f, right - left, 0.5f));
}

void drawPanel (juce::Graphics& g)
{
    const juce::Rectangle<float> face { 0.0f, 0.0f, 800.0f, 500.0f };
    g.setGradientFill ({ palette::panelTop, 0.0f, 0.0f, palette::panelBottom, 0.0f, 500.0f, false });
    g.fillRect (face);

    // A faint light from the top left, so the face reads as a surface rather than a flat fill.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.35f), 120.0f, 0.0f,
                                juce::Colours::white.withAlpha (0.0f), 520.0f, 420.0f, true);
    g.setGradientFill (sheen);
    g.fillRect (face);

    // Bevelled edge of the faceplate.
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 800.0f, 0.75f));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 0.75f, 500.0f));
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.fillRect (juce::Rectangle<float> (0.0f, 499.25f, 800.0f, 0.75f));
    g.fillRect (juce::Rectangle<float> (799.25f, 0.0f, 0.75f, 500.0f));

    drawEngravedLine (g, 62.0f, 20.0f, 780.0f);
    drawEngravedLine (g, 384.0f, 20.0f, 780.0f);
}

void drawHeader (juce::Graphics& g)
{
    drawCaption (g, "ZOZARUVI", boldFont (30.0f, 0.28f), 400.0f, 42.0f, palette::ink);

    drawLeftText (g, "Zovediro", boldFont (15.0f, 0.02f), 24.0f, 38.0f, palette::softInk);
    drawRightText (g, "TEMPO TURNTABLE", boldFont (10.0f, 0.22f), 776.0f, 37.0f, palette::softInk);

    g.setColour (palette::blue);
    g.fillRoundedRectangle (juce::Rectangle<float> (386.0f, 50.0f, 29.0f, 2.0f), 1.0f);
}

// Twenty marks around a platter, one per division the knob can stop at.
void drawDivisionTicks (juce::Graphics& g, juce::Point<float> centre)
{
    constexpr int divisions = 20;

    for (int i = 0; i < divisions; ++i)
    {
        const auto angle = startAngle + (endAngle - startAngle) * (float) i / (float) (divisions - 1);
        const auto isEnd = i == 0 || i == divisions - 1;
        const auto inner = 93.5f, outer = isEnd ? 100.0f : 97.0f;
        juce::Path tick;
        tick.addRoundedRectangle (-0.6f, -outer, 1.2f, outer - inner, 0.6f);
        g.setColour (isEnd ? palette::ink : palette::softInk);
        g.fillPath (tick, juce::AffineTransform::rotation (angle).translated (centre));
    }
}

void drawPlatter (juce::Graphics& g, juce::Point<float> centre, const juce::String& caption)
{
    drawRoundShadow (g, centre.translated (0.0f, 4.0f), 88.0f, 10.0f, 0.30f);
    drawDivisionTicks (g, centre);

    // Raised metal bezel around the platter.
    g.setGradientFill ({ palette::bezelTop, centre.translated (0.0f, -90.0f), palette::bezelBottom,
                         centre.translated (0.0f, 90.0f), false });
    g.fillEllipse (circle (centre, 90.0f));
    g.setColour (palette::bezelEdge);
    g.drawEllipse (circle (centre, 90.0f), 0.5f);

    // The gap between bezel and platter.
    g.setGradientFill ({ juce::Colour (0xff15171a), centre.translated (0.0f, -86.0f), juce::Colour (0xff3a3e45),
                         centre.translated (0.0f, 86.0f), false });
    g.fillEllipse (circle (centre, 85.5f));

    // Bright blue rim, lit from above.
    g.setGradientFill ({ palette::blueLight, centre.translated (0.0f, -83.0f), palette::blueDeep,
                         centre.translated (0.0f, 83.0f), false });
    g.fillEllipse (circle (centre, 83.0f));
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawEllipse (circle (centre, 82.6f), 0.6f);

    // The record.
    juce::ColourGradient record (juce::Colour (0xff1a1c20), centre, palette::vinyl, centre.translated (77.0f, 0.0f),
                                 true);
    g.setGradientFill (record);
    g.fillEllipse (circle (centre, 77.0f));
    g.setColour (juce::Colours::black);
    g.drawEllipse (circle (centre, 77.0f), 0.6f);

    // Grooves, with two quiet track gaps.
    for (float r = 25.0f; r < 75.5f; r += 1.25f)
    {
        const auto isGap = std::abs (r - 43.75f) < 0.1f || std::abs (r - 60.0f) < 0.1f;
        g.setColour (isGap ? juce::Colours::black : juce::Colours::white.withAlpha (0.045f));
        g.drawEllipse (circle (centre, r), isGap ? 1.1f : 0.3f);
    }

    // Light caught by the grooves: two opposite soft wedges, built up from narrowing slices.
    for (int layer = 0; layer < 12; ++layer)
    {
        const auto halfWidth = 0.42f - 0.03f * (float) layer;

        for (const auto middle : { -0.55f, juce::MathConstants<float>::pi - 0.55f })
        {
            juce::Path wedge;
            wedge.addPieSegment (circle (centre, 76.0f), middle - halfWidth, middle + halfWidth, 0.3f);
            g.setColour (juce::Colours::white.withAlpha (0.012f));
            g.fillPath (wedge);
        }
    }

    // Centre label.
    g.setGradientFill ({ juce::Colours::white, centre.translated (0.0f, -20.0f), juce::Colour (0xffe6e8eb),
                         centre.translated (0.0f, 20.0f), false });
    g.fillEllipse (circle (centre, 20.0f));
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.drawEllipse (circle (centre, 20.0f), 0.5f);
    g.setColour (palette::blue);
    g.drawEllipse (circle (centre, 16.5f), 0.7f);
    drawCaption (g, "ZOZARUVI", boldFont (4.2f, 0.2f), centre.x, centre.y - 6.0f, palette::ink, false);
    drawCaption (g, "ZOVEDIRO", boldFont (3.2f, 0.2f), centre.x, centre.y + 10.0f, palette::softInk, false);

    // Spindle.
    g.setGradientFill ({ juce::Colour (0xffd9dde2), centre.translated (-2.0f, -2.0f), juce::Colour (0xff6c727b),
                         centre.translated (2.0f, 2.0f), false });
    g.fillEllipse (circle (centre, 2.6f));
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.drawEllipse (circle (centre, 2.6f), 0.3f);

    drawCaption (g, caption, boldFont (15.0f, 0.24f), centre.x, 348.0f, palette::ink);
}

void drawSmallKnob (juce::Graphics& g, const SmallKnob& knob)
{
    const auto centre = knob.centre;
    drawRoundShadow (g, centre.translated (0.0f, 1.5f), 20.0f, 4.0f, 0.28f);

    // Collar.
    g.setGradientFill ({ palette::bezelTop, centre.translated (0.0f, -21.0f), palette::bezelBottom,
                         centre.translated (0.0f, 21.0f), false });
    g.fillEllipse (circle (centre, 21.5f));
    g.setColour (palette::bezelEdge);
    g.drawEllipse (circle (centre, 21.5f), 0.4f);

    // Range ends: 7 o'clock and 5 o'clock.
    for (const auto angle : { startAngle, endAngle })
    {
        g.setColour (palette::softInk);
        g.fillEllipse (circle (onCircle (centre, 25.5f, angle), 1.0f));
    }

    const auto top = knob.blue ? palette::blueLight : palette::knobTop;
    const auto bottom = knob.blue ? palette::blueDeep : palette::knobBottom;
    g.setGradientFill ({ top, centre.translated (-10.0f, -16.0f), bottom, centre.translated (10.0f, 16.0f), false });
    g.fillEllipse (circle (centre, 18.75f));

    // Machined cap, lit the other way round so it reads as a separate face.
    g.setGradientFill ({ bottom.brighter (0.25f), centre.translated (0.0f, 13.0f), top.brighter (0.15f),
                         centre.translated (0.0f, -13.0f), false });
    g.fillEllipse (circle (centre, 14.0f));
    g.setColour (juce::Colours::white.withAlpha (knob.blue ? 0.25f : 0.12f));
    g.drawEllipse (circle (centre, 14.0f), 0.4f);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (circle (centre, 18.75f), 0.35f);

    drawCaption (g, knob.caption, boldFont (11.0f, 0.2f), centre.x, centre.y + 34.0f, palette::ink);
}

void drawBadgeFrame (juce::Graphics& g)
{
    const auto frame = badgeBounds.expanded (3.0f);
    g.setGradientFill ({ palette::bezelBottom, 0.0f, frame.getY(), palette::bezelTop, 0.0f, frame.getBottom(), false });
    g.fillRoundedRectangle (frame, frame.getHeight() * 0.5f);
    g.setColour (palette::bezelEdge);
    g.drawRoundedRectangle (frame, frame.getHeight() * 0.5f, 0.4f);
}

void drawBadge (juce::Graphics& g, bool lit)
{
    const auto radius = badgeBounds.getHeight() * 0.5f;
    const auto led = juce::Point<float> (badgeBounds.getX() + 11.5f, badgeBounds.getCentreY());

    if (lit)
    {
        juce::ColourGradient glow (palette::blue.withAlpha (0.35f), badgeBounds.getCentre(),
                                   palette::blue.withAlpha (0.0f), badgeBounds.getCentre().translated (44.0f, 0.0f),
                                   true);
        g.setGradientFill (glow);
        g.fillEllipse (badgeBounds.withSizeKeepingCentre (88.0f, 60.0f));
        drawBadgeFrame (g);

        g.setGradientFill (
            { palette::blueLight, 0.0f, badgeBounds.getY(), palette::blueDeep, 0.0f, badgeBounds.getBottom(), false });
        g.fillRoundedRectangle (badgeBounds, radius);
        g.setColour (juce::Colours::white.withAlpha (0.45f));
        g.drawRoundedRectangle (badgeBounds.reduced (0.4f), radius, 0.5f);

        juce::ColourGradient ledGlow (juce::Colours::white.withAlpha (0.8f), led, juce::Colours::white.withAlpha (0.0f),
                                      led.translated (5.0f, 0.0f), true);
        g.setGradientFill (ledGlow);
        g.fillEllipse (circle (led, 5.0f));
        g.setColour (juce::Colours::white);
        g.fillEllipse (circle (led, 2.0f));

        drawCaption (g, "ON", boldFont (13.0f, 0.12f), badgeBounds.getX() + 29.0f, badgeBounds.getCentreY() + 4.6f,
                     juce::Colours::white, false);
        return;
    }

    drawBadgeFrame (g);
    g.setGradientFill (
        { palette::unlitTop, 0.0f, badgeBounds.getY(), palette::unlitBottom, 0.0f, badgeBounds.getBottom(), false });
    g.fillRoundedRectangle (badgeBounds, radius);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (badgeBounds.reduced (0.4f), radius, 0.5f);
    g.setColour (juce::Colour (0xff555a62));
    g.fillEllipse (circle (led, 2.0f));
    drawCaption (g, "ON", boldFont (13.0f, 0.12f), badgeBounds.getX() + 29.0f, badgeBounds.getCentreY() + 4.6f,
                 palette::unlitText, false);
}

void drawMiddleModule (juce::Graphics& g)
{
    const juce::Rectangle<float> module { 300.0f, 198.0f, 201.0f, 176.0f };
    g.setGradientFill (
        { palette::moduleTop, 0.0f, module.getY(), palette::moduleBottom, 0.0f, module.getBottom(), false });
    g.fillRoundedRectangle (module, 10.0f);

    // Recessed: shaded along the top edge, lit along the bottom.
    g.setGradientFill ({ juce::Colours::black.withAlpha (0.16f), 0.0f, module.getY(),
                         juce::Colours::white.withAlpha (0.9f), 0.0f, module.getBottom(), false });
    g.drawRoundedRectangle (module, 10.0f, 0.75f);
}

juce::Image drawSkin (bool lit)
{
    juce::Image image (juce::Image::ARGB, (int) ((float) layout::windowWidth * imageScale),
                       (int) ((float) layout::windowHeight * imageScale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.addTransform (juce::AffineTransform::scale (imageScale));

    drawPanel (g);
    drawHeader (g);
    drawMiddleModule (g);
    // Every parameter row with a place on the window: the divisions' platters, then the knobs.
    for (const auto* row : zozaruvi::parameterTable)
        if (row->place != nullptr && row->kind == zozaruvi::Parameter::Kind::division)
            drawPlatter (g, centreOf (row->place->knob), row->caption);

    for (const auto* row : zozaruvi::parameterTable)
        if (row->place != nullptr && row->kind == zozaruvi::Parameter::Kind::number)
            drawSmallKnob (g, { centreOf (row->place->knob), row->caption, isGainKnob (*row) });

    drawBadge (g, lit);
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: zozaruvi-artwork <output folder>\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! folder.createDirectory())
        return 1;

    const auto off = zozaruvi::tools::writePng (drawSkin (false), folder.getChildFile ("Zozaruvi Skin Off.png"));
    const auto on = zozaruvi::tools::writePng (drawSkin (true), folder.getChildFile ("Zozaruvi Skin On.png"));
    return off && on ? 0 : 1;
}
