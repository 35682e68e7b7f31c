// sampgen and pairgen run as a user runs them, and their files converted by romweave.
#include "scratch_project.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::fixture;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_in;
using testing_support::scratch_project;
using testing_support::write_file;

// The tests start the built programs in the work folder of a scratch project, then compare output,
// exit status, file contents and the list of files left there. Most loop over the generators
// table, so that sampgen and pairgen are held to the same rules with their own suffix. The
// patterns are compared with stored files and with texts built here number by number. The road
// tests then pass a generated file on to romweave and check the define file and the ROM image it
// makes.
const std::string sampgen = SAMPGEN;
const std::string pairgen = PAIRGEN;
const std::string romweave = ROMWEAVE;

// Compared with the whole output, so a changed blank or line end fails the tests too.
const std::string usage = "Please enter sample number followed by command: sampgen <sample number>\n";
const std::string rejection =
    "The valid sample number should be : 128, 256, 512, 1k, 2k, 4k, 8k, 16k, 32k, 64k, 128k\n";

// program is a reference, not a copy, so that a test can tell the two generators apart by its
// address. A generator's output file is its argument followed by suffix.
struct generator {
    const std::string& program;
    std::string suffix;
    std::string name;
};
const generator generators[] = {{sampgen, "tsp.txt", "sampgen"}, {pairgen, "tgsp.txt", "pairgen"}};

// Lower case, with no prefix and no leading zeros. Nothing is cut to 16 bits: 0x8000 + 32768 gives
// 10000, five digits.
std::string hex(unsigned v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

// The patterns as the generators must write them, built number by number.
std::string expected_ramp(unsigned count)
{
    return testing_support::ramp_text(0x8000, count);
}

// One line of count numbers: each number from 8000 up is followed by its bits reversed, so 128
// numbers are 64 pairs, 8000 to 803f. Single blanks separate them and no newline ends the text.
std::string expected_pairs(unsigned count)
{
    std::string text;
    for (unsigned i = 0; i < count / 2; ++i)
        text += (i == 0 ? "" : " ") + hex(0x8000 + i) + " " + hex(testing_support::bits_reversed(0x8000 + i));
    return text;
}

// Both generators write into one folder, so the list at the end shows that their files do not
// collide and that nothing else is left behind.
TEST(generators, golden_128)
{
    scratch_project project;
    for (const generator& g : generators) {
        const auto result = run_in(project.work(), g.program, {"128"});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(project.work() / ("128" + g.suffix)), fixture("128" + g.suffix));
    }
    EXPECT_EQ(names_in(project.work()), (std::vector<std::string>{"128tgsp.txt", "128tsp.txt"}));
}

// The argument as typed, which also begins the file's name, and how many numbers it stands for: 1k
// is 1024.
struct token_case {
    std::string token;
    unsigned count;
};

// GoogleTest finds this through the parameter's namespace and prints the token in its messages,
// instead of the bytes of the struct.
void PrintTo(const token_case& c, std::ostream* os)
{
    *os << c.token;
}

// Needs no set-up of its own; it only carries the parameter. The test below can be named "for", a
// keyword, because TEST_P pastes the name into a longer one.
class whole : public testing::TestWithParam<token_case> {};

// The whole pattern, in canonical form.
TEST_P(whole, for)
{
    const token_case& c = GetParam();
    scratch_project project;
    // ASSERT, because without a good run there is no file worth comparing.
    ASSERT_EQ(run_in(project.work(), sampgen, {c.token}).status, 0);
    ASSERT_EQ(run_in(project.work(), pairgen, {c.token}).status, 0);
    EXPECT_EQ(read_file(project.work() / (c.token + "tsp.txt")), expected_ramp(c.count));
    EXPECT_EQ(read_file(project.work() / (c.token + "tgsp.txt")), expected_pairs(c.count));
}

// The token serves as the test's name too. GoogleTest takes only letters, digits and underscores
// there, so a new token must keep to them.
INSTANTIATE_TEST_SUITE_P(pattern, whole,
                         testing::Values(token_case{"128", 128}, token_case{"256", 256},
                                         token_case{"512", 512}, token_case{"1k", 1024},
                                         token_case{"2k", 2048}, token_case{"4k", 4096},
                                         token_case{"8k", 8192}, token_case{"16k", 16384},
                                         token_case{"32k", 32768}, token_case{"64k", 65536},
                                         token_case{"128k", 131072}),
                         [](const auto& info) { return info.param.token; });

// name is separate from args because arguments such as an empty one or " 128" cannot name a test.
// out is the whole text expected from either generator.
struct refusal_case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
};

void PrintTo(const refusal_case& c, std::ostream* os)
{
    *os << c.name;
}

class refuse : public testing::TestWithParam<refusal_case> {};

// Prints its line and writes nothing.
TEST_P(refuse, on)
{
    const refusal_case& c = GetParam();
    for (const generator& g : generators) {
        scratch_project project;
        // Earlier files under every name a careless match could pick.
        const std::vector<std::string> earlier{"128" + g.suffix, "1K" + g.suffix, "1k" + g.suffix};
        // Each file holds a known text, so a refused run that still opened one for writing would
        // show in its content.
        for (const std::string& name : earlier)
            write_file(project.work() / name, "earlier");
        const auto result = run_in(project.work(), g.program, c.args);
        EXPECT_EQ(result.out, c.out) << g.program;
        EXPECT_EQ(result.status, 2) << g.program;
        // The contents show that no earlier file was touched, the count that no new one was made.
        // Status 2 is for a refused command line; a file that can't be written gives 1 in the
        // tests further down.
        for (const std::string& name : earlier)
            EXPECT_EQ(read_file(project.work() / name), "earlier") << name;
        EXPECT_EQ(names_in(project.work()).size(), earlier.size());
    }
}

// The argument must match a listed count as text, not by its value: 1024 and 0128 are refused
// though 1k and 128 are accepted. In refused_first the good second argument does not help.
INSTANTIATE_TEST_SUITE_P(generators, refuse,
                         testing::Values(refusal_case{"no_argument", {}, usage},
                                         refusal_case{"upper_case_k", {"1K"}, rejection},
                                         refusal_case{"in_full", {"1024"}, rejection},
                                         refusal_case{"leading_space", {" 128"}, rejection},
                                         refusal_case{"leading_zero", {"0128"}, rejection},
                                         refusal_case{"upper_case_128k", {"128K"}, rejection},
                                         refusal_case{"empty", {""}, rejection},
                                         refusal_case{"refused_first", {"1K", "1k"}, rejection},
                                         // Only the exact options are options.
                                         refusal_case{"dash_x", {"-x"}, rejection},
                                         refusal_case{"help_and_more", {"--helpx"}, rejection},
                                         refusal_case{"upper_case_h", {"-H"}, rejection}),
                         [](const auto& info) { return std::string{info.param.name}; });

// --help, -h and --version as Unix tools take them: on standard output, status 0,
// nothing written.
TEST(generators, common_options)
{
    // The blanks in the help text are fixed. They line up for both programs because both names
    // have seven letters.
    for (const generator& g : generators) {
        // Each names its own program, its texts in one column.
        const std::string help =
            "usage: " + g.name + " COUNT       write the pattern into COUNT" + g.suffix +
            ", COUNT one of\n"
            "                           128, 256, 512, 1k, 2k, 4k, 8k, 16k, 32k, 64k, 128k\n"
            "       " +
            g.name + " --help, -h  show this help\n       " + g.name +
            " --version   show the version\nThe manual page, man " + g.name +
            ", tells the pattern, the messages and the exit\nstatus.\n";
        // With "--help", "1k" the option wins over the count after it: the help is printed and no
        // 1k file is written.
        const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
            {{"--help"}, help},
            {{"-h"}, help},
            {{"--help", "1k"}, help},
            {{"--version"}, g.name + " " + ROMWEAVE_VERSION + "\n"},
        };
        // A fresh project for each case, so that an empty folder at the end speaks for this run
        // alone.
        for (const auto& [args, out] : cases) {
            SCOPED_TRACE(g.name + " " + args[0]);
            scratch_project project;
            const auto result = run_in(project.work(), g.program, args);
            EXPECT_EQ(result.out, out);
            EXPECT_EQ(result.status, 0);
            EXPECT_TRUE(names_in(project.work()).empty());
        }
    }
}

// Only the first argument counts: "2k 128" succeeds, leaves the same 2k file as 2k alone, and
// makes no file for 128.
TEST(generators, second_argument)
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

// The program itself turns SIGXFSZ into a failed write.
TEST(generators, size_limit)
{
    // 8192 numbers with a separator between them need at least 16383 bytes, so the limit of 4096
    // is met in the middle of the writing. The earlier file must survive that whole, with no
    // partial or temporary file beside it.
    for (const generator& g : generators) {
        scratch_project project;
        write_file(project.work() / ("8k" + g.suffix), "earlier");
        const auto result = run_in(project.work(), g.program, {"8k"}, {.file_size_limit = 4096});
        EXPECT_EQ(result.out, "Can't write 8k" + g.suffix + ": File too large\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(read_file(project.work() / ("8k" + g.suffix)), "earlier");
        EXPECT_EQ(names_in(project.work()), std::vector<std::string>{"8k" + g.suffix});
    }
}

// A folder in the file's place is a failed write, status 1, and not a refused argument, status 2.
// The folder stays and nothing is left next to it.
TEST(generators, name_is_a_folder)
{
    for (const generator& g : generators) {
        scratch_project project;
        fs::create_directory(project.work() / ("128" + g.suffix));
        const auto result = run_in(project.work(), g.program, {"128"});
        EXPECT_EQ(result.out, "Can't write 128" + g.suffix + ": Is a directory\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(names_in(project.work()), std::vector<std::string>{"128" + g.suffix});
    }
}

// The file a symbolic link points to is replaced, and the link stays; a link that
// points nowhere yet gets its file made.
TEST(generators, through_symlink)
{
    for (const generator& g : generators) {
        scratch_project project;
        // A relative target is resolved from the folder the link is in, here the work folder, so
        // ../src is the project's src. The second link is absolute and may be made before its
        // target exists.
        fs::create_symlink("../src/old.txt", project.work() / ("128" + g.suffix));
        write_file(project.root / "src/old.txt", "earlier");
        fs::create_symlink(project.root / "src/new.txt", project.work() / ("1k" + g.suffix));
        ASSERT_EQ(run_in(project.work(), g.program, {"128"}).status, 0);
        ASSERT_EQ(run_in(project.work(), g.program, {"1k"}).status, 0);
        // is_symlink looks at the link itself and does not follow it, so a generator that replaced
        // the link by a plain file would fail here even if the content were right.
        EXPECT_TRUE(fs::is_symlink(project.work() / ("128" + g.suffix)));
        EXPECT_EQ(read_file(project.root / "src/old.txt"), fixture("128" + g.suffix));
        EXPECT_TRUE(fs::is_symlink(project.work() / ("1k" + g.suffix)));
        // The address tells which generator this is, since program refers to the very string
        // sampgen or pairgen.
        EXPECT_EQ(read_file(project.root / "src/new.txt"),
                  &g.program == &sampgen ? expected_ramp(1024) : expected_pairs(1024));
        // The target's folder must hold no leftovers either. The fpga folder belongs to the
        // scratch project.
        EXPECT_EQ(names_in(project.root / "src"), (std::vector<std::string>{"fpga", "new.txt", "old.txt"}));
    }
}

// The road of a pattern: generated, then converted in the same working folder.
TEST(road, ramp_1k)
{
    scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"1k"}).status, 0);
    // romweave is given the name without .txt and finds the file in the working folder.
    const auto result = run_in(project.work(), romweave, {"1ktsp"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    // The image is compared byte for byte with a stored one. The permissions below follow from
    // creat's usual mode: 0666 without the bits of umask 022 is 0644.
    EXPECT_EQ(read_file(project.rom_image()), fixture("1ktsp.mif"));
    // New files, made as creat() makes them under umask 022, not private as temporary files are.
    for (const fs::path& file : {project.work() / "1ktsp.txt", project.define_file(), project.rom_image()})
        EXPECT_EQ(fs::status(file).permissions(), fs::perms{0644}) << file;
    // The conversion must leave the work folder as the generator left it, with the sample file
    // still there and nothing added.
    EXPECT_EQ(names_in(project.work()), std::vector<std::string>{"1ktsp.txt"});
    testing_support::expect_only_outputs(project);
}

// The same road for pairgen's file. Below 1k the define has no K: MEMSIZE_128SPS, against
// MEMSIZE_1KSPS above.
TEST(road, pairs_128)
{
    scratch_project project;
    ASSERT_EQ(run_in(project.work(), pairgen, {"128"}).status, 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"128tgsp"}).status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_128SPS\n");
    EXPECT_EQ(read_file(project.rom_image()), fixture("128tgsp.mif"));
}

// After ffff the ramp runs on from 0000 in the ROM, and the store is full.
TEST(road, ramp_128k)
{
    // 131072 numbers from 8000 on: the first 32768 reach ffff, the next 65536 run from 0000 to
    // ffff, and the last 32768 end at 7fff. It is the largest count the generators accept.
    scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"128k"}).status, 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"128ktsp"}).status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_128KSPS\n");
    EXPECT_EQ(read_file(project.rom_image()), fixture("128ktsp.mif"));
}

}  // namespace
