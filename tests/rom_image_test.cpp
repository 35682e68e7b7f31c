#include "rom_image.hpp"

#include "scratch_project.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::lines_of;
using testing_support::read_file;

constexpr std::string_view header =
    "WIDTH=256;\nDEPTH=8192;\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\nCONTENT BEGIN\n";
const std::string zeros(64, '0');

// Runs the writer from the working folder of a scratch project, as romweave does.
class rom_image_file : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(chdir(project.work().c_str()), 0); }
    void TearDown() override { ASSERT_EQ(chdir(project.root.parent_path().c_str()), 0); }

    std::string write(std::int32_t rows)
    {
        EXPECT_TRUE(romweave::write_rom_image(*store, rows, *out));
        EXPECT_TRUE(romtext::install_output(*out));
        return read_file(project.rom_image());
    }

    // Sample i of the store becomes 8000 + i, as in the ramp that sampgen writes.
    void fill_ramp(std::uint32_t samples)
    {
        for (std::size_t i = 0; i < samples; ++i) {
            (*store)[2 * i] = static_cast<std::uint8_t>(0x8000 + i);
            (*store)[2 * i + 1] = static_cast<std::uint8_t>((0x8000 + i) >> 8);
        }
    }

    testing_support::scratch_project project;
    std::unique_ptr<romweave::sample_store> store = std::make_unique<romweave::sample_store>();
    std::unique_ptr<romtext::staged_output> out = std::make_unique<romtext::staged_output>();
};

TEST_F(rom_image_file, without_rows_holds_the_header_and_one_fill_line)
{
    EXPECT_EQ(write(0), std::string{header} + "      [0..1fff] :   " + zeros + ";\nEND;\n");
}

TEST_F(rom_image_file, ramp_of_128_gives_eight_words_lowest_sample_last)
{
    fill_ramp(128);
    const std::vector<std::string> lines = lines_of(write(8));
    ASSERT_EQ(lines.size(), 7U + 8U + 2U);
    EXPECT_EQ(lines[7],
              "      0            :   800f800e800d800c800b800a8009800880078006800580048003800280018000;");
    EXPECT_EQ(lines[8].substr(0, 31), "      1            :   801f801e");
    EXPECT_EQ(lines[14],
              "      7            :   807f807e807d807c807b807a8079807880778076807580748073807280718070;");
    EXPECT_EQ(lines[15], "      [8..1fff] :   " + zeros + ";");
    EXPECT_EQ(lines[16], "END;");
}

// The row counts at which the shape of the file changes.
struct shape_case {
    std::int32_t rows;
    const char* last_data_line_start;  // "" for none
    const char* fill_line_start;       // "" for none
};

void PrintTo(const shape_case& c, std::ostream* os)
{
    *os << c.rows << " rows";
}

class rom_image_shape : public rom_image_file, public testing::WithParamInterface<shape_case> {};

TEST_P(rom_image_shape, has_a_line_per_row_and_a_fill_line_up_to_8190_rows)
{
    const shape_case& c = GetParam();
    fill_ramp(static_cast<std::uint32_t>(c.rows) * 16);
    const std::string text = write(c.rows);
    ASSERT_EQ(text.substr(0, header.size()), header);
    EXPECT_TRUE(text.ends_with(";\nEND;\n"));
    const std::vector<std::string> lines = lines_of(text);
    const bool has_fill = *c.fill_line_start != '\0';
    ASSERT_EQ(lines.size(), 7U + static_cast<std::size_t>(c.rows) + (has_fill ? 1U : 0U) + 1U);
    if (c.rows > 0) {
        const std::string& last = lines[6 + static_cast<std::size_t>(c.rows)];
        EXPECT_EQ(last.substr(0, std::string_view{c.last_data_line_start}.size()), c.last_data_line_start);
        EXPECT_EQ(last.size(), std::string_view{c.last_data_line_start}.size() + 64 + 1);
    }
    if (has_fill) {
        EXPECT_EQ(lines[lines.size() - 2], c.fill_line_start + zeros + ";");
    }
}

INSTANTIATE_TEST_SUITE_P(row_counts, rom_image_shape,
                         testing::Values(shape_case{1, "      0            :   ", "      [1..1fff] :   "},
                                         shape_case{64, "      3f            :   ", "      [40..1fff] :   "},
                                         shape_case{8190,
                                                    "      1ffd            :   ", "      [1ffe..1fff] :   "},
                                         shape_case{8191, "      1ffe            :   ", ""},
                                         shape_case{8192, "      1fff            :   ", ""}),
                         [](const auto& info) { return std::to_string(info.param.rows) + "_rows"; });

TEST_F(rom_image_file, writes_every_byte_as_two_digits)
{
    // Bytes 31 down to 0 of the row, as the line shows them.
    const std::uint8_t bytes[32] = {0x00, 0x05, 171, 0x10, 0xff, 0x0f, 0xf0, 0x01};
    std::copy(std::begin(bytes), std::end(bytes), store->begin());
    const std::vector<std::string> lines = lines_of(write(1));
    EXPECT_EQ(lines[7], "      0            :   " + std::string(48, '0') + "01f00fff10ab0500;");
}

TEST_F(rom_image_file, writes_the_last_word_of_a_full_store)
{
    (*store)[262143] = 0xab;
    (*store)[262112] = 0x05;
    const std::vector<std::string> lines = lines_of(write(8192));
    EXPECT_EQ(lines[7 + 8191], "      1fff            :   ab" + std::string(60, '0') + "05;");
}

}  // namespace
