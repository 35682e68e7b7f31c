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
 * The digit pairs of v's bytes, highest byte first, are laid into one word in memory
 * order (the word is little-endian: its lowest byte is the first character); shifting
 * the word right drops the leading zeros off its front, and the word is stored whole.
 * The caller leaves hex_room_for<Value> bytes at out; only the returned width of them
 * is meaningful.
 */
template <hex_value Value>
char* put_hex(char* out, Value v)
{
    static_assert(std::endian::native == std::endian::little);
    using word = std::conditional_t<sizeof(Value) == 2, std::uint32_t, std::uint64_t>;
    static_assert(sizeof(word) == hex_room_for<Value>);
    constexpr int bytes = sizeof(Value);
    word x = 0;
#pragma GCC unroll 4
    for (int i = 0; i < bytes; ++i) {
        std::uint16_t pair = 0;
        std::memcpy(&pair, byte_digits[(v >> (8 * (bytes - 1 - i))) & 0xffU].data(), 2);
        x |= word{pair} << (16 * i);
    }
    const int width = hex_width(v);
    x >>= 8 * (2 * bytes - width);
    std::memcpy(out, &x, sizeof x);
    return out + width;
}

}  // namespace romtext
