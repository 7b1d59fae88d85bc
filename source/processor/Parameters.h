#pragma once

#include "editor/Layout.h"
#include "engine/TurntableEngine.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Parameter IDs and display names, shared by the processor and the editor. Hosts automate and
// projects store the parameters by these IDs, so they never change.
namespace zozaruvi::ids
{
extern const juce::String on, speed, refresh, depth, shape, offset, slice, input, mix, output;
}

namespace zozaruvi::names
{
extern const juce::String on, speed, refresh, depth, shape, offset, slice, input, mix, output;
}

namespace zozaruvi
{
constexpr int parameterVersionHint = 1;

constexpr size_t parameterCount = 10;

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

// Stores a parameter's real value into the engine member `member`, read the way the member's
// type asks: a switch is on from 0.5, a division index is the value truncated, a number is kept.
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

    const juce::String& id;
    const juce::String& name;
    Kind kind;

    // The real range and default: 0 or 1 for a toggle, a division index for a division.
    float start, end, defaultValue;

    // The unit the value is measured in, as the editor's labels show it after the number.
    const char* unit;

    // The host's text conversions; nullptr keeps the framework's own.
    juce::String (*valueToText) (float value, int maximumLength);
    float (*textToValue) (const juce::String& text);

    // Writes the real value into the engine member the parameter drives.
    void (*feed) (TurntableEngine& engine, float realValue) noexcept;

    // The knob and value label on the window, and the knob's caption in the artwork; none for
    // the switch, whose place is the badge (`layout::onButton`).
    const layout::Control* place = nullptr;
    const char* caption = "";
};

// In host order, which is also the order of the saved state and of the engine push.
inline const std::array<Parameter, parameterCount> parameterTable { {
    { ids::on, names::on, Parameter::Kind::toggle, 0.0f, 1.0f, 1.0f, "", nullptr, nullptr,
      feedEngine<&TurntableEngine::on>, nullptr, "" },
    { ids::speed, names::speed, Parameter::Kind::division, 0.0f, lastDivision, 7.0f, "", nullptr, nullptr,
      feedEngine<&TurntableEngine::speedIndex>, &layout::speed, "SPEED" },
    { ids::refresh, names::refresh, Parameter::Kind::division, 0.0f, lastDivision, 16.0f, "", nullptr, nullptr,
      feedEngine<&TurntableEngine::refreshIndex>, &layout::refresh, "REFRESH" },
    // `depth` and `shape` keep the framework's text, a number without its unit.
    { ids::depth, names::depth, Parameter::Kind::number, 0.0f, 100.0f, 100.0f, " %", nullptr, numberFromText,
      feedEngine<&TurntableEngine::depth>, &layout::depth, "DEPTH" },
    { ids::shape, names::shape, Parameter::Kind::number, 0.0f, 100.0f, 50.0f, " %", nullptr, numberFromText,
      feedEngine<&TurntableEngine::shape>, &layout::shape, "SHAPE" },
    { ids::offset, names::offset, Parameter::Kind::number, 0.0f, 100.0f, 0.0f, " %", percentText, numberFromText,
      feedEngine<&TurntableEngine::offset>, &layout::offset, "OFFSET" },
    { ids::slice, names::slice, Parameter::Kind::number, -100.0f, 100.0f, 0.0f, " %", percentText, numberFromText,
      feedEngine<&TurntableEngine::slice>, &layout::slice, "SLICE" },
    { ids::input, names::input, Parameter::Kind::number, -24.0f, 24.0f, 0.0f, " dB", decibelText, numberFromText,
      feedEngine<&TurntableEngine::input>, &layout::input, "IN" },
    { ids::mix, names::mix, Parameter::Kind::number, 0.0f, 100.0f, 100.0f, " %", percentText, numberFromText,
      feedEngine<&TurntableEngine::mix>, &layout::mix, "MIX" },
    { ids::output, names::output, Parameter::Kind::number, -24.0f, 24.0f, 0.0f, " dB", decibelText, numberFromText,
      feedEngine<&TurntableEngine::output>, &layout::output, "OUT" },
} };

// The row of the parameter with this ID; for set-up code, never for the audio thread.
const Parameter& parameterWithId (const juce::String& id);
} // namespace zozaruvi
