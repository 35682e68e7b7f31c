// romweave run as a user runs it, from the working folder of a scratch FPGA project.
#include "scratch_project.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_in;
using testing_support::scratch_project;
using testing_support::write_file;
using namespace std::string_literals;

const std::string romweave = ROMWEAVE;
const std::string old_define = "`define MEMSIZE_4KSPS\n";
const std::string old_rom_image = "an earlier ROM image\n";
const std::string zeros(64, '0');

std::string mif_header()
{
    return "WIDTH=256;\nDEPTH=8192;\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\nCONTENT BEGIN\n";
}

// A project whose outputs hold an earlier run's, so that a failed run shows if it touched them.
struct earlier_run : scratch_project {
    earlier_run()
    {
        write_file(define_file(), old_define);
        write_file(rom_image(), old_rom_image);
    }
    void expect_outputs_untouched() const
    {
        EXPECT_EQ(read_file(define_file()), old_define);
        EXPECT_EQ(read_file(rom_image()), old_rom_image);
        EXPECT_EQ(testing_support::names_in(root / "src/fpga"), std::vector<std::string>{"define_memsize.v"});
        EXPECT_EQ(testing_support::names_in(root / "megawizard1"),
                  std::vector<std::string>{"altmem_rom1.mif"});
    }
};

struct failure_case {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // "data.txt" in the working folder; none when empty
    std::string out;
    int status;
};

void PrintTo(const failure_case& c, std::ostream* os)
{
    *os << c.name;
}

const std::string usage =
    "Please enter data file name followed by command:  romweave <file_name>\n"
    "The valid full name of file should be <file_name>.txt and .txt have to be omitted\n";
const std::string long_name(5000, 'n');

const failure_case failure_cases[] = {
    {"no_argument", {}, "8000", usage, 2},
    {"missing_input", {"data0"}, "8000", "Can't open data0.txt\n", 1},
    {"input_in_a_missing_folder", {"nowhere/data"}, "", "Can't open nowhere/data.txt\n", 1},
    {"name_longer_than_a_path", {long_name}, "", "Can't open " + long_name + ".txt\n", 1},
    {"not_a_number", {"data"}, "8000 8001\n80zz 8003", "data.txt:2: not a hexadecimal number: 80zz\n", 1},
    {"byte_order_mark",
     {"data"},
     "\xef\xbb\xbf"
     "8000 8001",
     "data.txt:1: not a hexadecimal number: \\xef\\xbb\\xbf8000\n",
     1},
    {"nul_and_delete",
     {"data"},
     "8000\n\n12\0\x7f"s,
     "data.txt:3: not a hexadecimal number: 12\\x00\\x7f\n",
     1},
    {"forty_bytes_in_full",
     {"data"},
     std::string(40, 'g'),
     "data.txt:1: not a hexadecimal number: " + std::string(40, 'g') + "\n",
     1},
    {"longer_text_cut_at_forty",
     {"data"},
     "1 " + std::string(41, 'g'),
     "data.txt:1: not a hexadecimal number: " + std::string(40, 'g') + "...\n",
     1},
    {"escapes_count_as_one_byte",
     {"data"},
     std::string(45, '\x01'),
     "data.txt:1: not a hexadecimal number: " +
         [] {
             std::string shown;
             for (int i = 0; i < 40; ++i)
                 shown += "\\x01";
             return shown;
         }() +
         "...\n",
     1},
    {"sign_without_digits", {"data"}, "8000 -", "data.txt:1: not a hexadecimal number: -\n", 1},
    {"more_than_the_rom_holds",
     {"data"},
     testing_support::ramp_text(0x8000, 131073),
     "data.txt: more than 131072 samples; the ROM holds 131072\n",
     1},
};

class romweave_failure : public testing::TestWithParam<failure_case> {};

TEST_P(romweave_failure, prints_its_line_and_leaves_the_project_as_it_was)
{
    const failure_case& c = GetParam();
    earlier_run project;
    if (!c.input.empty())
        write_file(project.work() / "data.txt", c.input);
    const auto result = run_in(project.work(), romweave, c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    project.expect_outputs_untouched();
}

INSTANTIATE_TEST_SUITE_P(cases, romweave_failure, testing::ValuesIn(failure_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST(romweave, refuses_a_folder_named_like_the_input)
{
    earlier_run project;
    fs::create_directory(project.work() / "data.txt");
    const auto result = run_in(project.work(), romweave, {"data"});
    EXPECT_EQ(result.out, "Can't open data.txt\n");
    EXPECT_EQ(result.status, 1);
    project.expect_outputs_untouched();
}

// An output that can't be written: its folder is missing, or the disk is full (a file
// size limit leaves room for the define file, not for the ROM image).
struct output_failure_case {
    const char* name;
    const char* missing_folder;  // "" for none
    long file_size_limit;        // -1 for none
    std::string out;
};

void PrintTo(const output_failure_case& c, std::ostream* os)
{
    *os << c.name;
}

class romweave_output_failure : public testing::TestWithParam<output_failure_case> {};

TEST_P(romweave_output_failure, changes_neither_output_and_leaves_no_temporary_file)
{
    const output_failure_case& c = GetParam();
    earlier_run project;
    if (*c.missing_folder != '\0')
        fs::remove_all(project.root / c.missing_folder);
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    const auto result = run_in(project.work(), romweave, {"data"}, c.file_size_limit);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 1);
    for (const auto& [output, earlier] :
         {std::pair{project.define_file(), old_define}, std::pair{project.rom_image(), old_rom_image}}) {
        if (!fs::exists(output.parent_path()))
            continue;
        EXPECT_EQ(read_file(output), earlier);
        EXPECT_EQ(testing_support::names_in(output.parent_path()),
                  std::vector<std::string>{output.filename().string()});
    }
}

INSTANTIATE_TEST_SUITE_P(cases, romweave_output_failure,
                         testing::Values(output_failure_case{"no_megawizard1", "megawizard1", -1,
                                                             "Can't write ../megawizard1/altmem_rom1.mif\n"},
                                         output_failure_case{"no_src_fpga", "src", -1,
                                                             "Can't write ../src/fpga/define_memsize.v\n"},
                                         output_failure_case{"no_fpga_in_src", "src/fpga", -1,
                                                             "Can't write ../src/fpga/define_memsize.v\n"},
                                         output_failure_case{"full_disk", "", 4096,
                                                             "Can't write ../megawizard1/altmem_rom1.mif\n"}),
                         [](const auto& info) { return std::string{info.param.name}; });

// The typical road: a 1k ramp becomes 64 words and MEMSIZE_1KSPS.
TEST(romweave, converts_a_1k_ramp)
{
    earlier_run project;
    write_file(project.work() / "1ktsp.txt", testing_support::ramp_text(0x8000, 1024));
    const auto result = run_in(project.work(), romweave, {"1ktsp"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    const std::string mif = read_file(project.rom_image());
    EXPECT_TRUE(mif.starts_with(
        mif_header() +
        "      0            :   800f800e800d800c800b800a8009800880078006800580048003800280018000;\n"
        "      1            :   801f801e801d801c801b801a8019801880178016801580148013801280118010;\n"));
    EXPECT_TRUE(mif.ends_with(
        "      3f            :   83ff83fe83fd83fc83fb83fa83f983f883f783f683f583f483f383f283f183f0;\n"
        "      [40..1fff] :   " +
        zeros + ";\nEND;\n"));
    EXPECT_EQ(std::count(mif.begin(), mif.end(), '\n'), 7 + 64 + 2);
    // Made like any new file, not private to the user as a temporary file is.
    struct stat st {};
    ASSERT_EQ(stat(project.rom_image().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644U);
    ASSERT_EQ(stat(project.define_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644U);
    EXPECT_EQ(testing_support::names_in(project.root / "megawizard1"),
              std::vector<std::string>{"altmem_rom1.mif"});
}

TEST(romweave, empty_input_gives_an_empty_rom)
{
    earlier_run project;
    write_file(project.work() / "data.txt", "");
    const auto result = run_in(project.work(), romweave, {"data"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_128SPS\n");
    EXPECT_EQ(read_file(project.rom_image()), mif_header() + "      [0..1fff] :   " + zeros + ";\nEND;\n");
}

TEST(romweave, drops_the_samples_after_the_last_whole_row)
{
    earlier_run project;
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 17));
    EXPECT_EQ(run_in(project.work(), romweave, {"data"}).status, 0);
    EXPECT_EQ(read_file(project.rom_image()),
              mif_header() +
                  "      0            :   800f800e800d800c800b800a8009800880078006800580048003800280018000;\n"
                  "      [1..1fff] :   " +
                  zeros + ";\nEND;\n");
}

TEST(romweave, reads_any_layout_as_the_canonical_form_and_ignores_a_second_argument)
{
    earlier_run project;
    write_file(project.work() / "canonical.txt", testing_support::ramp_text(0x8000, 48));
    ASSERT_EQ(run_in(project.work(), romweave, {"canonical"}).status, 0);
    const std::string expected = read_file(project.rom_image());

    std::string layout;
    for (unsigned i = 0; i < 48; ++i)
        layout +=
            (i % 3 == 0 ? "\r\n\t" : "  ") + (i % 2 ? "0X" : ""s) + testing_support::ramp_text(0x8000 + i, 1);
    write_file(project.work() / "layout.txt", layout + "\r\n");
    const auto result = run_in(project.work(), romweave, {"layout", "canonical"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.rom_image()), expected);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_128SPS\n");
}

}  // namespace
