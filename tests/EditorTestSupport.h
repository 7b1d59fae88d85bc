#pragma once

#include "editor/PluginEditor.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <memory>

namespace juce::detail
{
// The framework's own message-loop step (what its dispatch loop calls), used to deliver posted
// messages and window-system events without running a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace zozaruvi::test
{
// Gives keyboard focus to a native window once it is mapped, as a window manager would.
void focusWindowIfMapped (void* nativeWindow);

// The smallest or largest size a window tells the window manager it accepts; empty if none.
juce::Rectangle<int> sizeLimitsForWindowManager (void* nativeWindow, bool maximum);

// A wall-clock limit for this build: sanitized builds run several times slower, and their test
// runs set ZOZARUVI_TEST_TIME_SCALE.
inline juce::uint32 scaledTimeout (juce::uint32 milliseconds)
{
    const auto scale = juce::SystemStats::getEnvironmentVariable ("ZOZARUVI_TEST_TIME_SCALE", "1").getIntValue();
    return milliseconds * (juce::uint32) juce::jmax (1, scale);
}

// Delivers queued messages and window events until `done` holds; false on timeout.
template <typename Condition>
bool pumpUntil (Condition done, juce::uint32 timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + scaledTimeout (timeoutMs);

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

// The editor's children in the order it adds them (back to front).
enum Child
{
    onButton,
    speedSlider,
    speedLabel,
    refreshSlider,
    refreshLabel,
    depthSlider,
    depthLabel,
    shapeSlider,
    shapeLabel,
    offsetSlider,
    offsetLabel,
    sliceSlider,
    sliceLabel,
    inputSlider,
    inputLabel,
    mixSlider,
    mixLabel,
    outputSlider,
    outputLabel,
    childCount
};

// A processor with its editor open, as a host holds them; the editor closes first.
struct OpenEditor : ::testing::Test
{
    OBZozaruviAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };

    juce::Component& child (Child index) { return *editor->getChildComponent (index); }
    juce::Slider& slider (Child index) { return dynamic_cast<juce::Slider&> (child (index)); }
    juce::Label& label (Child index) { return dynamic_cast<juce::Label&> (child (index)); }
    juce::Button& button() { return dynamic_cast<juce::Button&> (child (onButton)); }

    float realValue (const juce::String& id) { return *processor.apvts.getRawParameterValue (id); }

    // What a host's automation does: a normalised value, with listeners told at once.
    void automate (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }
};

// The editor in a focused window, as a host shows it, so an opened label can hold keyboard focus.
// A bare display has no window manager to hand out focus, so the test sets it once the window is
// mapped, as a window manager would.
struct OnScreenEditor : OpenEditor
{
    void SetUp() override
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);

        const auto focused = pumpUntil ([peer] {
            focusWindowIfMapped (peer->getNativeHandle());
            return peer->isFocused();
        });
        ASSERT_TRUE (focused) << "the window never got keyboard focus";
    }
};

inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position,
             now, clicks, false };
}
} // namespace zozaruvi::test
