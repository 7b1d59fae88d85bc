#include "editor/PluginEditor.h"

#include "processor/Parameters.h"

#include <BinaryData.h>

namespace
{
// The pointer shared by both knob classes: a rounded bar pointing up from the centre, rotated
// to the value's angle. `k` scales the reference length from the knob's integer radius.
void drawKnobPointer (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                      float rotaryEndAngle, float k, float pointerWidth, float lengthFactor, juce::Colour colour)
{
    const auto radius = juce::jmin (width / 2, height / 2);
    const auto length = (float) radius * k;
    const auto centreX = (float) x + (float) width * 0.5f;
    const auto centreY = (float) y + (float) height * 0.5f;
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    juce::Path pointer;
    pointer.addRoundedRectangle (-pointerWidth * 0.5f, -length - 2.0f, pointerWidth, length * lengthFactor, 1.0f, 1.0f,
                                 true, true, true, true);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centreX, centreY));

    g.setColour (colour);
    g.fillPath (pointer);
}

void setKnobColours (juce::LookAndFeel_V4& lookAndFeel)
{
    lookAndFeel.setColour (juce::Slider::thumbColourId, juce::Colour (0xffffffff));
    lookAndFeel.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0x00ffffff));
    lookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0x00ffffff));
}

// The division text of a choice value (index truncated toward zero); empty outside the table.
juce::String divisionName (float value)
{
    return zozaruvi::divisionTexts()[(int) value];
}

// The index of the division whose text equals `text` exactly (case and spaces count), or -1.
int divisionIndex (juce::String text)
{
    return zozaruvi::divisionTexts().indexOf (text);
}
} // namespace

//==============================================================================
OBZozaruviAudioProcessorEditor::LargeSliderLookAndFeel::LargeSliderLookAndFeel()
{
    setKnobColours (*this);
}

void OBZozaruviAudioProcessorEditor::LargeSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y,
                                                                               int width, int height, float sliderPos,
                                                                               float rotaryStartAngle,
                                                                               float rotaryEndAngle, juce::Slider&)
{
    drawKnobPointer (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, 0.97f, 4.0f, 0.75f,
                 juce::Colour::fromString ("FFEDEDED"));
}

juce::Slider::SliderLayout OBZozaruviAudioProcessorEditor::LargeSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return juce::LookAndFeel_V4::getSliderLayout (slider);
}

OBZozaruviAudioProcessorEditor::SmallSliderLookAndFeel::SmallSliderLookAndFeel()
{
    setKnobColours (*this);
}

void OBZozaruviAudioProcessorEditor::SmallSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y,
                                                                               int width, int height, float sliderPos,
                                                                               float rotaryStartAngle,
                                                                               float rotaryEndAngle, juce::Slider&)
{
    drawKnobPointer (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, 0.85f, 2.0f, 0.9f,
                 juce::Colour (0xffffffff));

    // Not offset by x and y: the editor's knobs draw from their own origin.
    g.drawEllipse (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 1.0f);
}

juce::Slider::SliderLayout OBZozaruviAudioProcessorEditor::SmallSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return juce::LookAndFeel_V4::getSliderLayout (slider);
}

OBZozaruviAudioProcessorEditor::LargeLabelLookAndFeel::LargeLabelLookAndFeel()
{
    setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    setColour (juce::Label::outlineColourId, juce::Colour (0x00ffffff));
    setColour (juce::Label::backgroundColourId, juce::Colour (0x00ffffff));
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0x00ffffff));
}

void OBZozaruviAudioProcessorEditor::LargeLabelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width,
                                                                                      int height,
                                                                                      juce::TextEditor& editor)
{
    // The text editor only re-lays out when the justification changes, so this costs nothing after the first paint.
    editor.setJustification (juce::Justification::centred);

    const auto background = editor.findColour (juce::TextEditor::backgroundColourId);

    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr)
    {
        g.setColour (background);
        g.fillRect (0, 0, width, height);
        return;
    }

    g.fillAll (background);
}

void OBZozaruviAudioProcessorEditor::LargeLabelLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int,
                                                                                   juce::TextEditor&)
{
}

//==============================================================================
OBZozaruviAudioProcessorEditor::OBZozaruviAudioProcessorEditor (OBZozaruviAudioProcessor& ownerProcessor,
                                                                juce::AudioProcessorValueTreeState& treeState)
    : juce::AudioProcessorEditor (ownerProcessor), valueTreeState (treeState)
{
    initializeControls();
    setSize (800, 500);
}

OBZozaruviAudioProcessorEditor::~OBZozaruviAudioProcessorEditor()
{
    // The look-and-feels are members and die with the editor; no child may still point at them.
    for (auto* component : std::initializer_list<juce::Component*> {
             &inputSlider, &inputLabel, &mixSlider, &mixLabel, &outputSlider, &outputLabel, &speedSlider,
             &refreshSlider, &depthSlider, &shapeSlider, &offsetSlider, &sliceSlider, &speedLabel, &refreshLabel,
             &depthLabel, &shapeLabel, &offsetLabel, &sliceLabel })
        component->setLookAndFeel (nullptr);
}

void OBZozaruviAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto isOn = *valueTreeState.getRawParameterValue (zozaruvi::ids::on) > 0.5f;
    const auto skin = isOn ? juce::ImageCache::getFromMemory (BinaryData::Zozaruvi_Skin_On_png,
                                                              BinaryData::Zozaruvi_Skin_On_pngSize)
                           : juce::ImageCache::getFromMemory (BinaryData::Zozaruvi_Skin_Off_png,
                                                              BinaryData::Zozaruvi_Skin_Off_pngSize);

    g.drawImage (skin, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void OBZozaruviAudioProcessorEditor::resized()
{
    onButton.setBounds (377, 151, 47, 23);
    speedSlider.setBounds (65, 149, 166, 166);
    refreshSlider.setBounds (569, 149, 166, 166);
    speedLabel.setBounds (76, 88, 145, 25);
    refreshLabel.setBounds (579, 88, 145, 25);
    depthSlider.setBounds (334, 229, 38, 38);
    shapeSlider.setBounds (429, 229, 38, 38);
    offsetSlider.setBounds (334, 309, 38, 38);
    sliceSlider.setBounds (429, 309, 38, 38);
    depthLabel.setBounds (320, 212, 64, 13);
    shapeLabel.setBounds (415, 212, 64, 13);
    offsetLabel.setBounds (320, 293, 64, 13);
    sliceLabel.setBounds (415, 293, 64, 13);
    inputSlider.setBounds (46, 414, 38, 38);
    mixSlider.setBounds (375, 414, 38, 38);
    outputSlider.setBounds (703, 414, 38, 38);
    inputLabel.setBounds (33, 397, 64, 13);
    mixLabel.setBounds (362, 397, 64, 13);
    outputLabel.setBounds (690, 397, 64, 13);
}

void OBZozaruviAudioProcessorEditor::initializeControls()
{
    // Made once per loaded library and kept for its lifetime, so reopening the window costs no font parsing.
    static const auto largeTypeface = juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf,
                                                                               (size_t) BinaryData::DMSansRegular_ttfSize);
    static const auto smallTypeface = juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf,
                                                                               (size_t) BinaryData::DMSansRegular_ttfSize);
    const juce::Font largeFont (juce::FontOptions (largeTypeface).withHeight (25.0f));
    const juce::Font smallFont (juce::FontOptions (smallTypeface).withHeight (13.0f));

    onButton.setClickingTogglesState (true);
    onButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (onButton);
    onAttachment = std::make_unique<ButtonAttachment> (valueTreeState, zozaruvi::ids::on, onButton);
    onButton.onStateChange = [this] { repaint(); };

    struct Row
    {
        juce::Slider& slider;
        std::unique_ptr<SliderAttachment>& attachment;
        juce::Label& label;
        const juce::String& id;
        juce::LookAndFeel& sliderLookAndFeel;
        const juce::Font& font;
        const char* unit; // nullptr for the two division pairs
    };

    const Row rows[] {
        { speedSlider, speedAttachment, speedLabel, zozaruvi::ids::speed, largeSliderLookAndFeel, largeFont, nullptr },
        { refreshSlider, refreshAttachment, refreshLabel, zozaruvi::ids::refresh, largeSliderLookAndFeel, largeFont, nullptr },
        { depthSlider, depthAttachment, depthLabel, zozaruvi::ids::depth, smallSliderLookAndFeel, smallFont, " %" },
        { shapeSlider, shapeAttachment, shapeLabel, zozaruvi::ids::shape, smallSliderLookAndFeel, smallFont, " %" },
        { offsetSlider, offsetAttachment, offsetLabel, zozaruvi::ids::offset, smallSliderLookAndFeel, smallFont, " %" },
        { sliceSlider, sliceAttachment, sliceLabel, zozaruvi::ids::slice, smallSliderLookAndFeel, smallFont, " %" },
        { inputSlider, inputAttachment, inputLabel, zozaruvi::ids::input, smallSliderLookAndFeel, smallFont, " dB" },
        { mixSlider, mixAttachment, mixLabel, zozaruvi::ids::mix, smallSliderLookAndFeel, smallFont, " %" },
        { outputSlider, outputAttachment, outputLabel, zozaruvi::ids::output, smallSliderLookAndFeel, smallFont, " dB" },
    };

    for (const auto& row : rows)
    {
        auto& slider = row.slider;
        auto& label = row.label;
        auto* parameter = valueTreeState.getParameter (row.id);
        const auto isDivision = row.unit == nullptr;
        const juce::String unit (isDivision ? "" : row.unit);

        // The parameter's own value, not the tree state's raw copy: a change made on this thread
        // reaches the attachment, and so this label, before the raw copy is updated.
        const auto realValue = [parameter] { return parameter->convertFrom0to1 (parameter->getValue()); };

        const auto valueText = [realValue, isDivision, unit]
        {
            const auto value = realValue();
            return isDivision ? divisionName (value) : zozaruvi::numberText (value, unit);
        };

        // Limits to the range and snaps to the 0.01 step, as the host would see a typed value.
        const auto setParameter = [parameter] (float value)
        {
            const auto& range = parameter->getNormalisableRange();
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
        };

        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setLookAndFeel (&row.sliderLookAndFeel);
        slider.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (slider);
        row.attachment = std::make_unique<SliderAttachment> (valueTreeState, row.id, slider);
        slider.onDragStart = [&label, valueText] { label.setText (valueText(), juce::dontSendNotification); };
        slider.onValueChange = [&label, valueText] { label.setText (valueText(), juce::dontSendNotification); };

        label.setFont (row.font);
        label.setJustificationType (juce::Justification::centred);
        label.setHasFocusOutline (false);
        label.setEditable (true, false, false);
        label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        label.setLookAndFeel (&largeLabelLookAndFeel);
        label.setText (valueText(), juce::dontSendNotification);
        addAndMakeVisible (label);

        label.onEditorShow = [&label, valueText]
        {
            if (auto* textEditor = label.getCurrentTextEditor())
            {
                const auto text = valueText();
                textEditor->setText (text, true);
                textEditor->setHighlightedRegion ({ 0, text.length() });
            }
        };

        if (isDivision)
        {
            label.onEditorHide = [&label, realValue, setParameter]
            {
                const auto index = divisionIndex (label.getText());

                if (index >= 0)
                {
                    setParameter ((float) index);
                    label.setText (divisionName ((float) index), juce::dontSendNotification);
                    return;
                }

                // Not one of the twenty texts exactly: show the current division again.
                label.setText (divisionName (realValue()), juce::dontSendNotification);
            };
        }
        else
        {
            label.onEditorHide = [&label, unit, setParameter]
            {
                const auto typed = zozaruvi::numberFromText (label.getText());
                setParameter (typed);
                // The typed value, not the limited one, until the knob next moves.
                label.setText (zozaruvi::numberText (typed, unit), juce::dontSendNotification);
            };
        }
    }
}
