#include "editor/PluginEditor.h"

#include "editor/Descriptions.h"
#include "editor/SkinImages.h"
#include "parameters/Layout.h"
#include "parameters/Parameters.h"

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

// The twenty division texts, made once: labels are updated on every knob step.
const juce::StringArray& cachedDivisionTexts()
{
    static const auto texts = zozaruvi::divisionTexts();
    return texts;
}

// The division text of a choice value (index truncated toward zero); empty outside the table.
juce::String divisionName (float value) { return cachedDivisionTexts()[(int) value]; }

// The division whose text equals `text` exactly (case and spaces count), or -1.
int divisionOfText (const juce::String& text) { return cachedDivisionTexts().indexOf (text); }

// Made once per loaded library and kept for its lifetime, so reopening the window costs no font
// parsing; the labels and the cycle-start line share it.
const juce::Typeface::Ptr& dmSansRegular()
{
    static const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf,
                                                                          (size_t) BinaryData::DMSansRegular_ttfSize);
    return typeface;
}

juce::Rectangle<int> boundsOf (const zozaruvi::layout::Area& area)
{
    return { area.x, area.y, area.width, area.height };
}
} // namespace

//==============================================================================
OBZozaruviAudioProcessorEditor::LargeSliderLookAndFeel::LargeSliderLookAndFeel() { setKnobColours (*this); }

void OBZozaruviAudioProcessorEditor::LargeSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y,
                                                                               int width, int height, float sliderPos,
                                                                               float rotaryStartAngle,
                                                                               float rotaryEndAngle, juce::Slider&)
{
    drawKnobPointer (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, 0.97f, 4.0f, 0.75f,
                     juce::Colour::fromString ("FFEDEDED"));
}

juce::Slider::SliderLayout
    OBZozaruviAudioProcessorEditor::LargeSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return juce::LookAndFeel_V4::getSliderLayout (slider);
}

OBZozaruviAudioProcessorEditor::SmallSliderLookAndFeel::SmallSliderLookAndFeel() { setKnobColours (*this); }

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

juce::Slider::SliderLayout
    OBZozaruviAudioProcessorEditor::SmallSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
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
{}

//==============================================================================
OBZozaruviAudioProcessorEditor::OBZozaruviAudioProcessorEditor (OBZozaruviAudioProcessor& ownerProcessor,
                                                                juce::AudioProcessorValueTreeState& treeState)
    : juce::AudioProcessorEditor (ownerProcessor), valueTreeState (treeState),
      // In table order, which is the children's order from back to front.
      controls ({ {
          { zozaruvi::parameters::speed, speedSlider, speedAttachment, speedLabel },
          { zozaruvi::parameters::refresh, refreshSlider, refreshAttachment, refreshLabel },
          { zozaruvi::parameters::depth, depthSlider, depthAttachment, depthLabel },
          { zozaruvi::parameters::shape, shapeSlider, shapeAttachment, shapeLabel },
          { zozaruvi::parameters::offset, offsetSlider, offsetAttachment, offsetLabel },
          { zozaruvi::parameters::slice, sliceSlider, sliceAttachment, sliceLabel },
          { zozaruvi::parameters::input, inputSlider, inputAttachment, inputLabel },
          { zozaruvi::parameters::mix, mixSlider, mixAttachment, mixLabel },
          { zozaruvi::parameters::output, outputSlider, outputAttachment, outputLabel },
      } })
{
    initializeControls();
    initializeSettingLines();
    valueTreeState.state.addListener (&settingsWatcher);
    setSize (zozaruvi::layout::windowWidth, zozaruvi::layout::windowHeight);
    // Fixed: the skin is drawn for this one size, and the window manager is told so.
    setResizeLimits (getWidth(), getHeight(), getWidth(), getHeight());
    prepareSkins();
}

OBZozaruviAudioProcessorEditor::~OBZozaruviAudioProcessorEditor()
{
    valueTreeState.state.removeListener (&settingsWatcher);
    zozaruvi::forEachSetting ([this] (const auto& setting) {
        if (auto* platter = findChildWithID (setting.platter->id))
            platter->removeMouseListener (this);
    });

    // The look-and-feels are members and die with the editor; no child may still point at them.
    for (const auto& control : controls)
    {
        control.slider.setLookAndFeel (nullptr);
        control.label.setLookAndFeel (nullptr);
    }
}

void OBZozaruviAudioProcessorEditor::prepareSkins()
{
    // The first paint's scale is the display's; a window that opens elsewhere prepares its size then.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto scale =
        (display != nullptr ? (float) display->scale : 1.0f) * juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto isOn = *valueTreeState.getRawParameterValue (zozaruvi::parameters::on.id) > 0.5f;

    auto& skins = *zozaruvi::SkinImages::getInstance();
    skins.get (isOn, scale);
    skins.prepareInBackground (! isOn, scale);
}

void OBZozaruviAudioProcessorEditor::paint (juce::Graphics& g)
{
    paintSkin (g);
    forEachSettingLine ([this, &g] (const auto& setting, const SettingLine& line) {
        paintSettingLine (g, setting, line.hasKeyboardFocus (false));
    });
}

void OBZozaruviAudioProcessorEditor::paintSkin (juce::Graphics& g)
{
    const auto isOn = *valueTreeState.getRawParameterValue (zozaruvi::parameters::on.id) > 0.5f;
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto& skins = *zozaruvi::SkinImages::getInstance();
    const auto skin = skins.nearest (isOn, scale);

    if (skin.getBounds() == zozaruvi::SkinImages::pixelBounds (scale))
    {
        // Already at the device's pixel size: a plain copy, no resampling.
        const juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        g.drawImageAt (skin, 0, 0);
        return;
    }

    // A display scale not seen before: its copy is made in the background and the window repainted
    // then; meanwhile the copy of another size is drawn scaled.
    skins.prepareInBackground (isOn, scale, [safeThis = juce::Component::SafePointer<juce::Component> (this)] {
        if (safeThis != nullptr)
            safeThis->repaint();
    });
    g.drawImage (skin, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

// The caption's letter-spaced capitals, smaller, with a mark that a menu opens there; a choice
// other than the default in the platters' blue, so that it reads at a glance.
template <typename Value>
void OBZozaruviAudioProcessorEditor::paintSettingLine (juce::Graphics& g, const zozaruvi::Setting<Value>& setting,
                                                       bool focused)
{
    const auto value = zozaruvi::settingOf (setting, valueTreeState.state);
    const auto area = boundsOf (*setting.line).toFloat();
    const juce::String text (zozaruvi::choiceOf (setting, value).lineText);
    const auto font =
        juce::Font (juce::FontOptions (dmSansRegular()).withHeight (11.0f)).withExtraKerningFactor (0.12f);
    constexpr auto markWidth = 7.0f, markGap = 5.0f;
    const auto textWidth = juce::GlyphArrangement::getStringWidth (font, text);
    const auto left = area.getCentreX() - (textWidth + markGap + markWidth) * 0.5f;

    g.setColour (value != setting.defaultValue() ? juce::Colour (0xff1d6fe0) : juce::Colour (0xff6b7079));
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (left, area.getY(), textWidth + 1.0f, area.getHeight()),
                juce::Justification::centredLeft, false);

    juce::Path mark;
    const auto markLeft = left + textWidth + markGap;
    mark.addTriangle (markLeft, area.getCentreY() - 2.0f, markLeft + markWidth, area.getCentreY() - 2.0f,
                      markLeft + markWidth * 0.5f, area.getCentreY() + 2.0f);
    g.fillPath (mark);

    if (focused)
        g.drawRoundedRectangle (
            juce::Rectangle<float> (left, area.getY(), textWidth + markGap + markWidth, area.getHeight())
                .expanded (4.0f, 2.0f),
            3.0f, 1.0f);
}

template <typename Value>
juce::PopupMenu OBZozaruviAudioProcessorEditor::menuOf (const zozaruvi::Setting<Value>& setting)
{
    const auto current = zozaruvi::settingOf (setting, valueTreeState.state);
    juce::PopupMenu menu;
    for (const auto& choice : setting.choices)
        menu.addItem (choice.menuText, true, choice.value == current, [this, &setting, value = choice.value] {
            zozaruvi::setSetting (setting, valueTreeState.state, value);
        });
    return menu;
}

juce::PopupMenu OBZozaruviAudioProcessorEditor::cycleStartMenu() { return menuOf (zozaruvi::settings::cycleStart); }
juce::PopupMenu OBZozaruviAudioProcessorEditor::stopsMenu() { return menuOf (zozaruvi::settings::stops); }

template <typename Value>
void OBZozaruviAudioProcessorEditor::showMenu (const zozaruvi::Setting<Value>& setting)
{
    menuOf (setting).showMenuAsync (juce::PopupMenu::Options()
                                        .withTargetComponent (this)
                                        .withTargetScreenArea (localAreaToGlobal (boundsOf (*setting.line)))
                                        .withStandardItemHeight (22));
}

void OBZozaruviAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    zozaruvi::forEachSetting ([this, &event] (const auto& setting) {
        const auto onPlatter = event.eventComponent != this
                               && event.eventComponent->getComponentID() == setting.platter->id
                               && event.mods.isPopupMenu();
        const auto onLine = event.eventComponent == this && boundsOf (*setting.menuArea).contains (event.getPosition());
        if (onPlatter || onLine)
            showMenu (setting);
    });
}

void OBZozaruviAudioProcessorEditor::mouseMove (const juce::MouseEvent& event)
{
    if (event.eventComponent != this)
        return;
    auto onMenu = false;
    zozaruvi::forEachSetting ([&onMenu, &event] (const auto& setting) {
        onMenu = onMenu || boundsOf (*setting.menuArea).contains (event.getPosition());
    });
    setMouseCursor (onMenu ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void OBZozaruviAudioProcessorEditor::SettingsWatcher::valueTreePropertyChanged (juce::ValueTree& tree,
                                                                                const juce::Identifier&)
{
    // The parameters' own entries change with every knob turn; only the root holds the settings.
    if (! tree.getParent().isValid())
        zozaruvi::forEachSetting ([this] (const auto& setting) { editor.repaint (boundsOf (*setting.line)); });
}

void OBZozaruviAudioProcessorEditor::resized()
{
    onButton.setBounds (boundsOf (zozaruvi::layout::onButton));
    for (const auto& control : controls)
    {
        control.slider.setBounds (boundsOf (control.row.place->knob));
        control.label.setBounds (boundsOf (control.row.place->label));
    }
    // In the platter's coordinates: over the caption and the line, which is where a click opens the menu.
    forEachSettingLine ([] (const auto& setting, SettingLine& line) {
        if (auto* platter = line.getParentComponent())
            line.setBounds (boundsOf (*setting.menuArea) - platter->getPosition());
    });
}

template <typename Function>
void OBZozaruviAudioProcessorEditor::forEachSettingLine (Function&& function)
{
    size_t index = 0;
    zozaruvi::forEachSetting (
        [this, &function, &index] (const auto& setting) { function (setting, settingLines[index++]); });
}

void OBZozaruviAudioProcessorEditor::initializeSettingLines()
{
    forEachSettingLine ([this] (const auto& setting, SettingLine& line) {
        const auto words = zozaruvi::descriptions::of (setting);
        line.setComponentID (setting.property);
        line.setTitle (words.title);
        line.setDescription (words.text);
        line.onPress = [this, &setting] { showMenu (setting); };
        line.currentChoice = [this, &setting] {
            return juce::String (
                zozaruvi::choiceOf (setting, zozaruvi::settingOf (setting, valueTreeState.state)).menuText);
        };
        line.onFocusChange = [this, &setting] { repaint (boundsOf (*setting.menuArea)); };

        // The platters carry their parameter's ID, as every control does; a right-click on one
        // opens its setting's menu.
        if (auto* platter = findChildWithID (setting.platter->id))
        {
            platter->addMouseListener (this, false);
            platter->addAndMakeVisible (line);
        }
    });
}

OBZozaruviAudioProcessorEditor::SettingLine::SettingLine()
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (false, false);
}

bool OBZozaruviAudioProcessorEditor::SettingLine::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::returnKey && key != juce::KeyPress::spaceKey)
        return false;
    if (onPress != nullptr)
        onPress();
    return true;
}

void OBZozaruviAudioProcessorEditor::SettingLine::focusGained (FocusChangeType)
{
    if (onFocusChange != nullptr)
        onFocusChange();
}

void OBZozaruviAudioProcessorEditor::SettingLine::focusLost (FocusChangeType)
{
    if (onFocusChange != nullptr)
        onFocusChange();
}

namespace
{
// The line's current choice as its value, for a screen reader to read after its title.
class ChoiceValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit ChoiceValue (std::function<juce::String()> currentChoice) : choice (std::move (currentChoice)) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return choice != nullptr ? choice() : juce::String(); }
    void setValueAsString (const juce::String&) override {}

private:
    std::function<juce::String()> choice;
};

class SettingLineHandler final : public juce::AccessibilityHandler
{
public:
    SettingLineHandler (juce::Component& line, const std::function<void()>& press,
                        std::function<juce::String()> currentChoice)
        : juce::AccessibilityHandler (line, juce::AccessibilityRole::button,
                                      juce::AccessibilityActions()
                                          .addAction (juce::AccessibilityActionType::press, press)
                                          .addAction (juce::AccessibilityActionType::showMenu, press),
                                      { std::make_unique<ChoiceValue> (std::move (currentChoice)) })
    {}

    // Outside its platter's bounds, where it sits over the line the editor draws.
    juce::AccessibleState getCurrentState() const override
    {
        return juce::AccessibilityHandler::getCurrentState().withAccessibleOffscreen();
    }
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> OBZozaruviAudioProcessorEditor::SettingLine::createAccessibilityHandler()
{
    return std::make_unique<SettingLineHandler> (
        *this,
        [this] {
            if (onPress != nullptr)
                onPress();
        },
        [this] { return currentChoice != nullptr ? currentChoice() : juce::String(); });
}

juce::String OBZozaruviAudioProcessorEditor::ValueText::operator()() const
{
    const auto value = realValue();
    return row.kind == zozaruvi::Parameter::Kind::division ? divisionName (value)
                                                           : zozaruvi::numberText (value, row.unit);
}

float OBZozaruviAudioProcessorEditor::ValueText::realValue() const
{
    // The parameter's own value, not the tree state's raw copy: a change made on this thread
    // reaches the attachment, and so the label, before the raw copy is updated.
    return parameter.convertFrom0to1 (parameter.getValue());
}

void OBZozaruviAudioProcessorEditor::ValueText::set (float value) const
{
    // Limited to the range and snapped to the step; one complete gesture, so hosts recording
    // automation in touch or latch mode take it like a knob turn.
    const auto& range = parameter.getNormalisableRange();
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    parameter.endChangeGesture();
}

void OBZozaruviAudioProcessorEditor::initializeControls()
{
    const juce::Font largeFont (juce::FontOptions (dmSansRegular()).withHeight (25.0f));
    const juce::Font smallFont (juce::FontOptions (dmSansRegular()).withHeight (13.0f));

    onButton.setComponentID (zozaruvi::parameters::on.id);
    onButton.setTitle (zozaruvi::parameters::on.name);
    onButton.setDescription (zozaruvi::descriptions::of (zozaruvi::parameters::on));
    onButton.setClickingTogglesState (true);
    onButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (onButton);
    onAttachment = std::make_unique<ButtonAttachment> (valueTreeState, zozaruvi::parameters::on.id, onButton);
    onButton.onStateChange = [this] { repaint(); };

    // The platters of the two divisions are large, with large labels; every number has a small knob.
    for (const auto& control : controls)
    {
        const auto isDivision = control.row.kind == zozaruvi::Parameter::Kind::division;
        const ValueText valueText { *valueTreeState.getParameter (control.row.id), control.row };
        control.label.setComponentID (valueLabelId (control.row.id));
        control.label.setTitle (control.row.name);
        control.label.setDescription (zozaruvi::descriptions::valueEntryOf (control.row));
        configureKnob (control,
                       isDivision ? static_cast<juce::LookAndFeel&> (largeSliderLookAndFeel) : smallSliderLookAndFeel,
                       valueText);
        configureValueLabel (control.label, isDivision ? largeFont : smallFont, valueText);
    }
}

void OBZozaruviAudioProcessorEditor::configureKnob (const Control& control, juce::LookAndFeel& knobLookAndFeel,
                                                    const ValueText& valueText)
{
    auto& slider = control.slider;
    auto& label = control.label;
    const auto& id = control.row.id;
    slider.setComponentID (id);
    slider.setTitle (control.row.name);
    slider.setDescription (zozaruvi::descriptions::of (control.row));
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setLookAndFeel (&knobLookAndFeel);
    slider.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (slider);
    control.attachment = std::make_unique<SliderAttachment> (valueTreeState, id, slider);
    slider.onDragStart = [&label, valueText] { label.setText (valueText(), juce::dontSendNotification); };
    slider.onValueChange = [&label, valueText] { label.setText (valueText(), juce::dontSendNotification); };
}

void OBZozaruviAudioProcessorEditor::configureValueLabel (juce::Label& label, const juce::Font& font,
                                                          const ValueText& valueText)
{
    label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    label.setHasFocusOutline (false);
    label.setEditable (true, false, false);
    label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    label.setLookAndFeel (&largeLabelLookAndFeel);
    label.setText (valueText(), juce::dontSendNotification);
    addAndMakeVisible (label);

    label.onEditorShow = [&label, valueText] {
        if (auto* textEditor = label.getCurrentTextEditor())
        {
            const auto text = valueText();
            textEditor->setText (text, true);
            textEditor->setHighlightedRegion ({ 0, text.length() });
        }
    };

    if (valueText.row.kind == zozaruvi::Parameter::Kind::division)
    {
        label.onEditorHide = [&label, valueText] {
            // Anything but one of the twenty texts exactly leaves the parameter as it was.
            if (const auto division = divisionOfText (label.getText()); division >= 0)
                valueText.set ((float) division);

            label.setText (valueText(), juce::dontSendNotification);
        };
    }
    else
    {
        label.onEditorHide = [&label, valueText] {
            valueText.set (zozaruvi::numberFromText (label.getText()));
            // The value the parameter took, after limiting and snapping.
            label.setText (valueText(), juce::dontSendNotification);
        };
    }
}
