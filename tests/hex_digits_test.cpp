#include "hex_digits.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

template <typename Value>
std::string hex(Value v)
{
    char room[romtext::hex_room_for<Value>] = {};
    const char* end = romtext::put_hex(room, v);
    return {room, static_cast<std::size_t>(end - room)};
}

TEST(put_hex, writes_lowercase_digits_without_leading_zeros)
{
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
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(hex(value), text);
        if (value <= 0xffff) {
            EXPECT_EQ(hex(static_cast<std::uint16_t>(value)), text);
        }
    }
}

TEST(byte_digits, are_two_per_byte)
{
    EXPECT_EQ(std::string(romtext::byte_digits[0].data(), 2), "00");
    EXPECT_EQ(std::string(romtext::byte_digits[5].data(), 2), "05");
    EXPECT_EQ(std::string(romtext::byte_digits[171].data(), 2), "ab");
    EXPECT_EQ(std::string(romtext::byte_digits[255].data(), 2), "ff");
}

}  // namespace
