#pragma once

// Where every control sits on the window's fixed 800 x 500 face, in window pixels. The editor
// lays its children out from this table and the artwork program draws the skins' knobs, platters
// and badge under the same rectangles, so the two cannot drift apart.
namespace zozaruvi::layout
{
struct Area
{
    int x, y, width, height;

    constexpr float centreX() const { return (float) x + (float) width * 0.5f; }
    constexpr float centreY() const { return (float) y + (float) height * 0.5f; }
};

// A knob and the value label above it.
struct Control
{
    Area knob, label;
};

// Inline: the parameter table holds their addresses, so each needs one definition in the program.
inline constexpr int windowWidth = 800, windowHeight = 500;

inline constexpr Area onButton { 377, 151, 47, 23 };

// The two platters.
inline constexpr Control speed { { 65, 149, 166, 166 }, { 76, 88, 145, 25 } };
inline constexpr Control refresh { { 569, 149, 166, 166 }, { 579, 88, 145, 25 } };

// Under the REFRESH caption: where the cycles start, the line that shows it and the area that
// opens its menu (the caption and the line).
inline constexpr Area cycleStartText { 569, 356, 166, 14 };
inline constexpr Area cycleStartMenu { 569, 334, 166, 38 };

// The same under the SPEED caption, for how the replay stops.
inline constexpr Area stopsText { 65, 356, 166, 14 };
inline constexpr Area stopsMenu { 65, 334, 166, 38 };

// The 2 x 2 block in the middle.
inline constexpr Control depth { { 334, 229, 38, 38 }, { 320, 212, 64, 13 } };
inline constexpr Control shape { { 429, 229, 38, 38 }, { 415, 212, 64, 13 } };
inline constexpr Control offset { { 334, 309, 38, 38 }, { 320, 293, 64, 13 } };
inline constexpr Control slice { { 429, 309, 38, 38 }, { 415, 293, 64, 13 } };

// Along the bottom edge.
inline constexpr Control input { { 46, 414, 38, 38 }, { 33, 397, 64, 13 } };
inline constexpr Control mix { { 375, 414, 38, 38 }, { 362, 397, 64, 13 } };
inline constexpr Control output { { 703, 414, 38, 38 }, { 690, 397, 64, 13 } };
} // namespace zozaruvi::layout
