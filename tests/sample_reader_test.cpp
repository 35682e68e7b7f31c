/*
 * Writes texts to a temporary file, has romtext::read_samples read them into a store, and checks
 * the samples, outcome, line and excerpt it reports. The tables of accepted, refused and very long
 * words run through parameterized tests, and read_text does the file work for them. The tests
 * after the tables go to the edges instead: a full store, words cut by the end of a read block,
 * and a stream that cannot be read. Texts too large to spell out are built by repeating characters
 * or by testing_support::ramp_text.
 */
#include "sample_reader.hpp"

#include "scratch_project.hpp"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using romtext::reading_outcome;
using romtext::sample_reading;
using romtext::sample_store;
using namespace std::string_view_literals;

// What one read gave: the report, and the samples copied out so that they outlive the store.
struct read_back {
    sample_reading reading;
    std::vector<std::uint16_t> samples;
};

// Joins byte pairs, low byte first: 0x01 then 0x80 gives 0x8001. The byte count must be even,
// because each step also takes the byte after b.
std::vector<std::uint16_t> samples_of(const sample_store& store, std::int32_t byte_count)
{
    std::vector<std::uint16_t> samples;
    for (std::int32_t b = 0; b < byte_count; b += 2)
        samples.push_back(static_cast<std::uint16_t>(store[b] | store[b + 1] << 8));
    return samples;
}

// The text read from an open file, as romweave reads its input.
read_back read_text(std::string_view text)
{
    // tmpfile opens the stream in binary update mode, so carriage returns and NUL bytes reach the
    // reader as written.
    std::FILE* file = std::tmpfile();
    EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    // A stream must be repositioned between writing and reading; without this the reader would
    // also start at the end of the text.
    std::rewind(file);
    auto store = std::make_unique<sample_store>();
    read_back back;
    back.reading = romtext::read_samples(file, *store);
    // Taken whatever the outcome, so a refused text still shows the numbers stored before the bad
    // word.
    back.samples = samples_of(*store, back.reading.byte_count);
    std::fclose(file);
    return back;
}

// Goes by the stored length rather than a terminator, so an excerpt with a NUL byte inside
// compares in full.
std::string excerpt_of(const sample_reading& r)
{
    return {r.excerpt.data(), r.excerpt_length};
}

struct accepted_case {
    const char* name;
    std::string_view text;
    std::vector<std::uint16_t> samples;
};

// Values keep their low 16 bits, and a minus sign negates them: 17fff gives 7fff, and -10001 gives
// ffff because 0001 is what remains to negate. Texts without any number are accepted too, with no
// samples.
const accepted_case accepted_cases[] = {
    {"empty", "", {}},
    {"white_space_only", " \t\r\n\v\f ", {}},
    {"canonical", "8000 8001 7fff", {0x8000, 0x8001, 0x7fff}},
    {"mixed_spaces", "\t 8000\n\n8001\r\n\v\f  8002 \n", {0x8000, 0x8001, 0x8002}},
    {"crlf_lines", "8000\r\n8001\r\n", {0x8000, 0x8001}},
    {"prefix_and_case",
     "80ab 0x80ab 0X80AB 80AB +80ab +0x80ab",
     {0x80ab, 0x80ab, 0x80ab, 0x80ab, 0x80ab, 0x80ab}},
    {"low_16_bits", "17fff 7fff 123456789abcdef 10000 27fff", {0x7fff, 0x7fff, 0xcdef, 0, 0x7fff}},
    {"twos_complement", "-1 -0x1 -8000 -10001 -7fff", {0xffff, 0xffff, 0x8000, 0xffff, 0x8001}},
    {"zeros", "0 00 0x0 -0 +0 0x00000 0X0", {0, 0, 0, 0, 0, 0, 0}},
    {"lone_zero_last", "8000 0", {0x8000, 0}},
    {"lone_zero", "0", {0}},
    {"leading_zeros", "0000000000000000000000000001 0x0a 00ff", {1, 0xa, 0xff}},
    {"one_to_5_digits", "1 12 123 1234 12345", {0x1, 0x12, 0x123, 0x1234, 0x2345}},
    {"all_digits",
     "0123 4567 89ab cdef 89AB CDEF F f",
     {0x0123, 0x4567, 0x89ab, 0xcdef, 0x89ab, 0xcdef, 0xf, 0xf}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// type. It makes a failure show the case name rather than the bytes of the struct.
void PrintTo(const accepted_case& c, std::ostream* os)
{
    *os << c.name;
}

class accepts : public testing::TestWithParam<accepted_case> {};

// The samples in file order.
TEST_P(accepts, text)
{
    const accepted_case& c = GetParam();
    const read_back whole = read_text(c.text);
    EXPECT_EQ(whole.reading.outcome, reading_outcome::samples_read);
    EXPECT_EQ(whole.samples, c.samples);
    // Two bytes are stored per number, so three numbers give 6 and an empty text gives 0.
    EXPECT_EQ(whole.reading.byte_count, static_cast<std::int32_t>(2 * c.samples.size()));
}

// The case name becomes part of the test name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(read, accepts, testing::ValuesIn(accepted_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// A text that must be refused, with the line, counted from 1, on which the bad word stands.
struct refused_case {
    const char* name;
    std::string_view text;
    long line;
    std::string_view excerpt;  // the refused text as kept, at most 41 bytes
};

// A word runs up to white space, so "8000,8001" is refused as a whole while "// ramp" leaves just
// "//". Some literals are split because an escape would take in the digits after it: \xbf would go
// on into 8000, and \0 into 34. The NUL case needs the sv suffix, since a view made from a plain
// literal ends at the first NUL.
const refused_case refused_cases[] = {
    {"not_hex", "80zz", 1, "80zz"},
    {"on_a_later_line", "8000 8001\n80zz 8003\n", 2, "80zz"},
    {"after_crlf_lines", "8000\r\n8001\r\n80zz", 3, "80zz"},
    {"prefix_alone", "0x", 1, "0x"},
    {"prefix_then_space", "8000 0x 1", 1, "0x"},
    {"sign_alone", "8000\n+", 2, "+"},
    {"minus_alone", "-\n8000", 1, "-"},
    {"two_signs", "+-1", 1, "+-1"},
    {"two_minus", "--1", 1, "--1"},
    {"two_prefixes", "0x0x1", 1, "0x0x1"},
    {"prefix_after_zeros", "00x1", 1, "00x1"},
    {"x_after_digit", "1x", 1, "1x"},
    {"x_first", "x1", 1, "x1"},
    {"comment_line", "8000\n// ramp\n8001", 2, "//"},
    {"comma_separated", "8000,8001 8002", 1, "8000,8001"},
    {"byte_order_mark",
     "\xef\xbb\xbf"
     "8000 8001",
     1,
     "\xef\xbb\xbf"
     "8000"},
    {"nul_byte",
     "8000 12\0"
     "34 8001"sv,
     1,
     "12\0"
     "34"sv},
    {"hex_then_letter", "\n\n\n0x8000g", 4, "0x8000g"},
    {"fullwidth_digit", "\xef\xbc\x98", 1, "\xef\xbc\x98"},
    {"long_text", "8000 ggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg", 1,
     "ggggggggggggggggggggggggggggggggggggggggg"},
};

void PrintTo(const refused_case& c, std::ostream* os)
{
    *os << c.name;
}

class refuses : public testing::TestWithParam<refused_case> {};

// Names the line, and keeps the text for the message.
TEST_P(refuses, text)
{
    const refused_case& c = GetParam();
    const read_back whole = read_text(c.text);
    EXPECT_EQ(whole.reading.outcome, reading_outcome::not_a_number);
    EXPECT_EQ(whole.reading.line, c.line);
    EXPECT_EQ(excerpt_of(whole.reading), c.excerpt);
}

INSTANTIATE_TEST_SUITE_P(read, refuses, testing::ValuesIn(refused_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// The most numbers a store takes, at two bytes each, is 262144 bytes. The ramp runs from 8000 to
// 27fff, so it also passes the point where values outgrow 16 bits.
TEST(read, fills_store_with_131072)
{
    const read_back r = read_text(testing_support::ramp_text(0x8000, 131072));
    EXPECT_EQ(r.reading.outcome, reading_outcome::samples_read);
    // Stops the test here on a wrong count, since the element accesses below need the full vector.
    ASSERT_EQ(r.samples.size(), 131072U);
    EXPECT_EQ(r.samples.front(), 0x8000);
    EXPECT_EQ(r.samples[0x8000], 0x0000);  // 10000 keeps 0000
    EXPECT_EQ(r.samples.back(), 0x7fff);   // 27fff keeps 7fff
}

TEST(read, refuses_131073_numbers)
{
    const read_back r = read_text(testing_support::ramp_text(0x8000, 131073));
    EXPECT_EQ(r.reading.outcome, reading_outcome::too_many_samples);
    // The count stays at the full store: the number that did not fit adds nothing to it.
    EXPECT_EQ(r.reading.byte_count, 262144);
}

// A bad word after as many numbers as fit is a bad word, not one number too many.
TEST(read, bad_word_after_the_most)
{
    const read_back r = read_text(testing_support::ramp_text(0x8000, 131072) + "\nzz\n");
    EXPECT_EQ(r.reading.outcome, reading_outcome::not_a_number);
    EXPECT_EQ(r.reading.line, 2);
}

TEST(read, number_longer_than_a_read)
{
    // The zeros and the 1 form one word of 200001 bytes, more than three blocks of 65536, and its
    // value is still 1.
    const read_back r = read_text(std::string(200000, '0') + "1 2\n");
    EXPECT_EQ(r.reading.outcome, reading_outcome::samples_read);
    EXPECT_EQ(r.samples, (std::vector<std::uint16_t>{1, 2}));
}

// Keeps the start of a refused text that spans reads.
TEST(read, refusal_spanning_reads)
{
    // Line feeds before it, and the text itself reaching far into the next read.
    const std::string text = std::string(65530, '\n') + "1234" + std::string(200000, 'z');
    // The word starts 6 bytes before the end of the first 65536, so "1234zz" falls in one block
    // and the other letters in later ones. The excerpt has to be joined from both: 4 digits and 37
    // letters make its 41 bytes.
    const read_back r = read_text(text);
    EXPECT_EQ(r.reading.outcome, reading_outcome::not_a_number);
    EXPECT_EQ(r.reading.line, 65531);
    EXPECT_EQ(excerpt_of(r.reading), "1234" + std::string(37, 'z'));
}

// Owns its text and excerpt as strings, because they are concatenated at run time and a view would
// be left pointing at a destroyed temporary.
struct long_word_case {
    const char* name;
    std::string text;
    reading_outcome outcome;
    std::vector<std::uint16_t> samples;
    std::string excerpt;
    bool byte_order_mark;
};

// Words longer than any read: only their first bytes show in a refusal, and only their
// last digits make the sample, wherever the bytes between them fall.
const long_word_case long_word_cases[] = {
    {"signed_prefixed",
     "-0x" + std::string(150000, '0') + "1 2",
     reading_outcome::samples_read,
     {0xffff, 2},
     "",
     false},
    {"many_reads", std::string(300000, 'f') + "1234", reading_outcome::samples_read, {0x1234}, "", false},
    {"letter_far_in",
     std::string(100000, '0') + "z" + std::string(100000, '0'),
     reading_outcome::not_a_number,
     {},
     std::string(41, '0'),
     false},
    {"letter_last",
     "5 " + std::string(140000, '1') + "g 6",
     reading_outcome::not_a_number,
     {5},
     std::string(41, '1'),
     false},
    {"byte_order_mark",
     "\xef\xbb\xbf" + std::string(100000, '0'),
     reading_outcome::not_a_number,
     {},
     "\xef\xbb\xbf" + std::string(38, '0'),
     true},
};

void PrintTo(const long_word_case& c, std::ostream* os)
{
    *os << c.name;
}

class long_words : public testing::TestWithParam<long_word_case> {};

// Samples and excerpt are checked for both outcomes: an accepted text must leave the excerpt
// empty, and a refused one must keep the numbers before the bad word, such as the 5 in
// letter_last.
TEST_P(long_words, text)
{
    const long_word_case& c = GetParam();
    const read_back r = read_text(c.text);
    EXPECT_EQ(r.reading.outcome, c.outcome);
    EXPECT_EQ(r.samples, c.samples);
    EXPECT_EQ(excerpt_of(r.reading), c.excerpt);
    EXPECT_EQ(r.reading.byte_order_mark, c.byte_order_mark);
}

INSTANTIATE_TEST_SUITE_P(read, long_words, testing::ValuesIn(long_word_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// The text is read in blocks of 64 KiB. A word cut by a block's end, in any place and
// after numbers or line feeds, reads as it does at the start of the text.
TEST(read, words_across_block_ends)
{
    constexpr std::size_t block = romtext::sample_text_block_size;
    const std::string_view words[] = {"8000", "-0x1234", "+0X7fff", "0",
                                      "0x",   "80zz",    "-",       "1234567890abcdef"};
    for (const std::string_view word : words) {
        // The 7 shows whether reading goes on properly after an accepted word, and that nothing
        // more is stored after a refused one.
        const std::string tail = std::string{word} + " 7";
        const read_back alone = read_text(tail);
        // The cut is how many bytes of the tail fall before the block's end. For 8000, 0 starts
        // the word on the new block, 2 splits it into 80 and 00, 4 ends it exactly at the
        // boundary, and 5 leaves the space as the block's last byte.
        for (std::size_t cut = 0; cut <= word.size() + 1; ++cut) {
            SCOPED_TRACE(std::string{word} + " cut after " + std::to_string(cut));
            // Numbers "f " up to the block's end less cut bytes, or line feeds.
            const std::size_t lead = block - cut;
            std::string numbers;
            for (std::size_t i = 0; i + 2 <= lead; i += 2)
                numbers += "f ";
            // An odd lead has room for one more byte than the pairs fill; a space there keeps the
            // word in place without adding a number.
            numbers.resize(lead, ' ');
            const read_back after_numbers = read_text(numbers + tail);
            EXPECT_EQ(after_numbers.reading.outcome, alone.reading.outcome);
            // Each "f " is two characters and yields two bytes, so the rounded-down lead is also
            // the byte count: a lead of 65533 holds 32766 numbers, or 65532 bytes.
            EXPECT_EQ(after_numbers.reading.byte_count,
                      alone.reading.byte_count + static_cast<std::int32_t>(lead / 2 * 2));
            EXPECT_EQ(excerpt_of(after_numbers.reading), excerpt_of(alone.reading));
            // Compares just the last samples, as those in front come from the filler.
            EXPECT_TRUE(
                std::equal(alone.samples.begin(), alone.samples.end(),
                           after_numbers.samples.end() - static_cast<std::ptrdiff_t>(alone.samples.size())));

            const read_back after_lines = read_text(std::string(lead, '\n') + tail);
            EXPECT_EQ(after_lines.reading.outcome, alone.reading.outcome);
            EXPECT_EQ(after_lines.samples, alone.samples);
            // Each line feed in front moves the reported line down by one.
            EXPECT_EQ(after_lines.reading.line, alone.reading.line + static_cast<long>(lead));
            EXPECT_EQ(excerpt_of(after_lines.reading), excerpt_of(alone.reading));
        }
    }
}

// On Linux a folder opens for reading, but reads from it fail. The reader must tell that failure
// from the end of the text, or the folder would pass for an empty text.
TEST(read, folder_is_unreadable)
{
    testing_support::scratch_project project;
    std::FILE* folder = std::fopen(project.work().c_str(), "r");
    ASSERT_NE(folder, nullptr);
    auto store = std::make_unique<sample_store>();
    EXPECT_EQ(romtext::read_samples(folder, *store).outcome, reading_outcome::unreadable);
    std::fclose(folder);
}

}  // namespace
