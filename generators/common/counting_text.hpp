// A counting value kept as its text, lowercase hexadecimal without leading zeros as
// romtext::put_hex writes it: the next value changes the last digit, and the digits
// before it only where that one was f, so a step costs a digit or two, not a conversion.
#pragma once

#include "hex_digits.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace patterns {

struct counting_text {
    // The text at the end; zeros before it, so that the low digits are always there.
    std::array<char, romtext::hex_room> digits;
    std::size_t first;  // where the text starts
};

// Each digit's successor; f has none, it carries.
inline constexpr std::array<char, 256> next_digits = [] {
    std::array<char, 256> table{};
    for (std::size_t d = 0; d + 1 < romtext::hex_digits.size(); ++d)
        table[static_cast<unsigned char>(romtext::hex_digits[d])] = romtext::hex_digits[d + 1];
    return table;
}();

counting_text counting_from(std::uint32_t value);

// One up. Past ffffffff it would need a ninth digit: the patterns stay far below.
inline void count_up(counting_text& c)
{
    std::size_t i = c.digits.size() - 1;
    for (; c.digits[i] == 'f'; --i) {
        c.digits[i] = '0';
        if (i == c.first) {
            c.digits[--c.first] = '1';
            return;
        }
    }
    c.digits[i] = next_digits[static_cast<unsigned char>(c.digits[i])];
}

// Copies the text to out; returns the end of it.
inline char* put_text(char* out, const counting_text& c)
{
    for (std::size_t i = c.first; i < c.digits.size(); ++i)
        *out++ = c.digits[i];
    return out;
}

}  // namespace patterns
