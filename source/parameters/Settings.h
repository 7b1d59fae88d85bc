#pragma once

#include "engine/TurntableEngine.h"
#include "parameters/Layout.h"
#include "parameters/Parameters.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <tuple>

// The settings the state holds besides the parameters: choices that no host automates, saved as
// properties of the state's root. Each is one named row, as a parameter is; the state's saving and
// restoring, the processor's copy into the engine and the window's line and menu all read the rows.
namespace zozaruvi
{
template <typename Value>
struct Setting
{
    struct Choice
    {
        Value value {};

        // The property's text for this value; the default's is never written.
        const char* stateText = "";

        // The menu's item, and the line under the platter's caption while it is chosen.
        const char* menuText = "";
        const char* lineText = "";
    };

    // The state's property; states never rename it.
    const char* property = "";

    // The default first: a new instance, and every state that does not name the setting (all those
    // saved before it existed) or names a value this version does not know.
    std::array<Choice, 2> choices {};

    std::atomic<Value> TurntableEngine::*member = nullptr;

    // The platter whose caption the line sits under (a right-click there opens the menu), the
    // line, and the area that opens the menu (the caption and the line).
    const Parameter* platter = nullptr;
    const layout::Area* line = nullptr;
    const layout::Area* menuArea = nullptr;

    constexpr Value defaultValue() const { return choices.front().value; }
};

namespace settings
{
inline constexpr Setting<CycleStart> cycleStart {
    .property = "cycleStart",
    .choices = { {
        { .value = CycleStart::playStart, .menuText = "Cycles from play start", .lineText = "FROM PLAY START" },
        { .value = CycleStart::songBars,
          .stateText = "songBars",
          .menuText = "Cycles on the song's bars",
          .lineText = "ON SONG BARS" },
    } },
    .member = &TurntableEngine::cycleStart,
    .platter = &parameters::refresh,
    .line = &layout::cycleStartText,
    .menuArea = &layout::cycleStartMenu,
};

inline constexpr Setting<Stops> stops {
    .property = "stops",
    .choices = { {
        { .value = Stops::hard, .menuText = "Hard stops", .lineText = "HARD STOPS" },
        { .value = Stops::natural, .stateText = "natural", .menuText = "Natural stops", .lineText = "NATURAL STOPS" },
    } },
    .member = &TurntableEngine::stops,
    .platter = &parameters::speed,
    .line = &layout::stopsText,
    .menuArea = &layout::stopsMenu,
};
} // namespace settings

// Every setting, for code that treats them all alike (`forEachSetting`).
inline constexpr std::tuple settingTable { &settings::cycleStart, &settings::stops };

template <typename Function>
void forEachSetting (Function&& function)
{
    std::apply ([&function] (const auto*... setting) { (function (*setting), ...); }, settingTable);
}

// The value a property's text names: the default for an empty or unknown text.
template <typename Value>
Value settingFromText (const Setting<Value>& setting, const juce::String& text)
{
    for (const auto& choice : setting.choices)
        if (choice.value != setting.defaultValue() && text == choice.stateText)
            return choice.value;
    return setting.defaultValue();
}

template <typename Value>
Value settingOf (const Setting<Value>& setting, const juce::ValueTree& state)
{
    return settingFromText (setting, state.getProperty (setting.property).toString());
}

// The default is saved as the property's absence, so that the states of projects that never chose
// leave exactly as they did before the setting existed.
template <typename Value>
void setSetting (const Setting<Value>& setting, juce::ValueTree& state, Value value)
{
    for (const auto& choice : setting.choices)
    {
        if (choice.value == value && value != setting.defaultValue())
        {
            state.setProperty (setting.property, juce::String (choice.stateText), nullptr);
            return;
        }
    }
    state.removeProperty (setting.property, nullptr);
}

template <typename Value>
const typename Setting<Value>::Choice& choiceOf (const Setting<Value>& setting, Value value)
{
    for (const auto& choice : setting.choices)
        if (choice.value == value)
            return choice;
    return setting.choices.front();
}
} // namespace zozaruvi
