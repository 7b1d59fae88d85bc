#pragma once

#include "editor/TitledLabel.h"
#include "parameters/Settings.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

class OBZozaruviAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    OBZozaruviAudioProcessorEditor (OBZozaruviAudioProcessor& ownerProcessor,
                                    juce::AudioProcessorValueTreeState& treeState);
    ~OBZozaruviAudioProcessorEditor() override;

    // Each control carries its parameter's ID as its component ID; a value label carries this.
    static juce::String valueLabelId (const juce::String& parameterId) { return parameterId + "Label"; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Each setting's platter (right-click) and the line under its caption open the setting's menu:
    // where the cycles start under REFRESH, how the replay stops under SPEED.
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;

    // A setting's menu: its choices in the setting's order, the current one ticked.
    juce::PopupMenu cycleStartMenu();
    juce::PopupMenu stopsMenu();

    // A setting's line for the keyboard and screen readers: a button named by its setting, whose
    // value is the current choice, and which opens the setting's menu when pressed (Return, Space,
    // or a screen reader's press or show-menu). The editor keeps its nineteen children: each line
    // is a child of the platter it belongs to, carrying the setting's property as component ID and
    // placed outside the platter's bounds over the caption and the line, so it draws nothing and
    // takes no click; the editor draws the line, its focus ring, and hears the clicks.
    class SettingLine final : public juce::Component
    {
    public:
        SettingLine();

        std::function<void()> onPress;
        std::function<juce::String()> currentChoice;
        std::function<void()> onFocusChange;

        bool keyPressed (const juce::KeyPress& key) override;
        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    };

    // The platter pointer of `speed` and `refresh`; the platter itself is in the skin.
    class LargeSliderLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        LargeSliderLookAndFeel();

        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
    };

    // Pointer and thin ring of the seven small knobs, drawn over the knob bodies in the skin.
    class SmallSliderLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        SmallSliderLookAndFeel();

        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
    };

    // Value labels: black text on the skin, and a centred, outline-free field while typing.
    class LargeLabelLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        LargeLabelLookAndFeel();

        void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
        void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    };

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // A knob's or label's parameter, and the text its value label shows: by the row's kind, the
    // division text or the number text with the row's unit.
    struct ValueText
    {
        juce::RangedAudioParameter& parameter;
        const zozaruvi::Parameter& row;

        juce::String operator()() const;
        float realValue() const;
        void set (float value) const;
    };

    // The parameter row a knob controls, by name, with the members that make the knob: the
    // slider, its attachment and its value label.
    struct Control
    {
        const zozaruvi::Parameter& row;
        juce::Slider& slider;
        std::unique_ptr<SliderAttachment>& attachment;
        juce::Label& label;
    };

    void initializeControls();
    void configureKnob (const Control& control, juce::LookAndFeel& knobLookAndFeel, const ValueText& valueText);
    void configureValueLabel (juce::Label& label, const juce::Font& font, const ValueText& valueText);

    // Decodes the current skin now and the other in the background, both at the display's scale.
    void prepareSkins();
    void paintSkin (juce::Graphics& g);
    template <typename Value>
    void paintSettingLine (juce::Graphics& g, const zozaruvi::Setting<Value>& setting, bool focused);
    template <typename Value>
    juce::PopupMenu menuOf (const zozaruvi::Setting<Value>& setting);
    template <typename Value>
    void showMenu (const zozaruvi::Setting<Value>& setting);

    void initializeSettingLines();

    // Each setting with its line, in the settings' order.
    template <typename Function>
    void forEachSettingLine (Function&& function);

    // Repaints the lines under the captions when a setting changes or a state is restored.
    class SettingsWatcher final : public juce::ValueTree::Listener
    {
    public:
        explicit SettingsWatcher (juce::Component& editorToRepaint) : editor (editorToRepaint) {}

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeRedirected (juce::ValueTree&) override { editor.repaint(); }

    private:
        juce::Component& editor;
    };

    // Declaration order matters: attachments die before their controls, look-and-feels after nothing uses them.
    juce::Slider inputSlider, mixSlider, outputSlider;
    std::unique_ptr<SliderAttachment> inputAttachment, mixAttachment, outputAttachment;
    zozaruvi::TitledLabel inputLabel, mixLabel, outputLabel;

    juce::ImageButton onButton;
    std::unique_ptr<ButtonAttachment> onAttachment;

    juce::Slider speedSlider, refreshSlider, depthSlider, shapeSlider, offsetSlider, sliceSlider;
    std::unique_ptr<SliderAttachment> speedAttachment, refreshAttachment, depthAttachment, shapeAttachment,
        offsetAttachment, sliceAttachment;
    zozaruvi::TitledLabel speedLabel, refreshLabel, depthLabel, shapeLabel, offsetLabel, sliceLabel;

    // Children of the platters, declared after them so that they die first.
    std::array<SettingLine, std::tuple_size_v<decltype (zozaruvi::settingTable)>> settingLines;

    juce::AudioProcessorValueTreeState& valueTreeState;

    // Each knob with its row: set-up, layout and tear-down walk these.
    const std::array<Control, zozaruvi::knobRows.size()> controls;

    LargeSliderLookAndFeel largeSliderLookAndFeel;
    SmallSliderLookAndFeel smallSliderLookAndFeel;
    LargeLabelLookAndFeel largeLabelLookAndFeel;

    SettingsWatcher settingsWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OBZozaruviAudioProcessorEditor)
};
