// The 16-bit bit reversal of the pair pattern.
#pragma once

#include "counting_text.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace patterns {

// Bit k of v, for k from 0 to 15, becomes bit 15 - k of the result; higher bits of v
// take no part, and the result is never sign-extended: it is 0 to ffff. One term per
// bit: the bit shifted to its mirror place and masked to it.
constexpr std::int32_t short_swapping(std::int32_t v)
{
    const auto b = static_cast<std::uint32_t>(v);
    const std::uint32_t reversed =
        (b << 15 & 0x8000U) | (b << 13 & 0x4000U) | (b << 11 & 0x2000U) | (b << 9 & 0x1000U) |
        (b << 7 & 0x0800U) | (b << 5 & 0x0400U) | (b << 3 & 0x0200U) | (b << 1 & 0x0100U) |
        (b >> 1 & 0x0080U) | (b >> 3 & 0x0040U) | (b >> 5 & 0x0020U) | (b >> 7 & 0x0010U) |
        (b >> 9 & 0x0008U) | (b >> 11 & 0x0004U) | (b >> 13 & 0x0002U) | (b >> 15 & 0x0001U);
    return static_cast<std::int32_t>(reversed);
}

// Each digit with its four bits reversed: 1 is 8, 3 is c.
inline constexpr std::array<char, 256> reversed_digits = [] {
    std::array<char, 256> table{};
    for (std::size_t d = 0; d < romtext::hex_digits.size(); ++d)
        table[static_cast<unsigned char>(romtext::hex_digits[d])] =
            romtext::hex_digits[static_cast<std::size_t>(short_swapping(static_cast<std::int32_t>(d)) >> 12)];
    return table;
}();

// The text of short_swapping(value), made from the value's text: its last four digits
// in reverse order, each reversed, without leading zeros (a 0 reversed stays 0).
inline char* put_swapped_text(char* out, const counting_text& value)
{
    const std::size_t last = value.digits.size() - 1;
    const std::size_t fourth_last = last - 3;
    std::size_t i = last;
    while (i > fourth_last && value.digits[i] == '0')
        --i;
    for (; i >= fourth_last; --i)
        *out++ = reversed_digits[static_cast<unsigned char>(value.digits[i])];
    return out;
}

}  // namespace patterns
