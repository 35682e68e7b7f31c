// Lowercase hexadecimal, the only radix the ROM files use for computed numbers.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace romtext {

inline constexpr std::array<char, 16> hex_digit{'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

// The two digits of every byte value, high digit first: 5 is "05", 171 is "ab".
inline constexpr std::array<std::array<char, 2>, 256> byte_digits = [] {
    std::array<std::array<char, 2>, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        table[b] = {hex_digit[b >> 4], hex_digit[b & 15]};
    return table;
}();

// Room that put_hex needs at its destination, whatever the value.
inline constexpr std::size_t hex_room = std::numeric_limits<std::uint32_t>::digits / 4;

// Number of digits of v without leading zeros; 0 has one digit.
constexpr int hex_width(std::uint32_t v)
{
    return (std::bit_width(v | 1U) + 3) / 4;
}

// Writes two digits per byte, highest byte first; returns the end.
inline char* put_byte_digits(char* out, std::uint8_t b)
{
    std::memcpy(out, byte_digits[b].data(), 2);
    return out + 2;
}

/*
 * Writes v in lowercase hex without leading zeros and returns the end of the digits.
 * The eight digits are laid into one 64-bit word in memory order (little-endian: the
 * lowest byte is the first character), the word is shifted so that the leading zeros
 * fall off the front, and it is stored whole. The caller leaves hex_room bytes at out;
 * only the returned width of them is meaningful.
 */
inline char* put_hex(char* out, std::uint32_t v)
{
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t word = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint16_t pair = 0;
        std::memcpy(&pair, byte_digits[(v >> (24 - 8 * i)) & 0xffU].data(), 2);
        word |= std::uint64_t{pair} << (16 * i);
    }
    const int width = hex_width(v);
    word >>= 8 * (8 - width);
    std::memcpy(out, &word, sizeof word);
    return out + width;
}

}  // namespace romtext
