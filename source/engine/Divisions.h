#pragma once

#include <array>

// The twenty musical divisions offered by `speed` and `refresh`, in host order.
// A beat is a quarter note; a bar is four beats whatever the time signature.
namespace zozaruvi::divisions
{
constexpr int count = 20;

constexpr std::array<const char*, count> texts { "1/64 T", "1/64",   "1/64 D", "1/32 T", "1/32",  "1/32 D", "1/16 T",
                                                 "1/16",   "1/16 D", "1/8 T",  "1/8",    "1/8 D", "1/4 T",  "1/4",
                                                 "1/4 D",  "1/2 T",  "1/2",    "1/2 D",  "1 BAR", "2 BARS" };

// Triplet, plain and dotted values of 1/64 to 1/2, doubling every three entries, then the bars.
constexpr std::array<float, count> beats { 1.0f / 24.0f, 1.0f / 16.0f, 3.0f / 32.0f, 1.0f / 12.0f, 1.0f / 8.0f,
                                           3.0f / 16.0f, 1.0f / 6.0f,  1.0f / 4.0f,  3.0f / 8.0f,  1.0f / 3.0f,
                                           1.0f / 2.0f,  3.0f / 4.0f,  2.0f / 3.0f,  1.0f,         3.0f / 2.0f,
                                           4.0f / 3.0f,  2.0f,         3.0f,         4.0f,         8.0f };
} // namespace zozaruvi::divisions
