#include "pattern_text.hpp"
#include "sample_count.hpp"
#include "short_swapping.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

struct swap_case {
    std::int32_t value;
    std::int32_t reversed;
};

class short_swapping : public testing::TestWithParam<swap_case> {};

TEST_P(short_swapping, mirrors_the_low_16_bits)
{
    EXPECT_EQ(patterns::short_swapping(GetParam().value), GetParam().reversed);
}

INSTANTIATE_TEST_SUITE_P(values, short_swapping,
                         testing::Values(swap_case{0x8000, 0x1}, swap_case{0x8001, 0x8001},
                                         swap_case{0x8002, 0x4001}, swap_case{0x8003, 0xc001},
                                         swap_case{0x803f, 0xfc01}, swap_case{0xffff, 0xffff},
                                         swap_case{0x0, 0x0}, swap_case{0x1234, 0x2c48},
                                         // Bits 16 and up take no part; the result is never negative.
                                         swap_case{0x10000, 0x0}, swap_case{0x17fff, 0xfffe},
                                         swap_case{0x27fff, 0xfffe}, swap_case{-1, 0xffff},
                                         swap_case{-0x8000, 0x1}),
                         [](const auto& info) { return "x" + std::to_string(info.index); });

TEST(short_swapping, undoes_itself_for_every_16_bit_value)
{
    for (std::int32_t v = 0; v <= 0xffff; ++v)
        ASSERT_EQ(patterns::short_swapping(patterns::short_swapping(v)), v) << v;
}

struct token_case {
    std::string_view token;
    std::int32_t count;  // 0: refused
};

class parse_sample_count : public testing::TestWithParam<token_case> {};

TEST_P(parse_sample_count, accepts_only_the_eleven_tokens_as_written)
{
    const auto count = patterns::parse_sample_count(GetParam().token);
    if (GetParam().count == 0) {
        EXPECT_FALSE(count.has_value());
    } else {
        ASSERT_TRUE(count.has_value());
        EXPECT_EQ(*count, GetParam().count);
    }
}

INSTANTIATE_TEST_SUITE_P(
    tokens, parse_sample_count,
    testing::Values(token_case{"128", 128}, token_case{"256", 256}, token_case{"512", 512},
                    token_case{"1k", 1024}, token_case{"2k", 2048}, token_case{"4k", 4096},
                    token_case{"8k", 8192}, token_case{"16k", 16384}, token_case{"32k", 32768},
                    token_case{"64k", 65536}, token_case{"128k", 131072}, token_case{"1K", 0},
                    token_case{"1024", 0}, token_case{" 128", 0}, token_case{"128 ", 0},
                    token_case{"0128", 0}, token_case{"128K", 0}, token_case{"", 0}, token_case{"k", 0},
                    token_case{"12", 0}, token_case{"1k\n", 0}, token_case{"256k", 0}),
    [](const auto& info) { return "t" + std::to_string(info.index); });

TEST(pattern_file_name, is_the_token_and_the_suffix)
{
    EXPECT_STREQ(patterns::pattern_file_name("128", "tsp.txt").data(), "128tsp.txt");
    EXPECT_STREQ(patterns::pattern_file_name("128", "tgsp.txt").data(), "128tgsp.txt");
    EXPECT_STREQ(patterns::pattern_file_name("128k", "tsp.txt").data(), "128ktsp.txt");
    EXPECT_STREQ(patterns::pattern_file_name("128k", "tgsp.txt").data(), "128ktgsp.txt");
}

// The lead digits are copied for 16 values and formatted anew at every 16th: the text is
// right across those steps, and where the number of digits grows.
TEST(counting_text, writes_every_value_across_lead_and_width_changes)
{
    for (const std::uint32_t first : {0x0U, 0x8000U, 0xfff0U, 0xffff5U, 0xfffffff0U}) {
        patterns::counting_text c = patterns::start_counting(first);
        for (std::uint32_t v = first; v - first < 40 && v >= first; ++v) {
            char text[patterns::count_room + 1] = {};
            *patterns::put_count(text, c) = '\0';
            char expected[16];
            std::snprintf(expected, sizeof expected, "%x", v);
            ASSERT_STREQ(text, expected);
        }
    }
}

}  // namespace
