/*
 * Holds the two hex writers to fixed texts: put_hex writes as many digits as the value needs,
 * put_byte_digits two for each byte.
 */
#include "hex_digits.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string hex(std::uint32_t v)
{
    char room[romtext::hex_room] = {};
    return {room, romtext::put_hex(room, v)};
}

TEST(put_hex, lowercase_no_leading_zeros)
{
    // Zero still gives one digit, and the widest value fills eight.
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {0x0, "0"},
        {0x1, "1"},
        {0x9, "9"},
        {0xa, "a"},
        {0xf, "f"},
        {0x10, "10"},
        {0x3f, "3f"},
        {0x1fff, "1fff"},
        {0x8000, "8000"},
        {0xffff, "ffff"},
        {0x10000, "10000"},
        {0x27fff, "27fff"},
        {0x9abcdef0, "9abcdef0"},
        {0xffffffff, "ffffffff"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(hex(value), text);
}

TEST(put_byte_digits, two_per_byte)
{
    // 5 gives 05, keeping the zero that put_hex would drop; the text is exactly two characters
    // with no terminator.
    const std::pair<std::uint8_t, std::string_view> cases[] = {
        {0, "00"}, {5, "05"}, {171, "ab"}, {255, "ff"}};
    for (const auto& [byte, text] : cases) {
        char room[2] = {};
        romtext::put_byte_digits(room, byte);
        EXPECT_EQ(std::string(room, 2), text);
    }
}

}  // namespace
