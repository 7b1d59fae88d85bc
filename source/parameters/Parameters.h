#pragma once

#include "engine/TurntableEngine.h"
#include "parameters/Layout.h"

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

// Everything the plug-in knows about one parameter, each field named where a row is declared. The
// layout, the listeners, the engine push, the editor's set-up, layout and labels, the presets, the
// artwork's captions and the renderer's help all read these rows.
struct Parameter
{
    enum class Kind
    {
        toggle,   // juce::AudioParameterBool
        division, // juce::AudioParameterChoice over the division texts
        number    // juce::AudioParameterFloat in steps of `numberStep`
    };

    // Hosts automate and projects store the parameter by its ID, so an ID never changes.
    const char* id = "";
    const char* name = "";
    Kind kind = Kind::number;

    // The real range and default: 0 or 1 for a toggle, a division index for a division.
    float start = 0.0f, end = 0.0f, defaultValue = 0.0f;

    // The unit of a number, as the editor's labels show it after the value.
    const char* unit = "";

    // The host's text conversions; none keeps the framework's own.
    juce::String (*valueToText) (float value, int maximumLength) = nullptr;
    float (*textToValue) (const juce::String& text) = nullptr;

    EngineMember member {};

    // The knob and value label on the window, and the knob's caption in the artwork; none for
    // the switch, whose place is the badge (`layout::onButton`).
    const layout::Control* place = nullptr;
    const char* caption = "";
};

// One named constant per parameter: whatever pairs with a parameter (a control, a preset value, an
// artwork colour) names it here, so a misspelt or swapped line fails to compile.
namespace parameters
{
inline constexpr Parameter on {
    .id = "on",
    .name = "On",
    .kind = Parameter::Kind::toggle,
    .start = 0.0f,
    .end = 1.0f,
    .defaultValue = 1.0f,
    .member = engineMember<&TurntableEngine::on>,
};

inline constexpr Parameter speed {
    .id = "speed",
    .name = "Speed",
    .kind = Parameter::Kind::division,
    .start = 0.0f,
    .end = lastDivision,
    .defaultValue = 7.0f, // "1/16"
    .member = engineMember<&TurntableEngine::speedIndex>,
    .place = &layout::speed,
    .caption = "SPEED",
};

inline constexpr Parameter refresh {
    .id = "refresh",
    .name = "Refresh",
    .kind = Parameter::Kind::division,
    .start = 0.0f,
    .end = lastDivision,
    .defaultValue = 16.0f, // "1/2"
    .member = engineMember<&TurntableEngine::refreshIndex>,
    .place = &layout::refresh,
    .caption = "REFRESH",
};

// `depth` and `shape` keep the framework's value text, a number without its unit.
inline constexpr Parameter depth {
    .id = "depth",
    .name = "Depth",
    .kind = Parameter::Kind::number,
    .start = 0.0f,
    .end = 100.0f,
    .defaultValue = 100.0f,
    .unit = " %",
    .textToValue = numberFromText,
    .member = engineMember<&TurntableEngine::depth>,
    .place = &layout::depth,
    .caption = "DEPTH",
};

inline constexpr Parameter shape {
    .id = "shape",
    .name = "Shape",
    .kind = Parameter::Kind::number,
    .start = 0.0f,
    .end = 100.0f,
    .defaultValue = 50.0f,
    .unit = " %",
    .textToValue = numberFromText,
    .member = engineMember<&TurntableEngine::shape>,
    .place = &layout::shape,
    .caption = "SHAPE",
};

inline constexpr Parameter offset {
    .id = "offset",
    .name = "Offset",
    .kind = Parameter::Kind::number,
    .start = 0.0f,
    .end = 100.0f,
    .defaultValue = 0.0f,
    .unit = " %",
    .valueToText = percentText,
    .textToValue = numberFromText,
    .member = engineMember<&TurntableEngine::offset>,
    .place = &layout::offset,
    .caption = "OFFSET",
};

inline constexpr Parameter slice {
    .id = "slice",
    .name = "Slice",
    .kind = Parameter::Kind::number,
    .start = -100.0f,
    .end = 100.0f,
    .defaultValue = 0.0f,
    .unit = " %",
    .valueToText = percentText,
    .textToValue = numberFromText,
    .member = engineMember<&TurntableEngine::slice>,
    .place = &layout::slice,
    .caption = "SLICE",
};

inline constexpr Parameter input {
    .id = "input",
    .name = "Input",
    .kind = Parameter::Kind::number,
    .start = -24.0f,
    .end = 24.0f,
    .defaultValue = 0.0f,
    .unit = " dB",
    .valueToText = decibelText,
    .textToValue = numberFromText,
    .member = engineMember<&TurntableEngine::input>,
    .place = &layout::input,
    .caption = "IN",
};

inline constexpr Parameter mix {
    .id = "mix",
    .name = "Mix",
    .kind = Parameter::Kind::number,
    .start = 0.0f,
    .end = 100.0f,
    .defaultValue = 100.0f,
    .unit = " %",
    .valueToText = percentText,
    .textToValue = numberFromText,
    .member = engineMember<&TurntableEngine::mix>,
    .place = &layout::mix,
    .caption = "MIX",
};

inline constexpr Parameter output {
    .id = "output",
    .name = "Output",
    .kind = Parameter::Kind::number,
    .start = -24.0f,
    .end = 24.0f,
    .defaultValue = 0.0f,
    .unit = " dB",
    .valueToText = decibelText,
    .textToValue = numberFromText,
    .member = engineMember<&TurntableEngine::output>,
    .place = &layout::output,
    .caption = "OUT",
};
} // namespace parameters

// In host order, which is also the order of the saved state and of the engine push.
inline constexpr std::array parameterTable { &parameters::on,    &parameters::speed, &parameters::refresh,
                                             &parameters::depth, &parameters::shape, &parameters::offset,
                                             &parameters::slice, &parameters::input, &parameters::mix,
                                             &parameters::output };

constexpr size_t parameterCount = parameterTable.size();

// The rows with a knob on the window: every row but the switch's, in table order. Chosen by kind,
// not by place: a sanitizer build cannot compare an address with null at compile time.
inline constexpr auto knobRows = [] {
    constexpr auto hasKnob = [] (const Parameter& row) { return row.kind != Parameter::Kind::toggle; };
    constexpr auto count = [hasKnob] {
        size_t n = 0;
        for (const auto* row : parameterTable)
            if (hasKnob (*row))
                ++n;
        return n;
    }();
    std::array<const Parameter*, count> rows {};
    size_t n = 0;
    for (const auto* row : parameterTable)
        if (hasKnob (*row))
            rows[n++] = row;
    return rows;
}();

// The row of the parameter with this ID; for set-up code, never for the audio thread.
const Parameter& parameterWithId (const juce::String& id);
} // namespace zozaruvi
