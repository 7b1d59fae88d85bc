#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <utility>

namespace zozaruvi
{
// The two skins at the window's own pixel size (the layout's window size times the display scale),
// each decoded from its embedded PNG and resampled once per scale, so that a paint is a plain copy.
// Kept until the library unloads, like the typefaces; the full-size decoded PNG is dropped after
// resampling.
// Used on the message thread only; the background work hands its result over through a future.
class SkinImages final : private juce::DeletedAtShutdown
{
public:
    ~SkinImages() override;

    // The skin at `scale`, decoded and resampled now if nothing has asked for it yet; waits for
    // one that is being prepared in the background.
    juce::Image get (bool on, float scale);

    // The copy to paint at `scale`: the ready one of that size, else a ready one of another size,
    // else one still being made (waiting for it); decodes now only if the skin was never asked for.
    juce::Image nearest (bool on, float scale);

    // Starts decoding and resampling on a thread of its own unless already asked for; `whenReady`
    // then runs on the message thread.
    void prepareInBackground (bool on, float scale, std::function<void()> whenReady = {});

    // Bytes of pixel data held by the finished copies.
    size_t bytesHeld() const;

    // How many times a skin PNG has been decoded in this process.
    int decodeCount() const noexcept { return decodes; }

    static juce::Rectangle<int> pixelBounds (float scale);

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE (SkinImages)

private:
    using Key = std::pair<bool, int>; // on, scale in thousandths
    static Key keyOf (bool on, float scale);

    std::map<Key, std::shared_future<juce::Image>> copies;
    std::atomic<int> decodes { 0 };
};
} // namespace zozaruvi
