/*
 * Checks the pieces that patterns are built from: the reversal of a value's low 16 bits, the
 * counter kept as hex text, the parsing of a sample-count token and the building of a file name.
 * The reversal is first held against fixed pairs and a bit-text reversal. The text tests then take
 * it, with put_hex, as the reference for the counter and its partner, so a fault in either
 * reference shows there as well.
 */
#include "counting_text.hpp"
#include "hex_digits.hpp"
#include "pattern_run.hpp"
#include "sample_count.hpp"
#include "scratch_project.hpp"
#include "short_swapping.hpp"

#include <array>
#include <gtest/gtest.h>
#include <string>

namespace {

struct swap_case {
    std::int32_t value;
    std::int32_t reversed;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case with it; without it
// the struct would show as raw bytes. A negative value shows in two's complement, -1 as ffffffff.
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
    // A test name may hold only letters, digits and underscores, so the sign is spelled out:
    // -0x8000 becomes minus_8000, distinct from the 8000 of 0x8000.
    std::snprintf(name, sizeof name, v < 0 ? "minus_%x" : "%x", static_cast<unsigned>(v < 0 ? -v : v));
    return name;
}

// Bit n moves to bit 15 - n: 0x8002 has bits 15 and 1 set, which land on 0 and 14, giving 0x4001.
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

std::string text_of(const patterns::counting_text& c)
{
    // The call below fills the array before the string is built from it, and the string copies the
    // characters, so the array can stay local.
    std::array<char, 16> text{};
    return {text.data(), patterns::put_text(text.data(), c)};
}

std::string hex_of(std::uint32_t v)
{
    std::array<char, romtext::hex_room> text{};
    return {text.data(), romtext::put_hex(text.data(), v)};
}

struct step_case {
    std::uint32_t from;
    std::string_view next;
};

class count_up : public testing::TestWithParam<step_case> {};

// The carries, and a text that grows by a digit.
TEST_P(count_up, carries)
{
    patterns::counting_text c = patterns::counting_from(GetParam().from);
    EXPECT_EQ(text_of(c), hex_of(GetParam().from));
    patterns::count_up(c);
    EXPECT_EQ(text_of(c), GetParam().next);
}

// In 0x80ff both trailing f digits turn to 0 and the carry stops at the next digit, giving 8100;
// in 0xffff it runs off the front, so the text gains a digit.
INSTANTIATE_TEST_SUITE_P(text, count_up,
                         testing::Values(step_case{0x0, "1"}, step_case{0x9, "a"}, step_case{0xf, "10"},
                                         step_case{0x8000, "8001"}, step_case{0x80ff, "8100"},
                                         step_case{0x8fff, "9000"}, step_case{0xffff, "10000"},
                                         step_case{0x27ffe, "27fff"}, step_case{0xfffffff, "10000000"}),
                         [](const auto& info) {
                             // The starting values stay below 0x80000000, so the cast gives no
                             // negative number and no minus_ in a name.
                             return case_name(static_cast<std::int32_t>(info.param.from));
                         });

// Every value of the patterns, counted as text from 0 up to past the largest, and its
// partner made from that text: as the numbers give them.
TEST(text, every_value_and_partner)
{
    patterns::counting_text c = patterns::counting_from(0);
    // The number and the text step together, and c is never rebuilt from v, so a wrong carry would
    // stay in it; the assertions end the test at the first mismatch.
    for (std::uint32_t v = 0; v < patterns::first_count_value + 131072; ++v, patterns::count_up(c)) {
        ASSERT_EQ(text_of(c), hex_of(v));
        std::array<char, 16> partner{};
        const char* const start = partner.data();
        const char* end = patterns::put_swapped_text(partner.data(), c);
        ASSERT_EQ(std::string(start, end),
                  hex_of(static_cast<std::uint32_t>(patterns::short_swapping(static_cast<std::int32_t>(v)))))
            << std::hex << v;
    }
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
    // Zero can mark a refusal because no accepted token stands for it.
    if (GetParam().count == 0) {
        EXPECT_FALSE(count.has_value());
    } else {
        ASSERT_TRUE(count.has_value());
        EXPECT_EQ(*count, GetParam().count);
    }
}

// Names are kept apart from tokens, as an empty token or one with a space can't be a test name.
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
    // The longest token and suffix here: 12 characters before the terminator that EXPECT_STREQ
    // relies on.
    EXPECT_STREQ(patterns::pattern_file_name("128k", "tgsp.txt").data(), "128ktgsp.txt");
}

}  // namespace
