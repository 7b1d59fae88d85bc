#pragma once

#include "editor/PluginEditor.h"
#include "parameters/Parameters.h"

#include <gtest/gtest.h>

// Declares the framework's own message-loop step (what its dispatch loop calls), used to deliver
// posted messages and window-system events without running a modal loop.
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

#include <memory>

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

// The editor's children by what they control: a knob or the switch by its parameter's ID, a value
// label by the ID the editor gives it for that parameter.
inline const juce::String onButton { "on" };
inline juce::String labelOf (const juce::String& id) { return OBZozaruviAudioProcessorEditor::valueLabelId (id); }
inline const juce::String speedSlider { "speed" }, speedLabel = labelOf ("speed");
inline const juce::String refreshSlider { "refresh" }, refreshLabel = labelOf ("refresh");
inline const juce::String depthSlider { "depth" }, depthLabel = labelOf ("depth");
inline const juce::String shapeSlider { "shape" }, shapeLabel = labelOf ("shape");
inline const juce::String offsetSlider { "offset" }, offsetLabel = labelOf ("offset");
inline const juce::String sliceSlider { "slice" }, sliceLabel = labelOf ("slice");
inline const juce::String inputSlider { "input" }, inputLabel = labelOf ("input");
inline const juce::String mixSlider { "mix" }, mixLabel = labelOf ("mix");
inline const juce::String outputSlider { "output" }, outputLabel = labelOf ("output");

// The children in the order the editor adds them (back to front): the switch, then each knob
// before its value label, in host order.
inline juce::StringArray childOrder()
{
    juce::StringArray order { zozaruvi::parameters::on.id };
    for (const auto* row : zozaruvi::knobRows)
        order.addArray ({ row->id, labelOf (row->id) });
    return order;
}

// A processor with its editor open, as a host holds them; the editor closes first.
struct OpenEditor : ::testing::Test
{
    OBZozaruviAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };

    // Found by component ID; a missing control fails the test rather than crashing it.
    juce::Component& child (const juce::String& componentId)
    {
        auto* found = editor->findChildWithID (componentId);
        if (found == nullptr)
        {
            ADD_FAILURE() << "no control with the ID " << componentId;
            return *editor;
        }
        return *found;
    }
    juce::Slider& slider (const juce::String& componentId) { return dynamic_cast<juce::Slider&> (child (componentId)); }
    juce::Label& label (const juce::String& componentId) { return dynamic_cast<juce::Label&> (child (componentId)); }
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

inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position, int clicks = 1,
                                      juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             buttons,
             juce::MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &component,
             &component,
             now,
             position,
             now,
             clicks,
             false };
}
} // namespace zozaruvi::test
