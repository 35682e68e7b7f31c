// A pattern's text is made in one static block and handed to the file a block at a
// time: a stdio call for each number would cost more than making the number.
#pragma once

#include "hex_digits.hpp"

#include <array>
#include <cstddef>
#include <cstdio>

namespace patterns {

// The most that one step of a pattern adds: two numbers and a space before each.
inline constexpr std::size_t step_room = 2 * (romtext::hex_room + 1);

// Handed over once this full; a step's room more, so that the step that fills it fits.
inline constexpr std::size_t text_block_size = 4096;
inline std::array<char, text_block_size + step_room> text_block;

// Hands the text made, from the block's start to end, to out.
inline void hand_over(std::FILE* out, const char* end)
{
    std::fwrite(text_block.data(), 1, static_cast<std::size_t>(end - text_block.data()), out);
}

// Hands the text over once the block is full; returns where the next text goes.
inline char* hand_over_when_full(std::FILE* out, char* end)
{
    if (end < text_block.data() + text_block_size)
        return end;
    hand_over(out, end);
    return text_block.data();
}

}  // namespace patterns
