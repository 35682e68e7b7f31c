#include "sample_count.hpp"
#include "scratch_project.hpp"
#include "short_swapping.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

struct swap_case {
    std::int32_t value;
    std::int32_t reversed;
};

void PrintTo(const swap_case& c, std::ostream* os)
{
    *os << std::hex << c.value;
}

class mirror : public testing::TestWithParam<swap_case> {};

TEST_P(mirror, low_16_bits)
{
    EXPECT_EQ(patterns::short_swapping(GetParam().value), GetParam().reversed);
}

std::string case_name(std::int32_t v)
{
    char name[16];
    std::snprintf(name, sizeof name, v < 0 ? "minus_%x" : "%x", static_cast<unsigned>(v < 0 ? -v : v));
    return name;
}

INSTANTIATE_TEST_SUITE_P(swap, mirror,
                         testing::Values(swap_case{0x8000, 0x1}, swap_case{0x8001, 0x8001},
                                         swap_case{0x8002, 0x4001}, swap_case{0x8003, 0xc001},
                                         swap_case{0x803f, 0xfc01}, swap_case{0xffff, 0xffff},
                                         swap_case{0x0, 0x0}, swap_case{0x1234, 0x2c48},
                                         // Bits 16 and up take no part; the result is never negative.
                                         swap_case{0x10000, 0x0}, swap_case{0x17fff, 0xfffe},
                                         swap_case{0x27fff, 0xfffe}, swap_case{-1, 0xffff},
                                         swap_case{-0x8000, 0x1}),
                         [](const auto& info) { return case_name(info.param.value); });

// Against a reversal by the text of the bits, for every 16-bit value.
TEST(swap, every_16_bit_value)
{
    for (std::int32_t v = 0; v <= 0xffff; ++v)
        ASSERT_EQ(patterns::short_swapping(v),
                  static_cast<std::int32_t>(testing_support::bits_reversed(static_cast<unsigned>(v))))
            << v;
}

struct token_case {
    const char* name;
    std::string_view token;
    std::int32_t count;  // 0: refused
};

void PrintTo(const token_case& c, std::ostream* os)
{
    *os << c.name;
}

class parse : public testing::TestWithParam<token_case> {};

// Only the eleven tokens as written give a count.
TEST_P(parse, gives)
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
    token, parse,
    testing::Values(token_case{"128", "128", 128}, token_case{"256", "256", 256},
                    token_case{"512", "512", 512}, token_case{"1k", "1k", 1024}, token_case{"2k", "2k", 2048},
                    token_case{"4k", "4k", 4096}, token_case{"8k", "8k", 8192},
                    token_case{"16k", "16k", 16384}, token_case{"32k", "32k", 32768},
                    token_case{"64k", "64k", 65536}, token_case{"128k", "128k", 131072},
                    token_case{"upper_k", "1K", 0}, token_case{"in_full", "1024", 0},
                    token_case{"leading_space", " 128", 0}, token_case{"trailing_space", "128 ", 0},
                    token_case{"leading_zero", "0128", 0}, token_case{"upper_128K", "128K", 0},
                    token_case{"empty", "", 0}, token_case{"k_alone", "k", 0},
                    token_case{"prefix_of_128", "12", 0}, token_case{"line_feed", "1k\n", 0},
                    token_case{"too_large", "256k", 0}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST(file_name, token_and_suffix)
{
    EXPECT_STREQ(patterns::pattern_file_name("128", "tsp.txt").data(), "128tsp.txt");
    EXPECT_STREQ(patterns::pattern_file_name("128", "tgsp.txt").data(), "128tgsp.txt");
    EXPECT_STREQ(patterns::pattern_file_name("128k", "tsp.txt").data(), "128ktsp.txt");
    EXPECT_STREQ(patterns::pattern_file_name("128k", "tgsp.txt").data(), "128ktgsp.txt");
}

}  // namespace
