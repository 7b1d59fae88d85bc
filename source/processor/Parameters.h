#pragma once

#include "editor/Layout.h"
#include "engine/TurntableEngine.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zozaruvi
{
constexpr int parameterVersionHint = 1;

// Every number parameter moves in steps of 0.01 on a linear range.
constexpr float numberStep = 0.01f;

// The last division index, the end of the `speed` and `refresh` ranges.
constexpr float lastDivision = static_cast<float> (divisions::count - 1);

// "0" inside ±0.005, otherwise two decimals, followed by the unit (" %" or " dB").
juce::String numberText (double value, const juce::String& unit);

// The leading number of a typed or host-supplied text; units and anything else after it are ignored.
float numberFromText (const juce::String& text);

// The twenty division texts of `speed` and `refresh`, in host order.
juce::StringArray divisionTexts();

// The host's value texts of the percent and decibel parameters.
juce::String percentText (float value, int maximumLength);
juce::String decibelText (float value, int maximumLength);

// The engine member a parameter drives, reached without a search. `feed` stores a real value the
// way the member's type asks: a switch is on from 0.5, a division index is the value truncated, a
// number is kept. `current` reads the member back as a real value, for checks from outside.
struct EngineMember
{
    void (*feed) (TurntableEngine& engine, float realValue) noexcept;
    float (*current) (const TurntableEngine& engine) noexcept;
};

template <auto member>
void feedEngine (TurntableEngine& engine, float realValue) noexcept
{
    auto& target = engine.*member;
    using Value = typename std::remove_reference_t<decltype (target)>::value_type;

    if constexpr (std::is_same_v<Value, bool>)
        target.store (realValue >= 0.5f, std::memory_order_relaxed);
    else if constexpr (std::is_same_v<Value, int32_t>)
        target.store (static_cast<int32_t> (realValue), std::memory_order_relaxed);
    else
        target.store (realValue, std::memory_order_relaxed);
}

template <auto member>
float engineValue (const TurntableEngine& engine) noexcept
{
    return static_cast<float> ((engine.*member).load (std::memory_order_relaxed));
}

template <auto member>
inline constexpr EngineMember engineMember { feedEngine<member>, engineValue<member> };

// Everything the plug-in knows about one parameter. The layout, the listeners, the engine push,
// the editor's set-up, layout and labels, the artwork's captions and the renderer's help all read
// `parameterTable`.
struct Parameter
{
    enum class Kind
    {
        toggle,   // juce::AudioParameterBool
        division, // juce::AudioParameterChoice over the division texts
        number    // juce::AudioParameterFloat in steps of `numberStep`
    };

    // Hosts automate and projects store the parameter by its ID, so an ID never changes.
    const char* id;
    const char* name;
    Kind kind;

    // The real range and default: 0 or 1 for a toggle, a division index for a division.
    float start, end, defaultValue;

    // The unit the value is measured in, as the editor's labels show it after the number.
    const char* unit;

    // The host's text conversions; nullptr keeps the framework's own.
    juce::String (*valueToText) (float value, int maximumLength);
    float (*textToValue) (const juce::String& text);

    EngineMember member;

    // The knob and value label on the window, and the knob's caption in the artwork; none for
    // the switch, whose place is the badge (`layout::onButton`).
    const layout::Control* place = nullptr;
    const char* caption = "";
};

// In host order, which is also the order of the saved state and of the engine push.
inline constexpr std::array parameterTable {
    Parameter { "on", "On", Parameter::Kind::toggle, 0.0f, 1.0f, 1.0f, "", nullptr, nullptr,
                engineMember<&TurntableEngine::on>, nullptr, "" },
    Parameter { "speed", "Speed", Parameter::Kind::division, 0.0f, lastDivision, 7.0f, "", nullptr, nullptr,
                engineMember<&TurntableEngine::speedIndex>, &layout::speed, "SPEED" },
    Parameter { "refresh", "Refresh", Parameter::Kind::division, 0.0f, lastDivision, 16.0f, "", nullptr, nullptr,
                engineMember<&TurntableEngine::refreshIndex>, &layout::refresh, "REFRESH" },
    // `depth` and `shape` keep the framework's text, a number without its unit.
    Parameter { "depth", "Depth", Parameter::Kind::number, 0.0f, 100.0f, 100.0f, " %", nullptr, numberFromText,
                engineMember<&TurntableEngine::depth>, &layout::depth, "DEPTH" },
    Parameter { "shape", "Shape", Parameter::Kind::number, 0.0f, 100.0f, 50.0f, " %", nullptr, numberFromText,
                engineMember<&TurntableEngine::shape>, &layout::shape, "SHAPE" },
    Parameter { "offset", "Offset", Parameter::Kind::number, 0.0f, 100.0f, 0.0f, " %", percentText, numberFromText,
                engineMember<&TurntableEngine::offset>, &layout::offset, "OFFSET" },
    Parameter { "slice", "Slice", Parameter::Kind::number, -100.0f, 100.0f, 0.0f, " %", percentText, numberFromText,
                engineMember<&TurntableEngine::slice>, &layout::slice, "SLICE" },
    Parameter { "input", "Input", Parameter::Kind::number, -24.0f, 24.0f, 0.0f, " dB", decibelText, numberFromText,
                engineMember<&TurntableEngine::input>, &layout::input, "IN" },
    Parameter { "mix", "Mix", Parameter::Kind::number, 0.0f, 100.0f, 100.0f, " %", percentText, numberFromText,
                engineMember<&TurntableEngine::mix>, &layout::mix, "MIX" },
    Parameter { "output", "Output", Parameter::Kind::number, -24.0f, 24.0f, 0.0f, " dB", decibelText, numberFromText,
                engineMember<&TurntableEngine::output>, &layout::output, "OUT" },
};

constexpr size_t parameterCount = parameterTable.size();

// The switch that turns the effect on and off; the window shows it as the badge, not as a knob.
inline constexpr const Parameter& onSwitch = parameterTable.front();
static_assert (onSwitch.kind == Parameter::Kind::toggle);

// The rows with a knob on the window: every row but the switch's, in table order. Chosen by kind,
// not by place: a sanitizer build cannot compare an address with null at compile time.
inline constexpr auto knobRows = [] {
    constexpr auto hasKnob = [] (const Parameter& row) { return row.kind != Parameter::Kind::toggle; };
    constexpr auto count = [hasKnob] {
        size_t n = 0;
        for (const auto& row : parameterTable)
            if (hasKnob (row))
                ++n;
        return n;
    }();
    std::array<const Parameter*, count> rows {};
    size_t n = 0;
    for (const auto& row : parameterTable)
        if (hasKnob (row))
            rows[n++] = &row;
    return rows;
}();

// The row of the parameter with this ID; for set-up code, never for the audio thread.
const Parameter& parameterWithId (const juce::String& id);
} // namespace zozaruvi
