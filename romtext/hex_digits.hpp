// Lowercase hexadecimal without a prefix: the radix of every number that the programs
// compute into a text.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace romtext {

inline constexpr std::string_view hex_digits = "0123456789abcdef";

// Room for the digits of any 32-bit number.
inline constexpr std::size_t hex_room = 8;

// v without leading zeros (0 is "0"); returns the end of the digits.
inline char* put_hex(char* out, std::uint32_t v)
{
    return std::to_chars(out, out + hex_room, v, 16).ptr;
}

// Each byte's value as a hexadecimal digit, either case; -1 for a byte that is none.
inline constexpr std::array<std::int8_t, 256> hex_digit_values = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t d = 0; d < hex_digits.size(); ++d)
        table[static_cast<unsigned char>(hex_digits[d])] = static_cast<std::int8_t>(d);
    for (std::size_t d = 10; d < hex_digits.size(); ++d)
        table[static_cast<unsigned char>("ABCDEF"[d - 10])] = static_cast<std::int8_t>(d);
    return table;
}();

// Each byte's two digits, high digit first: 5 is "05", 171 is "ab".
inline constexpr std::array<std::array<char, 2>, 256> byte_digits = [] {
    std::array<std::array<char, 2>, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = {hex_digits[byte >> 4], hex_digits[byte & 0xfU]};
    return table;
}();

// A byte as exactly two digits.
inline char* put_byte_digits(char* out, std::uint8_t byte)
{
    return std::copy_n(byte_digits[byte].data(), 2, out);
}

// v without leading zeros, written to out.
inline void write_hex(std::FILE* out, std::uint32_t v)
{
    std::array<char, hex_room> digits;
    const char* end = put_hex(digits.data(), v);
    for (const char* p = digits.data(); p != end; ++p)
        putc_unlocked(*p, out);
}

}  // namespace romtext
