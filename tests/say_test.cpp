#include "say.hpp"

#include <array>
#include <gtest/gtest.h>
#include <string>

namespace {

struct name_case {
    const char* name;
    std::string bytes;
    std::string shown;
};

void PrintTo(const name_case& c, std::ostream* os)
{
    *os << c.name;
}

const name_case name_cases[] = {
    {"ascii", "tone 1.txt", "tone 1.txt"},
    {"utf8_and_space",
     "donn\xc3\xa9"
     "es 1.txt",
     "donn\xc3\xa9"
     "es 1.txt"},
    {"three_and_four_bytes", "\xe2\x82\xac\xf0\x9f\x8e\xb5", "\xe2\x82\xac\xf0\x9f\x8e\xb5"},
    {"escape_sequence", "a\x1b[2Jb", "a\\x1b[2Jb"},
    {"line_feed_and_del", "a\nb\x7f", "a\\x0ab\\x7f"},
    {"c1_control",
     "a\xc2\x9b"
     "2J",
     "a\\xc2\\x9b2J"},
    {"no_break_space_kept",
     "a\xc2\xa0"
     "b",
     "a\xc2\xa0"
     "b"},
    {"lone_continuation", "a\x80", "a\\x80"},
    {"overlong_slash", "\xc0\xaf", "\\xc0\\xaf"},
    {"overlong_three", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"past_u10ffff", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"cut_short", "ab\xe2\x82", "ab\\xe2\\x82"},
    // The ends of a continuation byte's range, and one past each.
    {"continued_from_80", "\xe2\x82\x80\xf0\x90\x80\x80", "\xe2\x82\x80\xf0\x90\x80\x80"},
    {"continued_to_bf", "\xe2\x82\xbf\xf4\x8f\xbf\xbf", "\xe2\x82\xbf\xf4\x8f\xbf\xbf"},
    {"continued_by_7f", "\xe2\x82\x7f", "\\xe2\\x82\\x7f"},
    {"continued_by_c0", "\xf0\x90\x80\xc0", "\\xf0\\x90\\x80\\xc0"},
    {"latin1_byte", "caf\xe9.wav", "caf\\xe9.wav"},
};

class shown : public testing::TestWithParam<name_case> {};

TEST_P(shown, as)
{
    const name_case& c = GetParam();
    EXPECT_EQ(command_line::shown_name(c.bytes), c.shown);
    std::array<char, 64> text{};
    command_line::escape_name(text, c.bytes);
    EXPECT_EQ(std::string{text.data()}, c.shown);
}

INSTANTIATE_TEST_SUITE_P(name, shown, testing::ValuesIn(name_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// Cut to fit, an escape or a character is whole or left out, and the text ends.
TEST(escaped, cut_to_fit)
{
    std::array<char, 8> text{};
    command_line::escape_name(text,
                              "ab\x1b"
                              "cd");
    EXPECT_EQ(std::string{text.data()}, "ab\\x1bc");
    command_line::escape_name(text, "abcd\x1b");  // its four characters and the end don't fit
    EXPECT_EQ(std::string{text.data()}, "abcd");
    command_line::escape_name(text, "abc\x1b");
    EXPECT_EQ(std::string{text.data()}, "abc\\x1b");
    command_line::escape_name(text, "abcdef\xc3\xa9");
    EXPECT_EQ(std::string{text.data()}, "abcdef");
    std::size_t length = 0;
    command_line::append_name(text, length, "abcdef");
    command_line::append_words(text, length, "xyz");
    EXPECT_EQ(std::string{text.data()}, "abcdefx");
    EXPECT_EQ(length, 7U);
}

// Four names shown in one line stay each its own.
TEST(escaped, four_in_a_line)
{
    const char* a = command_line::shown_name("a\n");
    const char* b = command_line::shown_name("b");
    const char* c = command_line::shown_name("c");
    const char* d = command_line::shown_name("d\x7f");
    EXPECT_EQ(std::string{a} + b + c + d, "a\\x0abcd\\x7f");
}

// Printed, a name of any length is escaped whole, a character never split.
TEST(escaped, printed_long)
{
    // Pieces of the name fall at every place of a character: its lead byte, after it.
    std::string name = "a";
    std::string shown = "a";
    for (int i = 0; i < 300; ++i) {
        name += "\xc3\xa9\x01\xe2\x82\xac";
        shown += "\xc3\xa9\\x01\xe2\x82\xac";
    }
    std::FILE* to = std::tmpfile();
    ASSERT_NE(to, nullptr);
    command_line::print_name(to, name);
    std::rewind(to);
    std::string read(shown.size() + 16, '\0');
    read.resize(std::fread(read.data(), 1, read.size(), to));
    std::fclose(to);
    EXPECT_EQ(read, shown);
}

}  // namespace
