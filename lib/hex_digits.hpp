// Lowercase hexadecimal, the only radix the ROM files use for computed numbers.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// Number of digits of v without leading zeros; 0 has one digit.
constexpr int hex_width(std::uint32_t v)
{
    return (static_cast<int>(std::bit_width(v | 1U)) + 3) / 4;
}

// Writes two digits per byte, highest byte first; returns the end.
inline char* put_byte_digits(char* out, std::uint8_t b)
{
    std::memcpy(out, byte_digits[b].data(), 2);
    return out + 2;
}

template <typename Value>
concept hex_value = std::same_as<Value, std::uint16_t> || std::same_as<Value, std::uint32_t>;

// Room that put_hex needs at its destination: all the digits of the type.
template <hex_value Value>
inline constexpr std::size_t hex_room_for = 2 * sizeof(Value);
inline constexpr std::size_t hex_room = hex_room_for<std::uint32_t>;

/*
 * Writes v in lowercase hex without leading zeros and returns the end of the digits.
 * The nibbles of v are spread one to a byte of a word twice its size, nibble k in byte k;
 * each byte then becomes its digit at once: '0' plus the nibble, plus 39 more ('a' less
 * '0' less 10) where the nibble is 10 or more, which is where adding 6 carries into bit 4.
 * Swapping the bytes puts the most significant digit first in memory (the word is stored
 * little-endian), and shifting the word drops the leading zeros off its front. The whole
 * word is stored: the caller leaves hex_room_for<Value> bytes at out, and only the
 * returned width of them is meaningful.
 */
template <hex_value Value>
char* put_hex(char* out, Value v)
{
    static_assert(std::endian::native == std::endian::little);
    using word = std::conditional_t<sizeof(Value) == 2, std::uint32_t, std::uint64_t>;
    static_assert(sizeof(word) == hex_room_for<Value>);
    constexpr auto every_byte = [](std::uint64_t pattern) { return static_cast<word>(pattern); };
    word x = v;
    if constexpr (sizeof(Value) == 4)
        x = (x | x << 16) & every_byte(0x0000ffff0000ffffULL);
    x = (x | x << 8) & every_byte(0x00ff00ff00ff00ffULL);
    x = (x | x << 4) & every_byte(0x0f0f0f0f0f0f0f0fULL);
    const word letters = ((x + every_byte(0x0606060606060606ULL)) >> 4) & every_byte(0x0101010101010101ULL);
    x += every_byte(0x3030303030303030ULL) + letters * 39;
    const int width = hex_width(v);
    if constexpr (sizeof(Value) == 4)
        x = __builtin_bswap64(x);
    else
        x = __builtin_bswap32(x);
    x >>= 8 * (static_cast<int>(sizeof x) - width);
    std::memcpy(out, &x, sizeof x);
    return out + width;
}

}  // namespace romtext
