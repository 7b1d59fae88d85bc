#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zozaruvi
{
// A label that a screen reader names by its title and reads its text as its value. The framework's
// own label reads its text as its title, which names a value field by its value ("1/16", "120.00").
class TitledLabel final : public juce::Label
{
public:
    using juce::Label::Label;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<Handler> (*this);
    }

private:
    class Handler final : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (juce::Label& labelToWrap)
            : juce::AccessibilityHandler (labelToWrap,
                                          labelToWrap.isEditable() ? juce::AccessibilityRole::editableText
                                                                   : juce::AccessibilityRole::label,
                                          actionsOf (labelToWrap), { std::make_unique<TextValue> (labelToWrap) }),
              label (labelToWrap)
        {}

        juce::AccessibleState getCurrentState() const override
        {
            // While typing, the field that opens inside the label takes the focus.
            return label.isBeingEdited() ? juce::AccessibleState() : juce::AccessibilityHandler::getCurrentState();
        }

    private:
        class TextValue final : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit TextValue (juce::Label& labelToRead) : label (labelToRead) {}

            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return label.getText(); }
            void setValueAsString (const juce::String&) override {}

        private:
            juce::Label& label;
        };

        // Pressed, an editable label opens for typing, as a click opens it.
        static juce::AccessibilityActions actionsOf (juce::Label& label)
        {
            if (! label.isEditable())
                return {};
            return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                           [&label] { label.showEditor(); });
        }

        juce::Label& label;
    };
};
} // namespace zozaruvi
