#pragma once

#include "parameters/Parameters.h"
#include "parameters/Settings.h"

#include <array>

// What a screen reader says of each control besides its title and value: one line on what it does
// in the sound. A control's title is its row's name; a setting has no name of its own in its row,
// so it is given here beside its description.
namespace zozaruvi::descriptions
{
struct ParameterDescription
{
    const Parameter* row = nullptr;
    const char* text = "";
};

// In the parameter table's order; the editor tests check that every row has one.
inline constexpr std::array parameterDescriptions {
    ParameterDescription { .row = &parameters::on,
                           .text = "Switches the turntable effect; off leaves only the dry share of the mix" },
    ParameterDescription { .row = &parameters::speed,
                           .text = "Length of the gesture caught and scratched each cycle, as a note value" },
    ParameterDescription { .row = &parameters::refresh,
                           .text = "Length of the cycle, how often a new gesture is caught, as a note value" },
    ParameterDescription { .row = &parameters::depth,
                           .text = "How far the replay departs from a straight one; at 100 it brakes to a standstill" },
    ParameterDescription { .row = &parameters::shape,
                           .text = "Form of the braking and spin-up curves, smooth at 0 and overshooting at 100" },
    ParameterDescription { .row = &parameters::offset,
                           .text = "Where the gesture starts within each cycle, as a share of the cycle" },
    ParameterDescription { .row = &parameters::slice,
                           .text = "Lets the dry input through over the gesture's start, or its end when negative" },
    ParameterDescription { .row = &parameters::input, .text = "Gain into the effect and its soft clipper" },
    ParameterDescription { .row = &parameters::mix, .text = "Balance between the dry input and the effect" },
    ParameterDescription { .row = &parameters::output, .text = "Output gain, before the final soft clipper" },
};

// The row's description; empty for a row without one. For set-up code.
inline const char* of (const Parameter& row)
{
    for (const auto& description : parameterDescriptions)
        if (description.row == &row)
            return description.text;
    return "";
}

// What a value label says it takes, by its row's kind.
inline const char* valueEntryOf (const Parameter& row)
{
    return row.kind == Parameter::Kind::division ? "Type a note value exactly as shown, such as 1/4 D or 2 BARS"
                                                 : "Type a number; a unit after it is ignored";
}

struct SettingDescription
{
    const char* title = "";
    const char* text = "";
};

// One per setting's type, so that a setting without its words fails to compile.
constexpr SettingDescription of (const Setting<CycleStart>&)
{
    return { .title = "Cycle start", .text = "Where the cycles start: counted from play start or on the song's bars" };
}

constexpr SettingDescription of (const Setting<Stops>&)
{
    return { .title = "Stops",
             .text = "How the replay stops: hard, at full level, or natural, fading as a slowing record does" };
}
} // namespace zozaruvi::descriptions
