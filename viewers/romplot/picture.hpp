// romplot's picture: its layout, its title's lines, and the SVG text that every name and
// word in it goes through. Each view draws into the plot within these margins.
#pragma once

#include "rom_samples.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace romplot {

// The picture, in pixels: the plot inside its margins.
inline constexpr int picture_width = 960;
inline constexpr int picture_height = 540;
inline constexpr int plot_left = 84;
inline constexpr int plot_top = 48;
inline constexpr int plot_width = 852;
inline constexpr int plot_height = 432;
inline constexpr const char* data_colour = "#1f4fd0";

// The samples drawn: count of them from first on, their own index axis first to
// first + count - 1.
struct sample_range {
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// Where sample i of count falls across the plot (one alone in the middle).
double x_of(std::int32_t i, std::int32_t count);

// Text for an SVG text node, as a file name may hold it: the markup characters as
// entities, and each byte that is no UTF-8 and each character that is not shown as
// U+FFFD, so that every XML parser reads the picture.
void put_text(std::string_view text);

// A line of a title's words, made before it is written, so that its size can fit it.
struct title_line {
    std::array<char, 512> text{};
    std::size_t length = 0;
};

[[gnu::format(printf, 2, 3)]] void add_to(title_line& line, const char* format, ...);

// The title's words after what is drawn: a narrower table's sample width, and the
// define file's macro (none where null).
void add_title_tail(title_line& line, const viewers::rom_samples& samples, const char* macro);

// The picture's start and its title: the file's name, then rest, at baseline y.
void begin_picture(const char* name, const title_line& rest, int y = 28);

// A title's second line, below a first at baseline 22.
void put_second_title(const title_line& line);

}  // namespace romplot
