/*
 * Keeps each skin, by on/off state and scale, as a shared future of an image already resampled to
 * the window's pixel size. `get` stores a deferred task that runs on the calling thread at its
 * first `get`, while `prepareInBackground` runs the same work on its own thread and posts
 * `whenReady` to the message thread. `nearest` prefers a finished copy and waits only when none is
 * finished. The destructor waits on each entry before the map goes.
 */
#include "editor/SkinImages.h"

#include "parameters/Layout.h"

#include <BinaryData.h>

#include <chrono>

namespace zozaruvi
{
namespace
{
// Decodes the PNG and draws it into an image of the window's pixel size exactly as the window would
// draw it, so the copy holds the very pixels a scaled paint of the full image produced.
juce::Image decodeAndResample (bool on, juce::Rectangle<int> pixels)
{
    auto full = on ? juce::ImageFileFormat::loadFrom (BinaryData::Zozaruvi_Skin_On_png,
                                                      (size_t) BinaryData::Zozaruvi_Skin_On_pngSize)
                   : juce::ImageFileFormat::loadFrom (BinaryData::Zozaruvi_Skin_Off_png,
                                                      (size_t) BinaryData::Zozaruvi_Skin_Off_pngSize);

    juce::Image copy (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (copy);
    // Scaling by pixel size over layout size lets the draw below use layout coordinates and still
    // fill every pixel of the copy.
    g.addTransform (juce::AffineTransform::scale ((float) pixels.getWidth() / (float) layout::windowWidth,
                                                  (float) pixels.getHeight() / (float) layout::windowHeight));
    g.drawImage (full, juce::Rectangle<float> (0.0f, 0.0f, (float) layout::windowWidth, (float) layout::windowHeight),
                 juce::RectanglePlacement::stretchToFit);
    return copy;
}

bool isReady (const std::shared_future<juce::Image>& copy)
{
    // Only polls; a deferred future reports deferred, not ready, so a copy made by `get` counts as
    // unfinished until its first `get` runs it.
    return copy.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
}
} // namespace

SkinImages::~SkinImages()
{
    // Background work still running finishes before its result's home goes.
    for (auto& entry : copies)
        entry.second.wait();

    // Clears the singleton pointer so a later request makes a new instance instead of returning
    // this deleted one.
    clearSingletonInstance();
}

// Scales within half a thousandth share one copy: 1.25 and 1.2504 both key as 1250.
SkinImages::Key SkinImages::keyOf (bool on, float scale) { return { on, juce::roundToInt (scale * 1000.0f) }; }

juce::Rectangle<int> SkinImages::pixelBounds (float scale)
{
    return { juce::roundToInt ((float) layout::windowWidth * scale),
             juce::roundToInt ((float) layout::windowHeight * scale) };
}

juce::Image SkinImages::get (bool on, float scale)
{
    const auto key = keyOf (on, scale);

    if (copies.count (key) == 0)
    {
        ++decodes;
        copies[key] = std::async (std::launch::deferred, [on, pixels = pixelBounds (scale)] {
                          return decodeAndResample (on, pixels);
                      }).share();
    }

    return copies[key].get();
}

juce::Image SkinImages::nearest (bool on, float scale)
{
    const auto key = keyOf (on, scale);
    const auto exact = copies.find (key);

    if (exact != copies.end() && isReady (exact->second))
        return exact->second.get();

    // Keys sort by scale, so the first match is the smallest finished scale of this state.
    for (const auto& [other, copy] : copies)
        if (other.first == on && isReady (copy))
            return copy.get();

    // Only copies still being made: wait for one, the right size if possible.
    if (exact != copies.end())
        return exact->second.get();

    for (const auto& [other, copy] : copies)
        if (other.first == on)
            return copy.get();

    // Nothing of this state exists yet: decode now, and keep it for later calls.
    return get (on, scale);
}

void SkinImages::prepareInBackground (bool on, float scale, std::function<void()> whenReady)
{
    const auto key = keyOf (on, scale);

    if (copies.count (key) != 0)
        return;

    ++decodes;
    copies[key] =
        std::async (std::launch::async, [on, pixels = pixelBounds (scale), whenReady = std::move (whenReady)] {
            auto copy = decodeAndResample (on, pixels);

            // An empty callback is skipped, so a caller with nothing to refresh posts nothing.
            if (whenReady != nullptr)
                juce::MessageManager::callAsync (whenReady);

            return copy;
        }).share();
}

size_t SkinImages::bytesHeld() const
{
    size_t bytes = 0;

    for (const auto& entry : copies)
    {
        if (isReady (entry.second))
        {
            const auto copy = entry.second.get();
            // Four bytes per ARGB pixel: a 1000 by 600 copy adds 2,400,000; unfinished copies add
            // nothing.
            bytes += (size_t) copy.getWidth() * (size_t) copy.getHeight() * 4;
        }
    }

    return bytes;
}
} // namespace zozaruvi
