#include "memsize_define.hpp"

#include "scratch_project.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct macro_case {
    std::int32_t rows;
    std::string_view macro;
};

void PrintTo(const macro_case& c, std::ostream* os)
{
    *os << c.rows << " rows";
}

class memsize_macro : public testing::TestWithParam<macro_case> {};

TEST_P(memsize_macro, names_the_sample_count_of_the_whole_rows)
{
    EXPECT_EQ(romweave::memsize_macro(GetParam().rows), GetParam().macro);
}

INSTANTIATE_TEST_SUITE_P(row_counts, memsize_macro,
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

TEST(write_memsize_define, replaces_a_longer_file_with_the_one_line)
{
    testing_support::scratch_project project;
    testing_support::write_file(project.define_file(), "`define MEMSIZE_128KSPS\n// an older, longer file\n");
    ASSERT_EQ(chdir(project.work().c_str()), 0);
    auto out = std::make_unique<romtext::staged_output>();
    EXPECT_TRUE(romweave::write_memsize_define(64, *out));
    EXPECT_TRUE(romtext::install_output(*out));
    EXPECT_EQ(testing_support::read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    ASSERT_EQ(chdir(project.root.parent_path().c_str()), 0);
}

}  // namespace
