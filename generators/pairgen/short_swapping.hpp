// The 16-bit bit reversal of the pair pattern.
#pragma once

#include <array>
#include <cstdint>

namespace patterns {

// Each byte value with its eight bits in reverse order.
inline constexpr std::array<std::uint8_t, 256> reversed_byte = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned bit = 0; bit < 8; ++bit)
            table[b] |= static_cast<std::uint8_t>(((b >> bit) & 1U) << (7 - bit));
    return table;
}();

// Bit k of v, for k from 0 to 15, becomes bit 15 - k of the result; higher bits of v
// take no part, and the result is never sign-extended: it is 0 to ffff.
constexpr std::int32_t short_swapping(std::int32_t v)
{
    const auto bits = static_cast<std::uint32_t>(v);
    return reversed_byte[bits & 0xffU] << 8 | reversed_byte[(bits >> 8) & 0xffU];
}

}  // namespace patterns
