#include "EditorTestSupport.h"

#include "editor/SkinImages.h"
#include "parameters/Layout.h"

#include <BinaryData.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace
{
using namespace zozaruvi::test;

struct EditorLayout : OpenEditor
{};
struct EditorLabels : OnScreenEditor
{};
struct EditorKnobs : OnScreenEditor
{};
struct EditorSkin : OpenEditor
{};

// Typing into a value label as a user does: a click opens it (everything is selected), the
// typed text replaces the selection, then the key closes it.
void typeInto (juce::Label& label, const juce::String& text, int key = juce::KeyPress::returnKey)
{
    label.showEditor();
    auto* field = label.getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    ASSERT_TRUE (label.hasKeyboardFocus (true));
    field->insertTextAtCaret (text);
    field->keyPressed (juce::KeyPress (key));
    ASSERT_TRUE (pumpUntil ([&label] { return label.getCurrentTextEditor() == nullptr; }));
}

TEST_F (EditorLayout, PlacesEveryChildOverItsArtworkAtAFixedSize)
{
    const std::pair<juce::String, juce::Rectangle<int>> table[] {
        { onButton, { 377, 151, 47, 23 } },        { speedSlider, { 65, 149, 166, 166 } },
        { refreshSlider, { 569, 149, 166, 166 } }, { speedLabel, { 76, 88, 145, 25 } },
        { refreshLabel, { 579, 88, 145, 25 } },    { depthSlider, { 334, 229, 38, 38 } },
        { shapeSlider, { 429, 229, 38, 38 } },     { offsetSlider, { 334, 309, 38, 38 } },
        { sliceSlider, { 429, 309, 38, 38 } },     { depthLabel, { 320, 212, 64, 13 } },
        { shapeLabel, { 415, 212, 64, 13 } },      { offsetLabel, { 320, 293, 64, 13 } },
        { sliceLabel, { 415, 293, 64, 13 } },      { inputSlider, { 46, 414, 38, 38 } },
        { mixSlider, { 375, 414, 38, 38 } },       { outputSlider, { 703, 414, 38, 38 } },
        { inputLabel, { 33, 397, 64, 13 } },       { mixLabel, { 362, 397, 64, 13 } },
        { outputLabel, { 690, 397, 64, 13 } },
    };

    // Nineteen controls and nothing else: no resize corner, no extra decoration.
    const auto order = childOrder();
    ASSERT_EQ (editor->getNumChildComponents(), order.size());
    ASSERT_EQ (order.size(), 19);
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (editor->getChildComponent (i)->getComponentID(), order[i]) << "child " << i;
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 500));
    EXPECT_FALSE (editor->isResizable());

    for (int pass = 0; pass < 2; ++pass) // a second layout pass must not move anything
    {
        for (const auto& [index, bounds] : table)
        {
            EXPECT_EQ (child (index).getBounds(), bounds) << "child " << index << ", pass " << pass;
            EXPECT_TRUE (child (index).isVisible());
        }

        editor->resized();
    }

    for (int i = 0; i < order.size(); ++i)
        for (int j = i + 1; j < order.size(); ++j)
            EXPECT_FALSE (child (order[i]).getBounds().intersects (child (order[j]).getBounds()))
                << order[i] << " and " << order[j];
}

TEST_F (EditorLayout, ARequestedResizeKeepsTheFixedSize)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr) << "hosts and the Standalone window read the size limits here";
    EXPECT_EQ (constrainer->getMinimumWidth(), 800);
    EXPECT_EQ (constrainer->getMaximumWidth(), 800);
    EXPECT_EQ (constrainer->getMinimumHeight(), 500);
    EXPECT_EQ (constrainer->getMaximumHeight(), 500);

    // What the Standalone window does with its content when the window manager resizes it.
    editor->setBoundsConstrained ({ 0, 0, 1000, 700 });
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 500));
}

// The Standalone app shows the editor in a window that is resizable only if the editor is; the
// window manager must hear the fixed size, or a forced resize stretches the window.
TEST_F (EditorLayout, ItsWindowTellsTheWindowManagerTheFixedSize)
{
    juce::DocumentWindow window ("Zozaruvi", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setResizable (editor->isResizable(), false);
    window.addToDesktop();
    window.setVisible (true);
    window.setTopLeftPosition (40, 40); // a move writes the window's size hints again
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    EXPECT_EQ (sizeLimitsForWindowManager (peer->getNativeHandle(), false), juce::Rectangle<int> (800, 500));
    EXPECT_EQ (sizeLimitsForWindowManager (peer->getNativeHandle(), true), juce::Rectangle<int> (800, 500));
    window.clearContentComponent();
}

TEST_F (EditorLayout, EveryKnobIsARotaryDragWithoutATextBox)
{
    using Editor = OBZozaruviAudioProcessorEditor;

    for (const auto* row : zozaruvi::knobRows)
    {
        const juce::String index { row->id };
        auto& knob = slider (index);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag) << index;
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox) << index;
        EXPECT_EQ (knob.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor)) << index;

        const auto isPlatter = row->kind == zozaruvi::Parameter::Kind::division;
        EXPECT_EQ (dynamic_cast<Editor::LargeSliderLookAndFeel*> (&knob.getLookAndFeel()) != nullptr, isPlatter)
            << index;
        EXPECT_EQ (dynamic_cast<Editor::SmallSliderLookAndFeel*> (&knob.getLookAndFeel()) != nullptr, ! isPlatter)
            << index;
    }
}

// Closing and reopening the window while the parameters are away from their defaults.
TEST (EditorOpenedOnChangedValues, ShowsTheCurrentValues)
{
    OBZozaruviAudioProcessor processor;
    const std::tuple<const char*, float, juce::String, const char*> table[] {
        { "speed", 19.0f, speedLabel, "2 BARS" },    { "refresh", 0.0f, refreshLabel, "1/64 T" },
        { "depth", 12.5f, depthLabel, "12.50 %" },   { "shape", 0.0f, shapeLabel, "0 %" },
        { "offset", 33.0f, offsetLabel, "33.00 %" }, { "slice", -40.0f, sliceLabel, "-40.00 %" },
        { "input", -6.0f, inputLabel, "-6.00 dB" },  { "mix", 50.0f, mixLabel, "50.00 %" },
        { "output", 3.5f, outputLabel, "3.50 dB" },
    };

    for (const auto& [id, value, index, text] : table)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    processor.apvts.getParameter ("on")->setValueNotifyingHost (0.0f);
    const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    for (const auto& [id, value, index, text] : table)
    {
        auto& label = dynamic_cast<juce::Label&> (*editor->findChildWithID (index));
        auto& knob = dynamic_cast<juce::Slider&> (*editor->findChildWithID (id));
        EXPECT_EQ (label.getText(), text) << id;
        EXPECT_NEAR (knob.getValue(), value, 1.0e-4) << id;
    }

    EXPECT_FALSE (dynamic_cast<juce::Button&> (*editor->findChildWithID (onButton)).getToggleState());
}

TEST_F (EditorLabels, ShowEveryDefaultValue)
{
    const std::pair<juce::String, const char*> table[] {
        { speedLabel, "1/16" },    { refreshLabel, "1/2" },  { depthLabel, "100.00 %" },
        { shapeLabel, "50.00 %" }, { offsetLabel, "0 %" },   { sliceLabel, "0 %" },
        { inputLabel, "0 dB" },    { mixLabel, "100.00 %" }, { outputLabel, "0 dB" },
    };

    for (const auto& [index, text] : table)
        EXPECT_EQ (label (index).getText(), text) << "child " << index;
}

TEST_F (EditorLabels, DivisionEntryAcceptsOnlyTheExactTexts)
{
    struct Case
    {
        const char* typed;
        float expectedIndex;
        const char* expectedText;
    };

    // Exact texts select their division; anything else puts the current one back.
    const Case cases[] {
        { "1/4", 13.0f, "1/4" },      { "2 bars", 13.0f, "1/4" }, { "2 BARS", 19.0f, "2 BARS" },
        { "1/64 T", 0.0f, "1/64 T" }, { " 1/2", 0.0f, "1/64 T" }, { "16", 0.0f, "1/64 T" },
        { "", 0.0f, "1/64 T" },
    };

    for (const auto& c : cases)
    {
        typeInto (label (speedLabel), c.typed);
        EXPECT_EQ (realValue ("speed"), c.expectedIndex) << c.typed;
        EXPECT_EQ (label (speedLabel).getText(), c.expectedText) << c.typed;
        EXPECT_EQ (slider (speedSlider).getValue(), c.expectedIndex) << c.typed;
    }

    typeInto (label (refreshLabel), "1/8 D");
    EXPECT_EQ (realValue ("refresh"), 11.0f);
    EXPECT_EQ (label (refreshLabel).getText(), "1/8 D");
}

TEST_F (EditorLabels, NumberEntryShowsTheValueTheParameterTook)
{
    struct Case
    {
        juce::String labelIndex;
        const char* id;
        float startValue;
        const char* typed;
        float expectedValue;
        const char* expectedText;
    };

    const Case cases[] {
        { outputLabel, "output", 0.0f, "-3.456", -3.46f, "-3.46 dB" }, // snapped to the 0.01 step
        { outputLabel, "output", 0.0f, "99", 24.0f, "24.00 dB" },      // limited to the range
        { depthLabel, "depth", 50.0f, "1e9", 100.0f, "100.00 %" },
        { inputLabel, "input", 6.0f, "abc", 0.0f, "0 dB" },   // no number reads as 0
        { sliceLabel, "slice", 40.0f, "0.004", 0.0f, "0 %" }, // inside the zero band
        { mixLabel, "mix", 100.0f, "-20 %", 0.0f, "0 %" },
        { mixLabel, "mix", 100.0f, "150", 100.0f, "100.00 %" },        // limited to the value it holds
        { offsetLabel, "offset", 0.0f, " 12.5 dB", 12.5f, "12.50 %" }, // unit text ignored
        { shapeLabel, "shape", 50.0f, "", 0.0f, "0 %" },
    };

    for (const auto& c : cases)
    {
        automate (c.id, c.startValue);
        typeInto (label (c.labelIndex), c.typed);
        EXPECT_NEAR (realValue (c.id), c.expectedValue, 1.0e-4f) << c.typed;
        EXPECT_EQ (label (c.labelIndex).getText(), c.expectedText) << c.typed;
    }
}

// A click on the panel while a value is being typed keeps what was typed, as Return would; the
// click comes through the window, as the display delivers it.
TEST_F (EditorLabels, ClickingElsewhereCommitsTheEntry)
{
    auto& depth = label (depthLabel);
    depth.showEditor();
    ASSERT_NE (depth.getCurrentTextEditor(), nullptr);
    depth.getCurrentTextEditor()->insertTextAtCaret ("42");

    auto* peer = editor->getPeer();
    const juce::Point<float> panel { 600.0f, 40.0f }; // away from every control
    const auto now = (juce::int64) juce::Time::getMillisecondCounter();
    using Source = juce::MouseInputSource;
    peer->handleMouseEvent (Source::InputSourceType::mouse, panel, juce::ModifierKeys::leftButtonModifier,
                            Source::defaultPressure, Source::defaultOrientation, now);
    peer->handleMouseEvent (Source::InputSourceType::mouse, panel, juce::ModifierKeys(), Source::defaultPressure,
                            Source::defaultOrientation, now + 20);

    ASSERT_TRUE (pumpUntil ([&depth] { return depth.getCurrentTextEditor() == nullptr; }));
    EXPECT_FLOAT_EQ (realValue ("depth"), 42.0f);
    EXPECT_EQ (depth.getText(), "42.00 %");
}

// What a host recording automation in touch or latch mode needs: begin, value, end.
struct GestureRecorder final : juce::AudioProcessorListener
{
    juce::StringArray events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.add ("set " + juce::String (index));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }
};

TEST_F (EditorLabels, TypedValuesAndDoubleClicksReachTheHostAsCompleteGestures)
{
    const auto indexOf = [this] (const juce::String& id) {
        return juce::String (processor.apvts.getParameter (id)->getParameterIndex());
    };

    automate ("speed", 3.0f);
    automate ("output", -12.0f);
    GestureRecorder host;
    processor.addListener (&host);

    typeInto (label (outputLabel), "-6");
    typeInto (label (refreshLabel), "1/4");
    auto& knob = slider (speedSlider);
    knob.mouseDoubleClick (mouseEventOn (knob, knob.getLocalBounds().getCentre().toFloat(), 2));
    processor.removeListener (&host);

    const auto output = indexOf ("output"), refresh = indexOf ("refresh"), speed = indexOf ("speed");
    const juce::StringArray expected { "begin " + output,  "set " + output,  "end " + output,
                                       "begin " + refresh, "set " + refresh, "end " + refresh,
                                       "begin " + speed,   "set " + speed,   "end " + speed };
    EXPECT_EQ (host.events.joinIntoString (", "), expected.joinIntoString (", "));
}

TEST_F (EditorLabels, OpeningSelectsTheValueTextAndEscapeKeepsIt)
{
    automate ("depth", 30.0f);
    label (depthLabel).showEditor();
    auto* field = label (depthLabel).getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "30.00 %");
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 7));

    field->insertTextAtCaret ("75");
    field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([this] { return label (depthLabel).getCurrentTextEditor() == nullptr; }));
    EXPECT_EQ (label (depthLabel).getText(), "30.00 %");
    EXPECT_FLOAT_EQ (realValue ("depth"), 30.0f);

    typeInto (label (refreshLabel), "1/4", juce::KeyPress::escapeKey);
    EXPECT_EQ (label (refreshLabel).getText(), "1/2");
    EXPECT_EQ (realValue ("refresh"), 16.0f);
}

TEST_F (EditorKnobs, DragStartShowsTheTrueValue)
{
    typeInto (label (depthLabel), "150");
    label (depthLabel).setText ("stale", juce::dontSendNotification);

    // The press alone, before any movement, brings the label back to the parameter's value.
    auto& knob = slider (depthSlider);
    knob.mouseDown (mouseEventOn (knob, { 19.0f, 19.0f }));
    EXPECT_EQ (label (depthLabel).getText(), "100.00 %");
    knob.mouseUp (mouseEventOn (knob, { 19.0f, 19.0f }));
    EXPECT_FLOAT_EQ (realValue ("depth"), 100.0f);
}

TEST_F (EditorKnobs, DoubleClickReturnsKnobAndParameterToTheDefault)
{
    automate ("speed", 3.0f);
    automate ("output", -12.0f);

    for (const auto& index : { speedSlider, outputSlider })
    {
        auto& knob = slider (index);
        knob.mouseDoubleClick (mouseEventOn (knob, knob.getLocalBounds().getCentre().toFloat(), 2));
    }

    EXPECT_EQ (realValue ("speed"), 7.0f);
    EXPECT_EQ (label (speedLabel).getText(), "1/16");
    EXPECT_EQ (realValue ("output"), 0.0f);
    EXPECT_EQ (label (outputLabel).getText(), "0 dB");
}

TEST_F (EditorKnobs, AutomationMovesEveryKnobAndItsLabel)
{
    struct Case
    {
        const char* id;
        juce::String sliderIndex, labelIndex;
        float value;
        const char* text;
    };

    const Case cases[] {
        { "speed", speedSlider, speedLabel, 18.0f, "1 BAR" },
        { "refresh", refreshSlider, refreshLabel, 0.0f, "1/64 T" },
        { "depth", depthSlider, depthLabel, 12.5f, "12.50 %" },
        { "shape", shapeSlider, shapeLabel, 0.0f, "0 %" },
        { "offset", offsetSlider, offsetLabel, 33.33f, "33.33 %" },
        { "slice", sliceSlider, sliceLabel, -100.0f, "-100.00 %" },
        { "input", inputSlider, inputLabel, -24.0f, "-24.00 dB" },
        { "mix", mixSlider, mixLabel, 50.0f, "50.00 %" },
        { "output", outputSlider, outputLabel, 6.3f, "6.30 dB" },
    };

    for (const auto& c : cases)
    {
        automate (c.id, c.value);
        EXPECT_NEAR (slider (c.sliderIndex).getValue(), c.value, 1.0e-4) << c.id;
        EXPECT_EQ (label (c.labelIndex).getText(), c.text) << c.id;
    }
}

TEST_F (EditorKnobs, AutomationFromTheAudioThreadReachesTheWindowOnTheMessageThread)
{
    std::thread audioThread ([this] {
        automate ("mix", 25.0f);
        automate ("on", 0.0f);
    });
    audioThread.join();

    EXPECT_TRUE (pumpUntil ([this] { return label (mixLabel).getText() == "25.00 %" && ! button().getToggleState(); }));
    EXPECT_EQ (slider (mixSlider).getValue(), 25.0);
}

TEST_F (EditorKnobs, ARestoredStateReachesTheOpenWindow)
{
    OBZozaruviAudioProcessor other;
    other.apvts.getParameter ("refresh")->setValueNotifyingHost (
        other.apvts.getParameter ("refresh")->convertTo0to1 (19.0f));
    other.apvts.getParameter ("on")->setValueNotifyingHost (0.0f);
    juce::MemoryBlock state;
    other.getStateInformation (state);

    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (label (refreshLabel).getText(), "2 BARS");
    EXPECT_EQ (slider (refreshSlider).getValue(), 19.0);
    EXPECT_FALSE (button().getToggleState());
}

// Pixels inside the badge (its right end, clear of the text) and far from it.
const juce::Point<int> insideBadge { 420, 157 };
const juce::Point<int> awayFromBadge[] { { 12, 250 }, { 148, 195 }, { 353, 263 }, { 65, 447 }, { 600, 40 } };

TEST_F (EditorSkin, FollowsTheOnParameterOnlyAroundTheBadge)
{
    const auto on = snapshot();
    const auto lit = on.getPixelAt (insideBadge.x, insideBadge.y);
    EXPECT_GT (lit.getBlue(), 180) << "lit badge is bright blue";
    EXPECT_LT (lit.getRed(), 120);

    automate ("on", 0.0f);
    EXPECT_FALSE (button().getToggleState());
    const auto off = snapshot();
    const auto dark = off.getPixelAt (insideBadge.x, insideBadge.y);
    EXPECT_LT (juce::jmax (dark.getRed(), dark.getGreen(), dark.getBlue()), 90) << "unlit badge is dark";

    for (const auto p : awayFromBadge)
        EXPECT_EQ (on.getPixelAt (p.x, p.y), off.getPixelAt (p.x, p.y)) << p.toString();
}

// Counts the paints a window system delivers to the editor and the areas asked to be repainted.
struct PaintRecorder final : juce::CachedComponentImage
{
    explicit PaintRecorder (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics& g) override
    {
        ++paints;
        owner.paintEntireComponent (g, false);
    }

    bool invalidateAll() override
    {
        requested.add (owner.getLocalBounds());
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        requested.add (area);
        return true;
    }

    void releaseResources() override {}

    juce::Component& owner;
    int paints = 0;
    juce::RectangleList<int> requested;
};

// The editor inside a host's window on the display, as plug-in wrappers hold it.
struct EditorInAHostWindow : OpenEditor
{
    juce::Component window;
    PaintRecorder* recorder = nullptr;

    void SetUp() override
    {
        window.setSize (800, 500);
        window.addAndMakeVisible (*editor);
        recorder = new PaintRecorder (*editor);
        editor->setCachedComponentImage (recorder); // owned by the editor
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return recorder->paints > 0; })) << "the window was never painted";
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        window.removeChildComponent (editor.get());
    }
};

TEST_F (EditorInAHostWindow, SwitchingOnByAutomationRepaintsTheWholeWindow)
{
    for (const auto on : { 0.0f, 1.0f })
    {
        pumpUntil ([] { return false; }, 100); // let the window settle
        recorder->paints = 0;
        recorder->requested.clear();

        automate ("on", on);
        EXPECT_TRUE (recorder->requested.containsRectangle (editor->getLocalBounds())) << on;
        EXPECT_TRUE (pumpUntil ([this] { return recorder->paints > 0; })) << on;
    }
}

TEST_F (EditorSkin, ClickingTheBadgeSwitchesTheEffect)
{
    auto& badge = button();
    auto& asComponent = static_cast<juce::Component&> (badge); // how the framework delivers mouse events
    const juce::Point<float> centre { 23.0f, 11.0f };

    for (const auto expected : { 0.0f, 1.0f })
    {
        asComponent.mouseDown (mouseEventOn (badge, centre));
        asComponent.mouseUp (mouseEventOn (badge, centre));
        EXPECT_EQ (realValue ("on"), expected);
        EXPECT_EQ (badge.getToggleState(), expected > 0.5f);
    }
}

// What the window drew before it kept copies: the full image scaled into the window at paint time.
juce::Image skinScaledAtPaintTime (bool on, float scale)
{
    const auto full = on ? juce::ImageFileFormat::loadFrom (BinaryData::Zozaruvi_Skin_On_png,
                                                            (size_t) BinaryData::Zozaruvi_Skin_On_pngSize)
                         : juce::ImageFileFormat::loadFrom (BinaryData::Zozaruvi_Skin_Off_png,
                                                            (size_t) BinaryData::Zozaruvi_Skin_Off_pngSize);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (800.0f * scale), juce::roundToInt (500.0f * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.drawImage (full, { 0.0f, 0.0f, 800.0f, 500.0f }, juce::RectanglePlacement::stretchToFit);
    return image;
}

juce::Image paintOf (juce::Component& editor, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (800.0f * scale), juce::roundToInt (500.0f * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    editor.paint (g);
    return image;
}

// The lines the editor draws under the REFRESH and SPEED captions blanked: the rest of its own
// paint is the skin alone.
juce::Image withoutSettingLines (const juce::Image& picture, float scale)
{
    auto image = picture.createCopy();
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (juce::Colours::black);
    for (const auto& line : { zozaruvi::layout::cycleStartText, zozaruvi::layout::stopsText })
        g.fillRect (line.x - 1, line.y - 1, line.width + 2, line.height + 2);
    return image;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly), y (b, juce::Image::BitmapData::readOnly);

    for (int row = 0; row < a.getHeight(); ++row)
        if (std::memcmp (x.getLinePointer (row), y.getLinePointer (row), (size_t) a.getWidth() * 4) != 0)
            return false;

    return true;
}

bool skinInFrameworkCache (const void* data)
{
    return juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) data).isValid();
}

TEST_F (EditorSkin, PaintsTheSamePixelsAsScalingTheFullImage)
{
    for (const auto on : { true, false })
    {
        automate ("on", on ? 1.0f : 0.0f);
        EXPECT_TRUE (samePixels (withoutSettingLines (paintOf (*editor, 1.0f), 1.0f),
                                 withoutSettingLines (skinScaledAtPaintTime (on, 1.0f), 1.0f)))
            << on;
    }
}

// Repaints after idle time, a skin switch and a second window decode nothing; the framework's
// image cache, which lets images go after a few idle seconds, is not involved.
TEST_F (EditorSkin, RepaintsAndReopeningDecodeNothing)
{
    // As the first window of the process opens: nothing decoded yet. Opening it decodes the skin
    // on show and starts the other one's decode in the background, so that the first switch of the
    // badge decodes nothing on the message thread, as no later switch, repaint or reopening does.
    editor.reset();
    zozaruvi::SkinImages::deleteInstance();
    editor.reset (processor.createEditor());
    auto& skins = *zozaruvi::SkinImages::getInstance();
    const auto decodes = skins.decodeCount();
    EXPECT_EQ (decodes, 2) << "the skin on show now, the other in the background";
    juce::ImageCache::releaseUnusedImages();

    for (const auto on : { 1.0f, 0.0f, 1.0f })
    {
        automate ("on", on);
        snapshot();
    }

    const auto firstFont = label (depthLabel).getFont().getTypefacePtr();
    const auto firstLargeFont = label (speedLabel).getFont().getTypefacePtr();
    editor.reset();
    editor.reset (processor.createEditor());
    snapshot();

    EXPECT_EQ (skins.decodeCount(), decodes);
    EXPECT_FALSE (skinInFrameworkCache (BinaryData::Zozaruvi_Skin_On_png));
    EXPECT_FALSE (skinInFrameworkCache (BinaryData::Zozaruvi_Skin_Off_png));
    EXPECT_EQ (skins.bytesHeld() % (800 * 500 * 4), 0u) << "only copies at the window's pixel size";

    EXPECT_EQ (label (depthLabel).getFont().getTypefacePtr().get(), firstFont.get());
    EXPECT_EQ (label (speedLabel).getFont().getTypefacePtr().get(), firstLargeFont.get());
    EXPECT_EQ (firstFont->getName(), "DM Sans");
}

// A window moved to a display of another scale gets copies of that size, made in the background,
// and then paints exactly what scaling the full image there would have drawn.
TEST_F (EditorSkin, ANewDisplayScaleGetsCopiesOfItsOwnSize)
{
    auto& skins = *zozaruvi::SkinImages::getInstance();
    const auto decodes = skins.decodeCount();
    const auto interim = paintOf (*editor, 1.5f);
    EXPECT_EQ (interim.getWidth(), 1200);
    EXPECT_EQ (skins.decodeCount(), decodes + 1) << "one background decode for the new size";

    ASSERT_TRUE (pumpUntil ([&skins] { return skins.nearest (true, 1.5f).getWidth() == 1200; }));
    EXPECT_TRUE (samePixels (withoutSettingLines (paintOf (*editor, 1.5f), 1.5f),
                             withoutSettingLines (skinScaledAtPaintTime (true, 1.5f), 1.5f)));
    EXPECT_EQ (skins.decodeCount(), decodes + 1);
}

TEST_F (EditorSkin, LabelsUseDmSansAtTheirTwoSizes)
{
    EXPECT_FLOAT_EQ (label (speedLabel).getFont().getHeight(), 25.0f);
    EXPECT_FLOAT_EQ (label (refreshLabel).getFont().getHeight(), 25.0f);

    for (const auto& index : { depthLabel, shapeLabel, offsetLabel, sliceLabel, inputLabel, mixLabel, outputLabel })
    {
        EXPECT_FLOAT_EQ (label (index).getFont().getHeight(), 13.0f);
        EXPECT_EQ (label (index).getFont().getTypefacePtr()->getName(), "DM Sans");
    }
}

// Closing the window while a value is being typed and after everything has painted: every
// child still refers to a look-and-feel until the destructor detaches it.
TEST_F (EditorSkin, ClosesCleanlyWithAFieldOpen)
{
    label (mixLabel).showEditor();
    ASSERT_NE (label (mixLabel).getCurrentTextEditor(), nullptr);
    snapshot();
    editor.reset();

    editor.reset (processor.createEditor());
    EXPECT_EQ (label (mixLabel).getText(), "100.00 %");
}

// How many of the area's pixels are blue, the colour of a setting's chosen value.
int blueShare (const juce::Image& image, juce::Rectangle<int> area)
{
    auto blue = 0;
    for (auto y = area.getY(); y < area.getBottom(); ++y)
        for (auto x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getBlue() > c.getRed() + 60)
                ++blue;
    return blue;
}

// The blue met most often in the area: the fill of the line's text and mark.
juce::Colour mostCommonBlue (const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    for (auto y = area.getY(); y < area.getBottom(); ++y)
        for (auto x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getBlue() > c.getRed() + 60)
                ++counts[c.getARGB()];
    const auto most = std::max_element (counts.begin(), counts.end(),
                                        [] (const auto& a, const auto& b) { return a.second < b.second; });
    return most != counts.end() ? juce::Colour (most->first) : juce::Colour();
}

juce::Rectangle<int> boundsOf (const zozaruvi::layout::Area& area)
{
    return { area.x, area.y, area.width, area.height };
}

// A click of the secondary button on a component, as the editor hears it as the component's
// mouse listener.
juce::MouseEvent popupClickOn (juce::Component& component)
{
    return mouseEventOn (component, component.getLocalBounds().getCentre().toFloat(), 1,
                         juce::ModifierKeys::rightButtonModifier);
}

// The screen bounds of the open menu windows.
std::vector<juce::Rectangle<int>> openMenus()
{
    std::vector<juce::Rectangle<int>> menus;
    for (auto i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = juce::Desktop::getInstance().getComponent (i); window->getName() == "menu")
            menus.push_back (window->getScreenBounds());
    return menus;
}

// The open menu windows' bounds, then closing them: a closed menu leaves the desktop later.
std::vector<juce::Rectangle<int>> closeOpenMenus()
{
    const auto menus = openMenus();
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpUntil ([] { return openMenus().empty(); }));
    return menus;
}
} // namespace

// Where the cycles start reads at a glance under the REFRESH caption, and its menu there sets it.
TEST_F (EditorSkin, ShowsAndSetsWhereTheCyclesStartUnderTheRefreshCaption)
{
    const auto& line = zozaruvi::layout::cycleStartText;
    const auto lineArea = juce::Rectangle<int> (line.x, line.y, line.width, line.height);

    const auto playStart = snapshot();
    EXPECT_EQ (blueShare (playStart, lineArea), 0) << "play start is written in grey";
    EXPECT_FALSE (samePixels (playStart.getClippedImage (lineArea),
                              withoutSettingLines (playStart, 1.0f).getClippedImage (lineArea)))
        << "a line is drawn";

    // The menu's second item is the song's bars, and choosing it reaches the processor.
    auto& ours = dynamic_cast<OBZozaruviAudioProcessorEditor&> (*editor);
    const auto menu = ours.cycleStartMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_TRUE (items.getItem().isTicked);
    ASSERT_TRUE (items.next());
    EXPECT_FALSE (items.getItem().isTicked);
    items.getItem().action();
    EXPECT_EQ (processor.getCycleStart(), zozaruvi::CycleStart::songBars);
    EXPECT_EQ (processor.engine.cycleStart.load(), zozaruvi::CycleStart::songBars);

    const auto songBars = snapshot();
    EXPECT_GT (blueShare (songBars, lineArea), 20) << "the song's bars are written in blue";
    for (const auto p : awayFromBadge)
        EXPECT_EQ (songBars.getPixelAt (p.x, p.y), playStart.getPixelAt (p.x, p.y)) << p.toString();

    // A restored state that does not name the setting brings play start back to the window.
    juce::MemoryBlock older;
    OBZozaruviAudioProcessor {}.getStateInformation (older);
    processor.setStateInformation (older.getData(), (int) older.getSize());
    EXPECT_EQ (blueShare (snapshot(), lineArea), 0);
}

// How the replay stops reads under the SPEED caption as where the cycles start does under REFRESH:
// hard in grey, natural in the same blue as the song's bars. Its menu there, or a right-click on
// the SPEED platter, sets it; a right-click on REFRESH opens the cycle start's menu.
TEST_F (EditorSkin, ShowsAndSetsHowTheReplayStopsUnderTheSpeedCaption)
{
    using zozaruvi::Stops;
    const auto lineArea = boundsOf (zozaruvi::layout::stopsText);
    EXPECT_STREQ (zozaruvi::choiceOf (zozaruvi::settings::stops, Stops::hard).lineText, "HARD STOPS");
    EXPECT_STREQ (zozaruvi::choiceOf (zozaruvi::settings::stops, Stops::natural).lineText, "NATURAL STOPS");

    const auto hard = snapshot();
    EXPECT_EQ (blueShare (hard, lineArea), 0) << "hard stops are written in grey";
    EXPECT_FALSE (
        samePixels (hard.getClippedImage (lineArea), withoutSettingLines (hard, 1.0f).getClippedImage (lineArea)))
        << "a line is drawn";

    // Drawn under the SPEED platter's middle: its ink is centred there.
    auto inkLeft = lineArea.getRight(), inkRight = lineArea.getX();
    for (auto y = lineArea.getY(); y < lineArea.getBottom(); ++y)
        for (auto x = lineArea.getX(); x < lineArea.getRight(); ++x)
            if (hard.getPixelAt (x, y) != withoutSettingLines (hard, 1.0f).getPixelAt (x, y))
            {
                inkLeft = std::min (inkLeft, x);
                inkRight = std::max (inkRight, x + 1);
            }
    EXPECT_NEAR ((inkLeft + inkRight) * 0.5f, zozaruvi::layout::speed.knob.centreX(), 2.0f);

    // The menu: hard, ticked, then natural, which choosing reaches the processor and its engine.
    auto& ours = dynamic_cast<OBZozaruviAudioProcessorEditor&> (*editor);
    const auto menu = ours.stopsMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Hard stops");
    EXPECT_TRUE (items.getItem().isTicked);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Natural stops");
    EXPECT_FALSE (items.getItem().isTicked);
    items.getItem().action();
    EXPECT_EQ (processor.getStops(), Stops::natural);
    EXPECT_EQ (processor.engine.stops.load(), Stops::natural);
    EXPECT_EQ (processor.getCycleStart(), zozaruvi::CycleStart::playStart) << "the other setting stays";

    const auto natural = snapshot();
    EXPECT_GT (blueShare (natural, lineArea), 20) << "natural stops are written in blue";
    for (const auto p : awayFromBadge)
        EXPECT_EQ (natural.getPixelAt (p.x, p.y), hard.getPixelAt (p.x, p.y)) << p.toString();

    processor.setCycleStart (zozaruvi::CycleStart::songBars);
    const auto bothChosen = snapshot();
    EXPECT_EQ (mostCommonBlue (bothChosen, lineArea),
               mostCommonBlue (bothChosen, boundsOf (zozaruvi::layout::cycleStartText)))
        << "the blue of the song's bars";

    // A right-click on each platter opens its setting's menu under that platter's caption.
    for (const auto& [platter, line] : { std::pair { speedSlider, zozaruvi::layout::stopsText },
                                         { refreshSlider, zozaruvi::layout::cycleStartText } })
    {
        editor->mouseDown (popupClickOn (child (platter)));
        const auto menus = closeOpenMenus();
        ASSERT_EQ (menus.size(), 1u) << platter;
        EXPECT_NEAR (menus.front().getCentreX(), editor->localAreaToGlobal (boundsOf (line)).getCentreX(), 100)
            << platter;
    }

    // A restored state that does not name the setting brings hard stops back to the window.
    juce::MemoryBlock older;
    OBZozaruviAudioProcessor {}.getStateInformation (older);
    processor.setStateInformation (older.getData(), (int) older.getSize());
    EXPECT_EQ (blueShare (snapshot(), lineArea), 0);
}

namespace
{
// A handler exists only for a component in a window.
struct EditorAccessibility : OnScreenEditor
{};
struct EditorKeyboard : OnScreenEditor
{};

// Each setting's line: its platter, the setting's property (the line's ID), the words a screen
// reader says, the area over the caption and the line, and the default's menu item.
struct LineCase
{
    juce::String platter;
    const char* property;
    const char* title;
    zozaruvi::layout::Area area;
    const char* defaultChoice;
};
const LineCase lineCases[] {
    { speedSlider, "stops", "Stops", zozaruvi::layout::stopsMenu, "Hard stops" },
    { refreshSlider, "cycleStart", "Cycle start", zozaruvi::layout::cycleStartMenu, "Cycles from play start" },
};
} // namespace

// A screen reader names every knob, the switch and every value label by its row's name, reads a
// description different for each, and reads the value the control shows.
TEST_F (EditorAccessibility, NamesEveryControlByItsRowAndDescribesIt)
{
    juce::StringArray descriptions;
    for (const auto* row : zozaruvi::parameterTable)
    {
        auto* handler = child (row->id).getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << row->id;
        EXPECT_EQ (handler->getTitle(), row->name) << row->id;
        descriptions.addIfNotAlreadyThere (handler->getDescription());
        auto* value = handler->getValueInterface();
        ASSERT_NE (value, nullptr) << row->id;
        if (row->kind == zozaruvi::Parameter::Kind::toggle)
            EXPECT_EQ (value->getCurrentValueAsString(), "On");
        else
            EXPECT_DOUBLE_EQ (value->getCurrentValue(), realValue (row->id)) << row->id;
    }
    descriptions.removeEmptyStrings();
    EXPECT_EQ (descriptions.size(), (int) zozaruvi::parameterCount) << "each control says what it does";

    // A value label is named by its parameter, not by the value it shows, which is its value.
    for (const auto* row : zozaruvi::knobRows)
    {
        auto* handler = child (labelOf (row->id)).getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << row->id;
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::editableText) << row->id;
        EXPECT_EQ (handler->getTitle(), row->name) << row->id;
        EXPECT_TRUE (handler->getDescription().isNotEmpty()) << row->id;
        ASSERT_NE (handler->getValueInterface(), nullptr) << row->id;
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), label (labelOf (row->id)).getText())
            << row->id;
    }
    EXPECT_EQ (child (speedLabel).getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "1/16");
}

// Each line under a platter's caption is a button named by its setting, reading the current
// choice, whose press and show-menu actions open the setting's menu there; the editor keeps its
// nineteen children.
TEST_F (EditorAccessibility, SettingLinesAreButtonsThatOpenTheirMenus)
{
    EXPECT_EQ (editor->getNumChildComponents(), 19);
    for (const auto& line : lineCases)
    {
        auto* component = child (line.platter).findChildWithID (line.property);
        ASSERT_NE (component, nullptr) << line.property;
        EXPECT_EQ (editor->getLocalArea (component, component->getLocalBounds()), boundsOf (line.area))
            << line.property;
        EXPECT_EQ (editor->getComponentAt (boundsOf (line.area).getCentre()), editor.get())
            << "the editor still hears the clicks on " << line.property;

        auto* handler = component->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << line.property;
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button) << line.property;
        EXPECT_EQ (handler->getTitle(), line.title) << line.property;
        EXPECT_TRUE (handler->getDescription().isNotEmpty()) << line.property;
        EXPECT_TRUE (handler->getCurrentState().isFocusable()) << line.property;
        ASSERT_NE (handler->getValueInterface(), nullptr) << line.property;
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), line.defaultChoice) << line.property;

        for (const auto action : { juce::AccessibilityActionType::press, juce::AccessibilityActionType::showMenu })
        {
            EXPECT_TRUE (handler->getActions().invoke (action)) << line.property;
            const auto menus = closeOpenMenus();
            ASSERT_EQ (menus.size(), 1u) << line.property;
            EXPECT_NEAR (menus.front().getCentreX(), editor->localAreaToGlobal (boundsOf (line.area)).getCentreX(), 100)
                << line.property;
        }
    }

    // The value follows the setting.
    processor.setStops (zozaruvi::Stops::natural);
    processor.setCycleStart (zozaruvi::CycleStart::songBars);
    EXPECT_EQ (child (speedSlider)
                   .findChildWithID ("stops")
                   ->getAccessibilityHandler()
                   ->getValueInterface()
                   ->getCurrentValueAsString(),
               "Natural stops");
    EXPECT_EQ (child (refreshSlider)
                   .findChildWithID ("cycleStart")
                   ->getAccessibilityHandler()
                   ->getValueInterface()
                   ->getCurrentValueAsString(),
               "Cycles on the song's bars");
}

// Tab reaches each line; focused, it is ringed, and Return or Space opens its menu.
TEST_F (EditorKeyboard, ReachesEachSettingsMenu)
{
    const auto reachable = juce::KeyboardFocusTraverser().getAllComponents (editor.get());
    for (const auto& line : lineCases)
    {
        auto* component = child (line.platter).findChildWithID (line.property);
        ASSERT_NE (component, nullptr) << line.property;
        EXPECT_NE (std::find (reachable.begin(), reachable.end(), component), reachable.end()) << line.property;

        const auto area = boundsOf (line.area);
        const auto unfocused = snapshot().getClippedImage (area);
        component->grabKeyboardFocus();
        ASSERT_TRUE (component->hasKeyboardFocus (false)) << line.property;
        EXPECT_FALSE (samePixels (snapshot().getClippedImage (area), unfocused)) << "a focus ring on " << line.property;

        for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
        {
            EXPECT_TRUE (editor->getPeer()->handleKeyPress (juce::KeyPress (key))) << line.property;
            EXPECT_EQ (closeOpenMenus().size(), 1u) << line.property << ", key " << key;
            component->grabKeyboardFocus(); // a menu takes the focus while it is open
        }
    }
}
