// The MIF reader agrees with the ROM model case by case, on the model's own table of MIF
// files (tests/hdl/mif), read in the model's shape or a smaller one as the model reads
// them: each that loads gives the words in CASE.words, each that is damaged the message
// in CASE.error, and one smaller than the model the warnings in CASE.warning. Then what
// the model's table has no case of.
#include "mif_reader.hpp"

#include "scratch_project.hpp"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;

// The words of image that are not zero, as the model's bench prints them for a model
// of width bits.
std::string nonzero_words(const romtext::mif_image& image, std::int32_t width)
{
    std::string words;
    for (std::int32_t a = 0; a < image.depth; ++a) {
        std::string digits;
        bool zero = true;
        for (std::size_t i = image.word_bytes; i-- > 0;) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", image.word(a)[i]);
            digits += pair;
            zero = zero && image.word(a)[i] == 0;
        }
        // As many digits as the model's word has: %h of a WIDTH-bit value.
        const auto shown = static_cast<std::size_t>((width + 3) / 4);
        if (digits.size() < shown)
            digits.insert(0, shown - digits.size(), '0');
        digits.erase(0, digits.size() - shown);
        if (!zero) {
            char address[16];
            std::snprintf(address, sizeof address, "%x: ", a);
            words += address + digits + "\n";
        }
    }
    return words;
}

struct read_result {
    bool read;
    romtext::mif_image image;
    std::string message;  // "LINE: what", as the model's after its "FILE:"
};

read_result read_text(const std::string& text, const romtext::mif_shape* shape)
{
    read_result r{};
    std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    romtext::mif_refusal refusal;
    r.read = romtext::read_mif(in, r.image, refusal, shape);
    std::fclose(in);
    if (!r.read)
        r.message = std::to_string(refusal.line) + ": " + refusal.what.data();
    return r;
}

struct model_case {
    std::string name;
    romtext::mif_shape shape;
};

void PrintTo(const model_case& c, std::ostream* os)
{
    *os << c.name;
}

class model : public testing::TestWithParam<model_case> {};

TEST_P(model, mif)
{
    const model_case& c = GetParam();
    const fs::path cases = MIF_CASES;
    const read_result r = read_text(read_file(cases / (c.name + ".mif")), &c.shape);
    // As the model prints them, once the header is read, before any refusal of the content.
    std::string warnings;
    if (r.image.width != 0) {
        std::array<romtext::mif_warning, 2> found;
        const std::size_t count = romtext::smaller_than_shape(r.image, c.shape, found);
        for (std::size_t i = 0; i < count; ++i)
            warnings += "sample_rom: test.mif:" + std::to_string(found[i].line) +
                        ": warning: " + found[i].what.data() + "\n";
    }
    const fs::path warning_file = cases / (c.name + ".warning");
    EXPECT_EQ(warnings, fs::exists(warning_file) ? read_file(warning_file) : "");
    if (fs::exists(cases / (c.name + ".words"))) {
        ASSERT_TRUE(r.read) << r.message;
        EXPECT_EQ(nonzero_words(r.image, c.shape.width), read_file(cases / (c.name + ".words")));
    } else {
        std::string expected = read_file(cases / (c.name + ".error"));
        expected = expected.substr(0, expected.find('\n'));
        EXPECT_FALSE(r.read);
        EXPECT_EQ("sample_rom: test.mif:" + r.message, expected);
    }
}

const char* const the_model = "the model's";
std::vector<model_case> model_cases()
{
    std::vector<model_case> cases;
    for (const char* name : {"vendor_save",
                             "bin_data",
                             "oct_data",
                             "dec_signed",
                             "uns_data",
                             "comments",
                             "values_after_address",
                             "crlf_tabs",
                             "later_overrides",
                             "line_shapes",
                             "text_after_end",
                             "end_in_middle",
                             "width_not_16",
                             "depth_not_256",
                             "address_past_depth",
                             "values_past_depth",
                             "value_too_wide",
                             "negative_too_wide",
                             "missing_semicolon",
                             "missing_semicolon_end",
                             "no_end",
                             "digit_g",
                             "digit_z",
                             "digit_underscore",
                             "digit_2_in_bin",
                             "unknown_radix",
                             "unknown_keyword",
                             "no_width",
                             "comment_not_ended",
                             "after_long_line",
                             "minus_in_hex",
                             "no_value",
                             "one_address_range",
                             "too_many_for_range",
                             "negative_dec_address",
                             "long_unknown_keyword",
                             "keyword_past_200",
                             "other_vendor_words",
                             "other_vendor_hex",
                             "byte_order_mark",
                             "smaller_depth",
                             "smaller_depth_past",
                             "smaller_width",
                             "smaller_width_wide",
                             "smaller_both",
                             "width_zero",
                             "endx_not_end",
                             "wide_then_small",
                             "dec_value_wraps",
                             "hex_leading_zeros",
                             "range_to_depth",
                             "dec_address_at_depth",
                             "range_one_dot"})
        cases.push_back({name, {16, 256, the_model, true}});
    for (const char* name : {"digits_63", "g_in_a_word", "no_end_8192", "width_128"})
        cases.push_back({name, {256, 8192, the_model, true}});
    cases.push_back({"odd_shape", {40, 20, the_model, true}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(as, model, testing::ValuesIn(model_cases()),
                         [](const auto& info) { return info.param.name; });

// Cases the model's table has none of, each with what must come of it.
struct text_case {
    const char* name;
    std::string text;  // after a header of WIDTH=16, DEPTH=256 and the radixes given
    std::string words_or_message;
};

void PrintTo(const text_case& c, std::ostream* os)
{
    *os << c.name;
}

class text : public testing::TestWithParam<text_case> {};

TEST_P(text, mif)
{
    const text_case& c = GetParam();
    const read_result r = read_text("WIDTH=16;\nDEPTH=256;\n" + c.text, nullptr);
    EXPECT_EQ(r.read ? nonzero_words(r.image, 16) : r.message, c.words_or_message);
}

// A negative value in a WIDTH that is no whole number of bytes: its two's complement in
// WIDTH bits, no one past them in the word's last byte.
TEST(mif_reader, negative_in_odd_width)
{
    for (const int width : {12, 9, 1}) {
        SCOPED_TRACE(width);
        const read_result r = read_text("WIDTH=" + std::to_string(width) +
                                            ";\nDEPTH=256;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n0 : -1;\nEND;\n",
                                        nullptr);
        ASSERT_TRUE(r.read) << r.message;
        char expected[16];
        std::snprintf(expected, sizeof expected, "0: %04x\n", (1U << width) - 1);
        EXPECT_EQ(nonzero_words(r.image, 16), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    as, text,
    testing::Values(
        text_case{"minus_in_hex", "CONTENT BEGIN\n0 : -1;\nEND;\n", "4: a value that is not HEX"},
        text_case{"no_value", "CONTENT BEGIN\n0 : ;\nEND;\n", "4: no value"},
        text_case{"one_address_range", "CONTENT BEGIN\n[5..5] : 7;\nEND;\n", "5: 0007\n"},
        text_case{"range_backwards", "CONTENT BEGIN\n[6..5] : 7;\nEND;\n",
                  "4: a range whose first address is past its last"},
        text_case{"too_many_for_range", "CONTENT BEGIN\n[5..6] : 1 2 3;\nEND;\n",
                  "4: more values than the range has addresses"},
        text_case{"negative_dec_address", "ADDRESS_RADIX=DEC;\nCONTENT BEGIN\n-1 : 5;\nEND;\n",
                  "5: an address past the last one, 255 (DEPTH-1)"},
        text_case{"most_negative_dec", "DATA_RADIX=DEC;\nCONTENT BEGIN\n0 : -32768;\n1 : 65535;\nEND;\n",
                  "0: 8000\n1: ffff\n"},
        text_case{"list_repeats_over_range", "CONTENT BEGIN\n[0..4] : 1 2;\nEND;\n",
                  "0: 0001\n1: 0002\n2: 0001\n3: 0002\n4: 0001\n"},
        text_case{"leading_zeros", "CONTENT BEGIN\n0 : 0000000000000000000000000001;\nEND;\n", "0: 0001\n"},
        text_case{"long_unknown_keyword", "PITCH_PERIOD_TABLE_ROM_0010010100100111 = 5;\n",
                  "3: an unknown keyword PITCH_PERIOD_TABLE_ROM_0010010100100111"},
        text_case{"no_entries", "CONTENT BEGIN\nEND;\n", ""},
        text_case{"nothing_after_end", "CONTENT BEGIN\nEND; -- done\n% and %\n", ""}),
    [](const auto& info) { return std::string{info.param.name}; });

// The limits of the image and of a number: an address equal to DEPTH, header numbers
// past 32 and 64 bits, and numbers that overflow and would end small if the overflow
// did not stick. Each must be refused, never read as the small number.
struct limit_case {
    const char* name;
    std::string text;
    std::string message;
};

void PrintTo(const limit_case& c, std::ostream* os)
{
    *os << c.name;
}

class limit : public testing::TestWithParam<limit_case> {};

TEST_P(limit, refused)
{
    const limit_case& c = GetParam();
    const read_result r = read_text(c.text, nullptr);
    EXPECT_FALSE(r.read);
    EXPECT_EQ(r.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    as, limit,
    testing::Values(
        limit_case{"address_is_depth", "WIDTH=16;\nDEPTH=256;\nCONTENT BEGIN\n100 : 1;\nEND;\n",
                   "4: an address past the last one, 255 (DEPTH-1)"},
        limit_case{"range_to_depth", "WIDTH=16;\nDEPTH=256;\nCONTENT BEGIN\n[ff..100] : 1;\nEND;\n",
                   "4: an address past the last one, 255 (DEPTH-1)"},
        limit_case{"values_past_depth", "WIDTH=16;\nDEPTH=256;\nCONTENT BEGIN\nff : 1 2;\nEND;\n",
                   "4: an address past the last one, 255 (DEPTH-1)"},
        limit_case{"width_past_32_bits", "WIDTH=4294967312;\nDEPTH=256;\nCONTENT BEGIN\nEND;\n",
                   "1: WIDTH is 4294967312: a word has 1 to 1024 bits"},
        limit_case{"depth_past_32_bits", "WIDTH=16;\nDEPTH=4294967552;\nCONTENT BEGIN\nEND;\n",
                   "2: DEPTH is 4294967552: a MIF has 1 to 1048576 words"},
        limit_case{"width_past_64_bits", "WIDTH=18446744073709551632;\nDEPTH=256;\nCONTENT BEGIN\nEND;\n",
                   "1: WIDTH is 18446744073709551615: a word has 1 to 1024 bits"},
        limit_case{"hex_address_64_bits",
                   "WIDTH=16;\nDEPTH=256;\nCONTENT BEGIN\n10000000000000000000000000001 : 5;\nEND;\n",
                   "4: an address past the last one, 255 (DEPTH-1)"},
        limit_case{
            "dec_address_64_bits",
            "WIDTH=16;\nDEPTH=256;\nADDRESS_RADIX=DEC;\nCONTENT BEGIN\n18446744073709551617 : 5;\nEND;\n",
            "5: an address past the last one, 255 (DEPTH-1)"},
        limit_case{"dec_value_64_bits",
                   "WIDTH=16;\nDEPTH=256;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n0 : 18446744073709551617;\nEND;\n",
                   "5: a value wider than 16 bits"}),
    [](const auto& info) { return std::string{info.param.name}; });

// A file in another form, or one an editor saved with a byte-order mark, is told as such.
TEST(mif, other_forms)
{
    EXPECT_EQ(read_text("8000 8001 8002\n", nullptr).message,
              "1: not a MIF (no WIDTH, DEPTH and CONTENT BEGIN)");
    EXPECT_EQ(read_text("\n\n0000\n0001\n", nullptr).message,
              "3: not a MIF (no WIDTH, DEPTH and CONTENT BEGIN)");
    EXPECT_EQ(read_text(":020000040000FA\n", nullptr).message,
              "1: not a MIF (no WIDTH, DEPTH and CONTENT BEGIN)");
    EXPECT_EQ(read_text("\xef\xbb\xbfWIDTH=16;\n", nullptr).message,
              "1: the file starts with a UTF-8 byte-order mark; save it without one");
    // After a statement of the header, an unknown word is an unknown keyword.
    EXPECT_EQ(read_text("WIDTH=16;\nWORDS=5;\n", nullptr).message, "2: an unknown keyword WORDS");
}

// Without a shape, any WIDTH and DEPTH up to the limits; a MIF past them is refused
// before anything is allocated for it.
TEST(mif, any_shape)
{
    read_result r = read_text("WIDTH=1024;\nDEPTH=1048576;\nCONTENT BEGIN\n[0..fffff] : 1;\nEND;\n", nullptr);
    ASSERT_TRUE(r.read) << r.message;
    EXPECT_EQ(r.image.words.size(), std::size_t{128} * 1048576);
    EXPECT_EQ(r.image.word(0xfffff)[0], 1);
    EXPECT_EQ(r.image.word(0xfffff)[127], 0);
    r = read_text("WIDTH=1;\nDEPTH=1;\nDATA_RADIX=BIN;\nCONTENT BEGIN\n0 : 1;\nEND;\n", nullptr);
    ASSERT_TRUE(r.read) << r.message;
    EXPECT_EQ(r.image.word(0)[0], 1);
    EXPECT_EQ(read_text("WIDTH=1025;\nDEPTH=1;\nCONTENT BEGIN\nEND;\n", nullptr).message,
              "1: WIDTH is 1025: a word has 1 to 1024 bits");
    EXPECT_EQ(read_text("WIDTH=8;\nDEPTH=1048577;\nCONTENT BEGIN\nEND;\n", nullptr).message,
              "2: DEPTH is 1048577: a MIF has 1 to 1048576 words");
    EXPECT_EQ(read_text("WIDTH=0;\nDEPTH=1;\nCONTENT BEGIN\nEND;\n", nullptr).message,
              "1: WIDTH is 0: a word has 1 to 1024 bits");
}

// A value as wide as the word, in every radix, and one bit more refused.
TEST(mif, widest_values)
{
    const std::string ones(1024, '1');
    read_result r = read_text(
        "WIDTH=1024;\nDEPTH=2;\nDATA_RADIX=BIN;\nCONTENT BEGIN\n0 : " + ones + ";\nEND;\n", nullptr);
    ASSERT_TRUE(r.read) << r.message;
    for (std::size_t i = 0; i < 128; ++i)
        ASSERT_EQ(r.image.word(0)[i], 0xff) << i;
    r = read_text("WIDTH=1024;\nDEPTH=2;\nDATA_RADIX=BIN;\nCONTENT BEGIN\n0 : 1" + ones + ";\nEND;\n",
                  nullptr);
    EXPECT_EQ(r.message, "5: a value wider than 1024 bits");
    r = read_text("WIDTH=12;\nDEPTH=2;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n0 : -2048;\n1 : 4095;\nEND;\n",
                  nullptr);
    ASSERT_TRUE(r.read) << r.message;
    EXPECT_EQ(nonzero_words(r.image, r.image.width), "0: 800\n1: fff\n");
    EXPECT_EQ(
        read_text("WIDTH=12;\nDEPTH=2;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n0 : -2049;\nEND;\n", nullptr).message,
        "5: a value wider than 12 bits");
}

// The digits of a number given by its bits (lowest first), in a base of 2, 8 or 16, most
// significant first, after leading zeros of their own.
std::string digits_of(const std::vector<bool>& bits, unsigned bits_a_digit, std::size_t leading_zeros)
{
    std::string digits;
    for (std::size_t at = 0; at < bits.size(); at += bits_a_digit) {
        unsigned digit = 0;
        for (unsigned b = 0; b < bits_a_digit && at + b < bits.size(); ++b)
            digit |= static_cast<unsigned>(bits[at + b]) << b;
        digits.insert(digits.begin(), "0123456789abcdef"[digit]);
    }
    return std::string(leading_zeros, '0') + digits;
}

// A value of any width in BIN, OCT and HEX, wherever its digits fall: across the
// reader's 16 KiB blocks, after more leading zeros than any word has bits, its top bit
// in the last digit or in the middle of one; the widest such value that overflows the
// reader's number is refused.
TEST(mif, values_anywhere)
{
    std::mt19937 random(20270104);
    struct radix_case {
        const char* radix;
        unsigned bits_a_digit;
    };
    for (const radix_case radix : {radix_case{"BIN", 1}, radix_case{"OCT", 3}, radix_case{"HEX", 4}})
        for (const int width : {1, 3, 31, 32, 33, 64, 255, 256, 1000, 1024})
            for (const std::size_t leading_zeros : {std::size_t{0}, std::size_t{3}, std::size_t{2000}})
                for (const std::size_t before :
                     {std::size_t{16300}, std::size_t{16380}, std::size_t{16383}}) {
                    SCOPED_TRACE(std::string{radix.radix} + " " + std::to_string(width) + " bits, " +
                                 std::to_string(leading_zeros) + " zeros, at " + std::to_string(before));
                    std::vector<bool> bits(static_cast<std::size_t>(width));
                    for (std::size_t b = 0; b < bits.size(); ++b)
                        bits[b] = (random() & 1) != 0;
                    bits.back() = true;
                    std::string text = "WIDTH=" + std::to_string(width) +
                                       ";\nDEPTH=2;\nDATA_RADIX=" + radix.radix + ";\nCONTENT BEGIN\n1 : ";
                    text.insert(text.size() - 4, "% " + std::string(before - text.size() - 4, '.') + " %");
                    text += digits_of(bits, radix.bits_a_digit, leading_zeros) + ";\nEND;\n";
                    const read_result r = read_text(text, nullptr);
                    ASSERT_TRUE(r.read) << r.message;
                    for (std::size_t b = 0; b < bits.size(); ++b)
                        ASSERT_EQ((r.image.word(1)[b / 8] >> (b % 8) & 1) != 0, bits[b]) << b;
                    const std::size_t last_byte = (bits.size() - 1) / 8;
                    EXPECT_EQ(r.image.word(1)[last_byte] >> (bits.size() - 1) % 8 >> 1, 0);
                }
    // One bit past the reader's own number (1024 + 64 bits), and far past it.
    for (const std::size_t ones : {std::size_t{1089}, std::size_t{4000}}) {
        const std::string text =
            "WIDTH=1024;\nDEPTH=1;\nDATA_RADIX=BIN;\nCONTENT BEGIN\n0 : " + std::string(ones, '1') +
            ";\nEND;\n";
        EXPECT_EQ(read_text(text, nullptr).message, "5: a value wider than 1024 bits");
    }
    const std::string past_in_octal =
        "WIDTH=1024;\nDEPTH=1;\nDATA_RADIX=OCT;\nCONTENT BEGIN\n0 : 2" + std::string(362, '0') + ";\nEND;\n";
    EXPECT_EQ(read_text(past_in_octal, nullptr).message, "5: a value wider than 1024 bits");
    // 2^1088: its one bit is past the reader's number, in an octal digit of its own.
    const std::string just_past_in_octal =
        "WIDTH=1024;\nDEPTH=1;\nDATA_RADIX=OCT;\nCONTENT BEGIN\n0 : 4" + std::string(362, '0') + ";\nEND;\n";
    EXPECT_EQ(read_text(just_past_in_octal, nullptr).message, "5: a value wider than 1024 bits");
}

}  // namespace
