// Draws docs/motion.png: what `depth` and `shape` do to the replay, measured from the engine
// itself, and one gesture of the renderer's built-in loop, dry against processed.
//
// The engine records a ramp (each sample's value proportional to its index in the gesture), so
// every replayed sample, once its saturation is undone, tells the position it was read from.
//
// Usage: zozaruvi-motion <output file>

#include "PngFile.h"

#include "engine/TurntableEngine.h"
#include "loop/DefaultLoop.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>
#include <ToolAssets.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr float bpm = 120.0f;
constexpr int gestureLength = 48000; // "1/2" at 120 BPM
constexpr int cycleLength = 96000;   // "1 BAR"
constexpr int halfIndex = 16, barIndex = 18;
constexpr int fadeLength = 480;  // the engine's 10 ms crossfades
constexpr float rampTop = 0.02f; // small enough for the saturation to be undone exactly
constexpr float imageScale = 2.0f;

namespace palette
{
const juce::Colour paper { 0xfffafbfc }, ink { 0xff2a2e35 }, softInk { 0xff727883 }, grid { 0xffe3e6ea };
const juce::Colour straight { 0xff9da3ac }, fadeZone { 0x1f1a84f5 }, dry { 0xff9aa0aa }, processed { 0xfff08a24 };
const juce::Colour brakeBand { 0xff1a84f5 }, spinBand { 0xff2bb673 };
} // namespace palette

struct Motion
{
    float depth, shape;
    juce::Colour colour;
    std::vector<float> position; // fraction of the gesture per sample; NaN inside the crossfades
};

juce::Font font (bool bold, float height)
{
    static const auto regular = juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf,
                                                                         (size_t) BinaryData::DMSansRegular_ttfSize);
    static const auto heavy =
        juce::Typeface::createSystemTypefaceFor (ToolAssets::DMSansBold_ttf, (size_t) ToolAssets::DMSansBold_ttfSize);
    return juce::Font (juce::FontOptions (bold ? heavy : regular).withHeight (height));
}

bool insideFade (int t)
{
    const auto middle = gestureLength / 2;
    return t < fadeLength || std::abs (t - middle) <= fadeLength / 2 + 1;
}

// The second gesture of a run (the first starts under the engine's switch-on fade).
std::vector<float> measurePositions (float depth, float shape)
{
    zozaruvi::TurntableEngine engine;
    engine.speedIndex = halfIndex;
    engine.refreshIndex = barIndex;
    engine.depth = depth;
    engine.shape = shape;
    engine.prepare (sampleRate, 1);

    const auto gain = std::pow (10.0f, 0.15f);
    const auto scale = rampTop / static_cast<float> (gestureLength);
    std::vector<float> positions (gestureLength - 1, std::numeric_limits<float>::quiet_NaN());
    juce::AudioBuffer<float> block (1, 500);
    for (int start = 0; start < 2 * cycleLength; start += block.getNumSamples())
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto t = (start + i) % cycleLength;
            block.setSample (0, i, t < gestureLength ? scale * static_cast<float> (t) : 0.0f);
        }
        engine.process (block, bpm, true);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto t = (start + i) - cycleLength;
            if (t >= 0 && t < gestureLength - 1 && ! insideFade (t))
                positions[(size_t) t] =
                    std::atanh (block.getSample (0, i)) / gain / scale / static_cast<float> (gestureLength);
        }
    }
    return positions;
}

class LoopPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
};

// Bar 2 of the built-in loop, dry and through the plug-in with a half-note gesture per bar.
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> loopGesture()
{
    auto loop = zozaruvi::makeDefaultLoop (bpm, sampleRate);
    const auto dry = loop;

    OBZozaruviAudioProcessor processor;
    for (const auto& [id, value] : { std::pair ("speed", (float) halfIndex), std::pair ("refresh", (float) barIndex),
                                     std::pair ("depth", 100.0f), std::pair ("shape", 50.0f) })
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    LoopPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, 500);
    juce::MidiBuffer midi;
    for (int start = 0; start + 500 <= loop.getNumSamples(); start += 500)
    {
        juce::AudioBuffer<float> block (loop.getArrayOfWritePointers(), loop.getNumChannels(), start, 500);
        processor.processBlock (block, midi);
    }

    const auto length = gestureLength * 3 / 2;
    juce::AudioBuffer<float> before (1, length), after (1, length);
    before.copyFrom (0, 0, dry, 0, cycleLength, length);
    after.copyFrom (0, 0, loop, 0, cycleLength, length);
    return { before, after };
}

void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& f, juce::Colour colour,
               juce::Rectangle<float> area, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (f);
    g.drawText (text, area, justification, false);
}

// A plot area with its horizontal grid lines and their labels at the left.
void drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float top, const std::vector<float>& ticks,
                const std::function<juce::String (float)>& label)
{
    for (const auto tick : ticks)
    {
        const auto y = area.getBottom() - tick / top * area.getHeight();
        g.setColour (palette::grid);
        g.drawHorizontalLine (juce::roundToInt (y), area.getX(), area.getRight());
        drawText (g, label (tick), font (false, 10.0f), palette::softInk,
                  { area.getX() - 44.0f, y - 7.0f, 38.0f, 14.0f }, juce::Justification::centredRight);
    }
}

void shadeFades (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (palette::fadeZone);
    const auto width = area.getWidth() * fadeLength / gestureLength;
    g.fillRect (area.withWidth (width));
    g.fillRect (area.withX (area.getCentreX() - width * 0.5f).withWidth (width));
}

juce::Path tracePath (const std::vector<float>& values, juce::Rectangle<float> area, float top)
{
    juce::Path path;
    auto drawing = false;
    const auto step = 24;
    for (size_t t = 0; t < values.size(); t += step)
    {
        if (std::isnan (values[t]))
        {
            drawing = false;
            continue;
        }
        const juce::Point<float> point { area.getX() + area.getWidth() * (float) t / gestureLength,
                                         area.getBottom()
                                             - juce::jlimit (0.0f, top, values[t]) / top * area.getHeight() };
        if (drawing)
            path.lineTo (point);
        else
            path.startNewSubPath (point);
        drawing = true;
    }
    return path;
}

std::vector<float> speeds (const std::vector<float>& positions)
{
    // Positions advanced per output sample, over a 2 ms window.
    constexpr int half = 48;
    std::vector<float> result (positions.size(), std::numeric_limits<float>::quiet_NaN());
    for (size_t t = half; t + half < positions.size(); ++t)
        result[t] = (positions[t + half] - positions[t - half]) * gestureLength / (2.0f * half);
    return result;
}

void drawStraight (juce::Graphics& g, const juce::Path& line)
{
    juce::Path dashed;
    const float dashes[] { 5.0f, 4.0f };
    juce::PathStrokeType (1.2f).createDashedStroke (dashed, line, dashes, 2);
    g.setColour (palette::straight);
    g.fillPath (dashed);
}

void drawWaveform (juce::Graphics& g, const juce::AudioBuffer<float>& audio, juce::Rectangle<float> area,
                   juce::Colour colour)
{
    const auto columns = juce::roundToInt (area.getWidth() * imageScale);
    juce::Path shape;
    std::vector<juce::Point<float>> lower;
    for (int column = 0; column < columns; ++column)
    {
        const auto begin = audio.getNumSamples() * column / columns;
        const auto end = audio.getNumSamples() * (column + 1) / columns;
        const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (0, begin), end - begin);
        const auto x = area.getX() + (float) column / imageScale;
        const auto y = [&area] (float v) {
            return area.getCentreY() - juce::jlimit (-1.0f, 1.0f, v) * area.getHeight() * 0.5f;
        };
        if (column == 0)
            shape.startNewSubPath (x, y (range.getEnd()));
        else
            shape.lineTo (x, y (range.getEnd()));
        lower.push_back ({ x, y (range.getStart()) });
    }
    for (auto point = lower.rbegin(); point != lower.rend(); ++point)
        shape.lineTo (*point);
    shape.closeSubPath();
    g.setColour (colour);
    g.fillPath (shape);
}

// Read position: fraction of the gesture, against the straight, constant-speed line.
void drawPositionPanel (juce::Graphics& g, juce::Rectangle<float> positionArea, const std::vector<Motion>& motions)
{
    shadeFades (g, positionArea);
    drawFrame (g, positionArea, 1.0f, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f },
               [] (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + " %"; });
    juce::Path diagonal;
    diagonal.startNewSubPath (positionArea.getBottomLeft());
    diagonal.lineTo (positionArea.getTopRight());
    drawStraight (g, diagonal);
    for (const auto& motion : motions)
    {
        g.setColour (motion.colour);
        g.strokePath (tracePath (motion.position, positionArea, 1.0f), juce::PathStrokeType (2.0f));
    }
    drawText (g, "read position", font (true, 11.5f), palette::ink,
              positionArea.withHeight (16.0f).translated (6.0f, 2.0f), juce::Justification::centredLeft);
    drawText (g, "jump back", font (true, 10.5f), juce::Colour (0xff1a84f5),
              { positionArea.getCentreX() + 8.0f, positionArea.getY() + 4.0f, 80.0f, 14.0f },
              juce::Justification::centredLeft);
}

// Speed: positions advanced per output sample, 1 being the record at normal speed.
void drawSpeedPanel (juce::Graphics& g, juce::Rectangle<float> speedArea, const std::vector<Motion>& motions)
{
    const auto topSpeed = 2.6f;
    shadeFades (g, speedArea);
    drawFrame (g, speedArea, topSpeed, { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f },
               [] (float v) { return juce::String (v, 1) + "x"; });
    juce::Path level;
    const auto normalY = speedArea.getBottom() - speedArea.getHeight() / topSpeed;
    level.startNewSubPath (speedArea.getX(), normalY);
    level.lineTo (speedArea.getRight(), normalY);
    drawStraight (g, level);
    for (const auto& motion : motions)
    {
        g.setColour (motion.colour);
        g.strokePath (tracePath (speeds (motion.position), speedArea, topSpeed), juce::PathStrokeType (2.0f));
    }
    drawText (g, "speed", font (true, 11.5f), palette::ink, speedArea.withHeight (16.0f).translated (6.0f, 2.0f),
              juce::Justification::centredLeft);
}

// Where `slice` lets the dry input through instead.
void drawSliceBands (juce::Graphics& g, juce::Rectangle<float> speedArea)
{
    const auto bandY = speedArea.getBottom() + 12.0f;
    const auto halfWidth = speedArea.getWidth() * 0.5f;
    g.setColour (palette::brakeBand.withAlpha (0.16f));
    g.fillRoundedRectangle ({ speedArea.getX(), bandY, halfWidth - 2.0f, 20.0f }, 4.0f);
    g.setColour (palette::spinBand.withAlpha (0.16f));
    g.fillRoundedRectangle ({ speedArea.getCentreX() + 2.0f, bandY, halfWidth - 2.0f, 20.0f }, 4.0f);
    drawText (
        g, juce::String (juce::CharPointer_UTF8 ("braking half: slice > 0 lets dry in from the start  \xe2\x86\x92")),
        font (false, 10.5f), palette::brakeBand.darker (0.3f),
        { speedArea.getX() + 8.0f, bandY, halfWidth - 16.0f, 20.0f }, juce::Justification::centredLeft);
    drawText (g,
              juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x90  spin-up half: slice < 0 lets dry in from the end")),
              font (false, 10.5f), palette::spinBand.darker (0.4f),
              { speedArea.getCentreX() + 10.0f, bandY, halfWidth - 16.0f, 20.0f }, juce::Justification::centredRight);
    drawText (g, "start of gesture", font (false, 10.0f), palette::softInk,
              { speedArea.getX(), bandY + 22.0f, 120.0f, 14.0f }, juce::Justification::centredLeft);
    drawText (g, "middle", font (false, 10.0f), palette::softInk,
              { speedArea.getCentreX() - 40.0f, bandY + 22.0f, 80.0f, 14.0f }, juce::Justification::centred);
    drawText (g, "end", font (false, 10.0f), palette::softInk,
              { speedArea.getRight() - 120.0f, bandY + 22.0f, 120.0f, 14.0f }, juce::Justification::centredRight);
}

// The legend: one line per motion, the straight replay, the crossfades and a word on both knobs.
void drawLegend (juce::Graphics& g, const std::vector<Motion>& motions)
{
    const juce::Rectangle<float> legend { 572.0f, 78.0f, 228.0f, 250.0f };
    drawText (g, "depth / shape", font (true, 12.0f), palette::ink, legend.withHeight (18.0f),
              juce::Justification::centredLeft);
    auto y = legend.getY() + 28.0f;
    for (const auto& motion : motions)
    {
        g.setColour (motion.colour);
        g.fillRoundedRectangle ({ legend.getX(), y + 5.0f, 22.0f, 4.0f }, 2.0f);
        drawText (
            g, juce::String (juce::roundToInt (motion.depth)) + " / " + juce::String (juce::roundToInt (motion.shape)),
            font (false, 12.0f), palette::ink, { legend.getX() + 30.0f, y - 2.0f, 190.0f, 18.0f },
            juce::Justification::centredLeft);
        y += 22.0f;
    }
    juce::Path sample;
    sample.startNewSubPath (legend.getX(), y + 7.0f);
    sample.lineTo (legend.getX() + 22.0f, y + 7.0f);
    drawStraight (g, sample);
    drawText (g, "straight replay", font (false, 12.0f), palette::ink,
              { legend.getX() + 30.0f, y - 2.0f, 190.0f, 18.0f }, juce::Justification::centredLeft);
    y += 22.0f;
    g.setColour (palette::fadeZone);
    g.fillRect (juce::Rectangle<float> { legend.getX(), y + 1.0f, 22.0f, 12.0f });
    drawText (g, "10 ms crossfades", font (false, 12.0f), palette::ink,
              { legend.getX() + 30.0f, y - 2.0f, 190.0f, 18.0f }, juce::Justification::centredLeft);
    y += 34.0f;
    g.setColour (palette::softInk);
    g.setFont (font (false, 11.0f));
    g.drawFittedText (
        "Depth bends the motion away from the straight line; shape turns the braking and the spin-up from gentle (0) into late and steep (100), up to 2.5x at the end.",
        juce::Rectangle<float> { legend.getX(), y, legend.getWidth(), 80.0f }.toNearestInt(),
        juce::Justification::topLeft, 6, 1.0f);
}

// One gesture of the built-in loop, and the half gesture that follows it untouched.
void drawLoopGesture (juce::Graphics& g)
{
    const auto [dry, processed] = loopGesture();
    const juce::Rectangle<float> waveArea { 76.0f, 500.0f, 724.0f, 136.0f };
    drawText (g, "The built-in loop, one gesture (depth 100, shape 50)", font (true, 12.0f), palette::ink,
              { waveArea.getX(), waveArea.getY() - 34.0f, 500.0f, 18.0f }, juce::Justification::centredLeft);
    const auto dryLane = waveArea.withHeight (waveArea.getHeight() * 0.5f - 2.0f);
    const auto processedLane = dryLane.withY (waveArea.getCentreY() + 2.0f);
    for (const auto& [lane, label, audio, colour] :
         { std::tuple (dryLane, "dry", &dry, palette::dry),
           std::tuple (processedLane, "processed", &processed, palette::processed) })
    {
        g.setColour (palette::grid);
        g.drawHorizontalLine (juce::roundToInt (lane.getCentreY()), lane.getX(), lane.getRight());
        drawWaveform (g, *audio, lane, colour);
        drawText (g, label, font (false, 10.5f), palette::softInk,
                  { lane.getX() - 70.0f, lane.getCentreY() - 7.0f, 64.0f, 14.0f }, juce::Justification::centredRight);
    }
    const auto gestureEnd = waveArea.getX() + waveArea.getWidth() * 2.0f / 3.0f;
    const auto middle = waveArea.getX() + waveArea.getWidth() / 3.0f;
    g.setColour (palette::ink.withAlpha (0.5f));
    g.drawVerticalLine (juce::roundToInt (middle), waveArea.getY() - 2.0f, waveArea.getBottom());
    g.drawVerticalLine (juce::roundToInt (gestureEnd), waveArea.getY() - 2.0f, waveArea.getBottom());
    drawText (g, "jump back", font (false, 10.0f), palette::softInk,
              { middle + 4.0f, waveArea.getY() - 14.0f, 80.0f, 12.0f }, juce::Justification::centredLeft);
    drawText (g, "gesture ends: the input passes", font (false, 10.0f), palette::softInk,
              { gestureEnd + 4.0f, waveArea.getY() - 14.0f, 200.0f, 12.0f }, juce::Justification::centredLeft);
}

juce::Image drawPicture (std::vector<Motion>& motions)
{
    const int width = 820, height = 660;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (width * imageScale), juce::roundToInt (height * imageScale),
                       true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (imageScale));
    g.fillAll (palette::paper);

    drawText (g, "How depth and shape move the replay", font (true, 19.0f), palette::ink,
              { 24.0f, 14.0f, 560.0f, 26.0f }, juce::Justification::centredLeft);
    drawText (g, "Measured from the engine: one half-note gesture at 120 BPM, read back sample by sample",
              font (false, 11.5f), palette::softInk, { 24.0f, 38.0f, 600.0f, 16.0f }, juce::Justification::centredLeft);

    const juce::Rectangle<float> positionArea { 76.0f, 78.0f, 470.0f, 170.0f };
    const juce::Rectangle<float> speedArea { 76.0f, 286.0f, 470.0f, 120.0f };
    drawPositionPanel (g, positionArea, motions);
    drawSpeedPanel (g, speedArea, motions);
    drawSliceBands (g, speedArea);
    drawLegend (g, motions);
    drawLoopGesture (g);
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: zozaruvi-motion <output file>\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<Motion> motions {
        { 100.0f, 0.0f, juce::Colour (0xff1a84f5), {} },
        { 100.0f, 100.0f, juce::Colour (0xffe0533d), {} },
        { 50.0f, 50.0f, juce::Colour (0xff2bb673), {} },
        { 0.0f, 50.0f, juce::Colour (0xff8e5bd6), {} },
    };
    for (auto& motion : motions)
        motion.position = measurePositions (motion.depth, motion.shape);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    return zozaruvi::tools::writePng (drawPicture (motions), file) ? 0 : 1;
}
