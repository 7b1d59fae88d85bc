#include "EditorTestSupport.h"

#include <BinaryData.h>

#include <thread>

namespace
{
using namespace zozaruvi::test;
namespace ids = zozaruvi::ids;

struct EditorLayout : OpenEditor {};
struct EditorLabels : OnScreenEditor {};
struct EditorKnobs : OnScreenEditor {};
struct EditorSkin : OpenEditor {};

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
    const std::pair<Child, juce::Rectangle<int>> table[] {
        { onButton, { 377, 151, 47, 23 } },    { speedSlider, { 65, 149, 166, 166 } },
        { refreshSlider, { 569, 149, 166, 166 } }, { speedLabel, { 76, 88, 145, 25 } },
        { refreshLabel, { 579, 88, 145, 25 } },   { depthSlider, { 334, 229, 38, 38 } },
        { shapeSlider, { 429, 229, 38, 38 } },    { offsetSlider, { 334, 309, 38, 38 } },
        { sliceSlider, { 429, 309, 38, 38 } },    { depthLabel, { 320, 212, 64, 13 } },
        { shapeLabel, { 415, 212, 64, 13 } },     { offsetLabel, { 320, 293, 64, 13 } },
        { sliceLabel, { 415, 293, 64, 13 } },     { inputSlider, { 46, 414, 38, 38 } },
        { mixSlider, { 375, 414, 38, 38 } },      { outputSlider, { 703, 414, 38, 38 } },
        { inputLabel, { 33, 397, 64, 13 } },      { mixLabel, { 362, 397, 64, 13 } },
        { outputLabel, { 690, 397, 64, 13 } },
    };

    // Nineteen controls and nothing else: no resize corner, no extra decoration.
    ASSERT_EQ (editor->getNumChildComponents(), childCount);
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

    for (int i = 0; i < childCount; ++i)
        for (int j = i + 1; j < childCount; ++j)
            EXPECT_FALSE (child (Child (i)).getBounds().intersects (child (Child (j)).getBounds())) << i << " and " << j;
}

TEST_F (EditorLabels, ShowEveryDefaultValue)
{
    const std::pair<Child, const char*> table[] {
        { speedLabel, "1/16" },     { refreshLabel, "1/2" }, { depthLabel, "100.00 %" },
        { shapeLabel, "50.00 %" },  { offsetLabel, "0 %" },  { sliceLabel, "0 %" },
        { inputLabel, "0 dB" },     { mixLabel, "100.00 %" }, { outputLabel, "0 dB" },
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
        { "1/4", 13.0f, "1/4" },
        { "2 bars", 13.0f, "1/4" },
        { "2 BARS", 19.0f, "2 BARS" },
        { "1/64 T", 0.0f, "1/64 T" },
        { " 1/2", 0.0f, "1/64 T" },
        { "16", 0.0f, "1/64 T" },
        { "", 0.0f, "1/64 T" },
    };

    for (const auto& c : cases)
    {
        typeInto (label (speedLabel), c.typed);
        EXPECT_EQ (realValue (ids::speed), c.expectedIndex) << c.typed;
        EXPECT_EQ (label (speedLabel).getText(), c.expectedText) << c.typed;
        EXPECT_EQ (slider (speedSlider).getValue(), c.expectedIndex) << c.typed;
    }

    typeInto (label (refreshLabel), "1/8 D");
    EXPECT_EQ (realValue (ids::refresh), 11.0f);
    EXPECT_EQ (label (refreshLabel).getText(), "1/8 D");
}

TEST_F (EditorLabels, NumberEntryLimitsTheParameterButShowsWhatWasTyped)
{
    struct Case
    {
        Child labelIndex;
        const juce::String& id;
        float startValue;
        const char* typed;
        float expectedValue;
        const char* expectedText;
    };

    const Case cases[] {
        { outputLabel, ids::output, 0.0f, "-3.456", -3.46f, "-3.46 dB" }, // snapped to the 0.01 step
        { depthLabel, ids::depth, 100.0f, "150", 100.0f, "150.00 %" },    // limited to the range
        { inputLabel, ids::input, 6.0f, "abc", 0.0f, "0 dB" },            // no number reads as 0
        { sliceLabel, ids::slice, 40.0f, "0.004", 0.0f, "0 %" },          // inside the zero band
        { mixLabel, ids::mix, 100.0f, "-20 %", 0.0f, "-20.00 %" },
        { offsetLabel, ids::offset, 0.0f, " 12.5 dB", 12.5f, "12.50 %" },  // unit text ignored
        { shapeLabel, ids::shape, 50.0f, "", 0.0f, "0 %" },
    };

    for (const auto& c : cases)
    {
        automate (c.id, c.startValue);
        typeInto (label (c.labelIndex), c.typed);
        EXPECT_NEAR (realValue (c.id), c.expectedValue, 1.0e-4f) << c.typed;
        EXPECT_EQ (label (c.labelIndex).getText(), c.expectedText) << c.typed;
    }
}

TEST_F (EditorLabels, OpeningSelectsTheValueTextAndEscapeKeepsIt)
{
    automate (ids::depth, 30.0f);
    label (depthLabel).showEditor();
    auto* field = label (depthLabel).getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "30.00 %");
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 7));

    field->insertTextAtCaret ("75");
    field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([this] { return label (depthLabel).getCurrentTextEditor() == nullptr; }));
    EXPECT_EQ (label (depthLabel).getText(), "30.00 %");
    EXPECT_FLOAT_EQ (realValue (ids::depth), 30.0f);

    typeInto (label (refreshLabel), "1/4", juce::KeyPress::escapeKey);
    EXPECT_EQ (label (refreshLabel).getText(), "1/2");
    EXPECT_EQ (realValue (ids::refresh), 16.0f);
}

TEST_F (EditorKnobs, DragStartShowsTheTrueValueAfterAnOutOfRangeEntry)
{
    typeInto (label (depthLabel), "150");
    ASSERT_EQ (label (depthLabel).getText(), "150.00 %");

    // The press alone, before any movement, brings the label back to the parameter's value.
    auto& knob = slider (depthSlider);
    knob.mouseDown (mouseEventOn (knob, { 19.0f, 19.0f }));
    EXPECT_EQ (label (depthLabel).getText(), "100.00 %");
    knob.mouseUp (mouseEventOn (knob, { 19.0f, 19.0f }));
    EXPECT_FLOAT_EQ (realValue (ids::depth), 100.0f);
}

TEST_F (EditorKnobs, DoubleClickReturnsKnobAndParameterToTheDefault)
{
    automate (ids::speed, 3.0f);
    automate (ids::output, -12.0f);

    for (const auto index : { speedSlider, outputSlider })
    {
        auto& knob = slider (index);
        knob.mouseDoubleClick (mouseEventOn (knob, knob.getLocalBounds().getCentre().toFloat(), 2));
    }

    EXPECT_EQ (realValue (ids::speed), 7.0f);
    EXPECT_EQ (label (speedLabel).getText(), "1/16");
    EXPECT_EQ (realValue (ids::output), 0.0f);
    EXPECT_EQ (label (outputLabel).getText(), "0 dB");
}

TEST_F (EditorKnobs, AutomationMovesEveryKnobAndItsLabel)
{
    struct Case
    {
        const juce::String& id;
        Child sliderIndex, labelIndex;
        float value;
        const char* text;
    };

    const Case cases[] {
        { ids::speed, speedSlider, speedLabel, 18.0f, "1 BAR" },
        { ids::refresh, refreshSlider, refreshLabel, 0.0f, "1/64 T" },
        { ids::depth, depthSlider, depthLabel, 12.5f, "12.50 %" },
        { ids::shape, shapeSlider, shapeLabel, 0.0f, "0 %" },
        { ids::offset, offsetSlider, offsetLabel, 33.33f, "33.33 %" },
        { ids::slice, sliceSlider, sliceLabel, -100.0f, "-100.00 %" },
        { ids::input, inputSlider, inputLabel, -24.0f, "-24.00 dB" },
        { ids::mix, mixSlider, mixLabel, 50.0f, "50.00 %" },
        { ids::output, outputSlider, outputLabel, 6.3f, "6.30 dB" },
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
    std::thread audioThread ([this] { automate (ids::mix, 25.0f); automate (ids::on, 0.0f); });
    audioThread.join();

    EXPECT_TRUE (pumpUntil ([this] { return label (mixLabel).getText() == "25.00 %" && ! button().getToggleState(); }));
    EXPECT_EQ (slider (mixSlider).getValue(), 25.0);
}

TEST_F (EditorKnobs, ARestoredStateReachesTheOpenWindow)
{
    OBZozaruviAudioProcessor other;
    other.apvts.getParameter (ids::refresh)->setValueNotifyingHost (other.apvts.getParameter (ids::refresh)->convertTo0to1 (19.0f));
    other.apvts.getParameter (ids::on)->setValueNotifyingHost (0.0f);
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

    automate (ids::on, 0.0f);
    EXPECT_FALSE (button().getToggleState());
    const auto off = snapshot();
    const auto dark = off.getPixelAt (insideBadge.x, insideBadge.y);
    EXPECT_LT (juce::jmax (dark.getRed(), dark.getGreen(), dark.getBlue()), 90) << "unlit badge is dark";

    for (const auto p : awayFromBadge)
        EXPECT_EQ (on.getPixelAt (p.x, p.y), off.getPixelAt (p.x, p.y)) << p.toString();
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
        EXPECT_EQ (realValue (ids::on), expected);
        EXPECT_EQ (badge.getToggleState(), expected > 0.5f);
    }
}

TEST_F (EditorSkin, ASecondEditorReusesTheDecodedSkinAndTheTypefaces)
{
    const auto cacheKey = [] (const void* data) { return (juce::int64) (juce::pointer_sized_int) data; };

    snapshot();
    const auto first = juce::ImageCache::getFromHashCode (cacheKey (BinaryData::Zozaruvi_Skin_On_png));
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 3200);

    const auto firstFont = label (depthLabel).getFont().getTypefacePtr();
    const auto firstLargeFont = label (speedLabel).getFont().getTypefacePtr();
    editor.reset();
    editor.reset (processor.createEditor());
    snapshot();

    // Same pixel storage: the cache handed back the decoded image instead of decoding again.
    const auto second = juce::ImageCache::getFromHashCode (cacheKey (BinaryData::Zozaruvi_Skin_On_png));
    EXPECT_EQ (second.getPixelData().get(), first.getPixelData().get());
    EXPECT_EQ (label (depthLabel).getFont().getTypefacePtr().get(), firstFont.get());
    EXPECT_EQ (label (speedLabel).getFont().getTypefacePtr().get(), firstLargeFont.get());
    EXPECT_EQ (firstFont->getName(), "DM Sans");

    // The preview image travels with the plug-in but is never decoded.
    EXPECT_TRUE (juce::ImageCache::getFromHashCode (cacheKey (BinaryData::Zozaruvi_Mockup_png)).isNull());
}

TEST_F (EditorSkin, LabelsUseDmSansAtTheirTwoSizes)
{
    EXPECT_FLOAT_EQ (label (speedLabel).getFont().getHeight(), 25.0f);
    EXPECT_FLOAT_EQ (label (refreshLabel).getFont().getHeight(), 25.0f);

    for (const auto index : { depthLabel, shapeLabel, offsetLabel, sliceLabel, inputLabel, mixLabel, outputLabel })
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
} // namespace
