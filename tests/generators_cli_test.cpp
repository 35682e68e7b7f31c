// sampgen and pairgen run as a user runs them, and their files converted by romweave.
#include "scratch_project.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::lines_of;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_in;
using testing_support::scratch_project;
using testing_support::write_file;

const std::string sampgen = SAMPGEN;
const std::string pairgen = PAIRGEN;
const std::string romweave = ROMWEAVE;
const fs::path fixtures = FIXTURES;

const std::string usage = "Please enter sample number followed by command: sampgen <sample number>\n";
const std::string rejection =
    "The valid sample number should be : 128, 256, 512, 1k, 2k, 4k, 8k, 16k, 32k, 64k, 128k\n";

struct generator {
    const std::string& program;
    std::string suffix;
};
const generator generators[] = {{sampgen, "tsp.txt"}, {pairgen, "tgsp.txt"}};

std::vector<std::string> numbers_of(const std::string& text)
{
    std::vector<std::string> numbers;
    std::istringstream in(text);
    for (std::string n; in >> n;)
        numbers.push_back(n);
    return numbers;
}

TEST(generators, write_the_128_patterns_byte_for_byte)
{
    scratch_project project;
    for (const generator& g : generators) {
        const auto result = run_in(project.work(), g.program, {"128"});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(project.work() / ("128" + g.suffix)), read_file(fixtures / ("128" + g.suffix)));
    }
    EXPECT_EQ(names_in(project.work()), (std::vector<std::string>{"128tgsp.txt", "128tsp.txt"}));
}

struct token_case {
    std::string token;
    std::size_t count;
    std::string ramp_end;  // the last two numbers of the ramp
    std::string pair_end;  // the last pair
};

void PrintTo(const token_case& c, std::ostream* os)
{
    *os << c.token;
}

class every_token : public testing::TestWithParam<token_case> {};

TEST_P(every_token, gives_count_numbers_in_canonical_form)
{
    const token_case& c = GetParam();
    scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {c.token}).status, 0);
    ASSERT_EQ(run_in(project.work(), pairgen, {c.token}).status, 0);
    const std::string ramp = read_file(project.work() / (c.token + "tsp.txt"));
    const std::string pairs = read_file(project.work() / (c.token + "tgsp.txt"));
    for (const std::string* text : {&ramp, &pairs}) {
        EXPECT_EQ(numbers_of(*text).size(), c.count);
        // One space between numbers, nothing before the first or after the last.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text->begin(), text->end(), ' ')), c.count - 1);
        EXPECT_EQ(text->find_first_not_of("0123456789abcdef "), std::string::npos);
        EXPECT_NE(text->back(), ' ');
        EXPECT_EQ(text->find("  "), std::string::npos);
    }
    EXPECT_TRUE(ramp.starts_with("8000 8001 8002 "));
    EXPECT_TRUE(ramp.ends_with(" " + c.ramp_end));
    EXPECT_TRUE(pairs.starts_with("8000 1 8001 8001 8002 4001 8003 c001 "));
    EXPECT_TRUE(pairs.ends_with(" " + c.pair_end));
}

INSTANTIATE_TEST_SUITE_P(tokens, every_token,
                         testing::Values(token_case{"128", 128, "807e 807f", "803f fc01"},
                                         token_case{"256", 256, "80fe 80ff", "807f fe01"},
                                         token_case{"512", 512, "81fe 81ff", "80ff ff01"},
                                         token_case{"1k", 1024, "83fe 83ff", "81ff ff81"},
                                         token_case{"2k", 2048, "87fe 87ff", "83ff ffc1"},
                                         token_case{"4k", 4096, "8ffe 8fff", "87ff ffe1"},
                                         token_case{"8k", 8192, "9ffe 9fff", "8fff fff1"},
                                         token_case{"16k", 16384, "bffe bfff", "9fff fff9"},
                                         token_case{"32k", 32768, "fffe ffff", "bfff fffd"},
                                         token_case{"64k", 65536, "17ffe 17fff", "ffff ffff"},
                                         token_case{"128k", 131072, "27ffe 27fff", "17fff fffe"}),
                         [](const auto& info) { return info.param.token; });

struct refusal_case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
};

void PrintTo(const refusal_case& c, std::ostream* os)
{
    *os << c.name;
}

class refused_run : public testing::TestWithParam<refusal_case> {};

TEST_P(refused_run, prints_its_line_and_writes_nothing)
{
    const refusal_case& c = GetParam();
    for (const generator& g : generators) {
        scratch_project project;
        // Earlier files under every name a careless match could pick.
        const std::vector<std::string> earlier{"128" + g.suffix, "1K" + g.suffix, "1k" + g.suffix};
        for (const std::string& name : earlier)
            write_file(project.work() / name, "earlier");
        const auto result = run_in(project.work(), g.program, c.args);
        EXPECT_EQ(result.out, c.out) << g.program;
        EXPECT_EQ(result.status, 2) << g.program;
        for (const std::string& name : earlier)
            EXPECT_EQ(read_file(project.work() / name), "earlier") << name;
        EXPECT_EQ(names_in(project.work()).size(), earlier.size());
    }
}

INSTANTIATE_TEST_SUITE_P(cases, refused_run,
                         testing::Values(refusal_case{"no_argument", {}, usage},
                                         refusal_case{"upper_case_k", {"1K"}, rejection},
                                         refusal_case{"in_full", {"1024"}, rejection},
                                         refusal_case{"leading_space", {" 128"}, rejection},
                                         refusal_case{"leading_zero", {"0128"}, rejection},
                                         refusal_case{"upper_case_128k", {"128K"}, rejection},
                                         refusal_case{"empty", {""}, rejection},
                                         refusal_case{"refused_first_of_two", {"1K", "1k"}, rejection}),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST(generators, ignore_a_second_argument)
{
    for (const generator& g : generators) {
        scratch_project project;
        ASSERT_EQ(run_in(project.work(), g.program, {"2k"}).status, 0);
        const std::string alone = read_file(project.work() / ("2k" + g.suffix));
        const auto result = run_in(project.work(), g.program, {"2k", "128"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(project.work() / ("2k" + g.suffix)), alone);
        EXPECT_EQ(names_in(project.work()), std::vector<std::string>{"2k" + g.suffix});
    }
}

TEST(generators, on_a_full_disk_keep_the_earlier_file)
{
    for (const generator& g : generators) {
        scratch_project project;
        write_file(project.work() / ("8k" + g.suffix), "earlier");
        const auto result = run_in(project.work(), g.program, {"8k"}, 4096);
        EXPECT_EQ(result.out, "Can't write 8k" + g.suffix + "\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(read_file(project.work() / ("8k" + g.suffix)), "earlier");
        EXPECT_EQ(names_in(project.work()), std::vector<std::string>{"8k" + g.suffix});
    }
}

TEST(generators, say_so_when_the_name_is_taken_by_a_folder)
{
    for (const generator& g : generators) {
        scratch_project project;
        fs::create_directory(project.work() / ("128" + g.suffix));
        const auto result = run_in(project.work(), g.program, {"128"});
        EXPECT_EQ(result.out, "Can't write 128" + g.suffix + "\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(names_in(project.work()), std::vector<std::string>{"128" + g.suffix});
    }
}

unsigned permissions_of(const fs::path& path)
{
    return static_cast<unsigned>(fs::status(path).permissions());
}

// The road of a pattern: generated, then converted in the same working folder.
TEST(road, ramp_of_1k_becomes_64_words)
{
    scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"1k"}).status, 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"1ktsp"}).status, 0);
    // New files, made as creat() makes them under umask 022, not private as temporary files are.
    for (const fs::path& file : {project.work() / "1ktsp.txt", project.define_file(), project.rom_image()})
        EXPECT_EQ(permissions_of(file), 0644U) << file;
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    const auto lines = lines_of(read_file(project.rom_image()));
    ASSERT_EQ(lines.size(), 7U + 64U + 2U);
    EXPECT_EQ(lines[7],
              "      0            :   800f800e800d800c800b800a8009800880078006800580048003800280018000;");
    EXPECT_EQ(lines[70],
              "      3f            :   83ff83fe83fd83fc83fb83fa83f983f883f783f683f583f483f383f283f183f0;");
    EXPECT_TRUE(lines[71].starts_with("      [40..1fff] :   "));
}

TEST(road, pairs_of_128_show_the_reversals)
{
    scratch_project project;
    ASSERT_EQ(run_in(project.work(), pairgen, {"128"}).status, 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"128tgsp"}).status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_128SPS\n");
    const auto lines = lines_of(read_file(project.rom_image()));
    ASSERT_EQ(lines.size(), 7U + 8U + 2U);
    EXPECT_TRUE(lines[7].ends_with("8003400180028001800100018000;"));
    EXPECT_TRUE(lines[15].starts_with("      [8..1fff] :   "));
}

TEST(road, ramp_of_128k_fills_the_rom)
{
    scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"128k"}).status, 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"128ktsp"}).status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_128KSPS\n");
    const auto lines = lines_of(read_file(project.rom_image()));
    ASSERT_EQ(lines.size(), 7U + 8192U + 1U);
    // After ffff the ramp runs on from 0000 in the ROM: 10000 to 1000f are word 800.
    EXPECT_EQ(lines[7 + 0x800],
              "      800            :   000f000e000d000c000b000a0009000800070006000500040003000200010000;");
    EXPECT_EQ(lines[7 + 0x1fff],
              "      1fff            :   7fff7ffe7ffd7ffc7ffb7ffa7ff97ff87ff77ff67ff57ff47ff37ff27ff17ff0;");
    EXPECT_EQ(lines.back(), "END;");
}

}  // namespace
