#include "rom_image.hpp"

#include "scratch_project.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::fixture;
using testing_support::lines_of;

// What write_rom_image writes for the first rows of store, caught in memory.
std::string rom_image_text(const romtext::sample_store& store, std::int32_t rows)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    romweave::write_rom_image(out, store, rows);
    std::fclose(out);
    std::string result{text, size};
    std::free(text);
    return result;
}

// Sample i of the store becomes 8000 + i, low 16 bits, as in the ramps that sampgen writes.
std::unique_ptr<romtext::sample_store> ramp_store()
{
    auto store = std::make_unique<romtext::sample_store>();
    for (std::size_t i = 0; i < store->size() / 2; ++i) {
        (*store)[2 * i] = static_cast<std::uint8_t>(0x8000 + i);
        (*store)[2 * i + 1] = static_cast<std::uint8_t>((0x8000 + i) >> 8);
    }
    return store;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

struct golden_case {
    std::int32_t rows;
    const char* mif;  // in tests/fixtures
};

void PrintTo(const golden_case& c, std::ostream* os)
{
    *os << c.mif;
}

class ramp : public testing::TestWithParam<golden_case> {};

// The ROM image of a ramp is the golden file.
TEST_P(ramp, is_golden)
{
    EXPECT_EQ(rom_image_text(*ramp_store(), GetParam().rows), fixture(GetParam().mif));
}

INSTANTIATE_TEST_SUITE_P(mif, ramp,
                         testing::Values(golden_case{0, "empty.mif"}, golden_case{1, "one_row.mif"},
                                         golden_case{8, "128tsp.mif"}, golden_case{64, "1ktsp.mif"},
                                         golden_case{8192, "128ktsp.mif"}),
                         [](const auto& info) { return std::to_string(info.param.rows) + "_rows"; });

// Near a full ROM the shape changes: the fill line names the last two addresses at 8190
// rows, and there is none at 8191 rows, so that address 1fff is named nowhere.
TEST(mif, ends_at_8190_and_8191_rows)
{
    const std::vector<std::string> full = lines_of(fixture("128ktsp.mif"));
    const std::vector<std::string> head_8190(full.begin(), full.begin() + 7 + 8190);
    const std::vector<std::string> head_8191(full.begin(), full.begin() + 7 + 8191);
    const auto store = ramp_store();
    EXPECT_EQ(rom_image_text(*store, 8190),
              joined(head_8190) + "      [1ffe..1fff] :   " + std::string(64, '0') + ";\nEND;\n");
    EXPECT_EQ(rom_image_text(*store, 8191), joined(head_8191) + "END;\n");
}

TEST(mif, two_digits_per_byte)
{
    auto store = std::make_unique<romtext::sample_store>();
    const std::uint8_t bytes[] = {0x00, 0x05, 171, 0x10, 0xff, 0x0f, 0xf0, 0x01};
    std::copy(std::begin(bytes), std::end(bytes), store->begin());
    (*store)[31] = 0x80;
    EXPECT_EQ(lines_of(rom_image_text(*store, 1))[7],
              "      0            :   80" + std::string(46, '0') + "01f00fff10ab0500;");
}

}  // namespace
