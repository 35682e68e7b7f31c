/*
 * Checks how a number of rows becomes a MEMSIZE macro name, and how that name is written as a
 * define line. A parameterized suite compares memsize_macro with a table, and a separate test
 * captures what write_memsize_define puts in a stream.
 */
#include "memsize_define.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

struct macro_case {
    // Each row stands for 16 samples in the names: 64 rows make 1024 samples, so 1KSPS.
    std::int32_t rows;
    std::string_view macro;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside macro_case.
void PrintTo(const macro_case& c, std::ostream* os)
{
    *os << c.rows << " rows";
}

class macro : public testing::TestWithParam<macro_case> {};

// Names the sample count of the whole rows.
TEST_P(macro, of)
{
    EXPECT_EQ(romweave::memsize_macro(GetParam().rows), GetParam().macro);
}

INSTANTIATE_TEST_SUITE_P(memsize, macro,
                         testing::Values(macro_case{8, "MEMSIZE_128SPS"}, macro_case{16, "MEMSIZE_256SPS"},
                                         macro_case{32, "MEMSIZE_512SPS"}, macro_case{64, "MEMSIZE_1KSPS"},
                                         macro_case{128, "MEMSIZE_2KSPS"}, macro_case{256, "MEMSIZE_4KSPS"},
                                         macro_case{512, "MEMSIZE_8KSPS"}, macro_case{1024, "MEMSIZE_16KSPS"},
                                         macro_case{2048, "MEMSIZE_32KSPS"},
                                         macro_case{4096, "MEMSIZE_64KSPS"},
                                         macro_case{8192, "MEMSIZE_128KSPS"},
                                         // Sizes between the table's, and none at all, build as the smallest.
                                         macro_case{0, "MEMSIZE_128SPS"}, macro_case{6, "MEMSIZE_128SPS"},
                                         macro_case{65, "MEMSIZE_128SPS"},
                                         macro_case{8191, "MEMSIZE_128SPS"}),
                         [](const auto& info) { return std::to_string(info.param.rows) + "_rows"; });

TEST(define_file, one_line)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    romweave::write_memsize_define(out, 64);
    // Closing comes before the comparison because open_memstream brings text and size up to date
    // only on a flush or close; the buffer is then the caller's to free.
    std::fclose(out);
    EXPECT_EQ(std::string(text, size), "`define MEMSIZE_1KSPS\n");
    std::free(text);
}

}  // namespace
