// Lowercase hexadecimal without a prefix: the radix of every number that the programs
// compute into a text.
#pragma once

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

// A byte as exactly two digits, high digit first: 5 is "05", 171 is "ab".
inline char* put_byte_digits(char* out, std::uint8_t byte)
{
    *out++ = hex_digits[byte >> 4];
    *out++ = hex_digits[byte & 0xfU];
    return out;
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
