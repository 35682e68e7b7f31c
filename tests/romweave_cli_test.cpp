// romweave run as a user runs it, from the working folder of a scratch FPGA project.
#include "scratch_project.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::fixture;
using testing_support::read_file;
using testing_support::run_in;
using testing_support::scratch_project;
using testing_support::write_file;
using namespace std::string_literals;

const std::string romweave = ROMWEAVE;
const std::string old_define = "`define MEMSIZE_4KSPS\n";
const std::string old_rom_image = "an earlier ROM image\n";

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
        testing_support::expect_only_outputs(*this);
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
const std::string help =
    "usage: romweave NAME        convert NAME.txt into ../src/fpga/define_memsize.v\n"
    "                            and ../megawizard1/altmem_rom1.mif\n"
    "       romweave --help, -h  show this help\n"
    "       romweave --version   show the version\n"
    "The manual page, man romweave, tells the formats, the messages and the exit\n"
    "status.\n";

const failure_case failure_cases[] = {
    {"no_argument", {}, "8000", usage, 2},
    {"help", {"--help"}, "8000", help, 0},
    {"help_short", {"-h"}, "8000", help, 0},
    {"help_and_more", {"--help", "data"}, "8000", help, 0},
    {"version", {"--version"}, "8000", std::string{"romweave "} + ROMWEAVE_VERSION + "\n", 0},
    // Only the exact options are options: any other text names a sample text file.
    {"dash_x", {"-x"}, "", "Can't open -x.txt\n", 1},
    {"help_like",
     {"--helpx"},
     "",
     "Can't open --helpx.txt\nromweave took --helpx as a name; --help is its option\n",
     1},
    {"double_dash", {"--"}, "", "Can't open --.txt\n", 1},
    {"missing_input", {"data0"}, "8000", "Can't open data0.txt\n", 1},
    // The usual first try names the text with its .txt; a name that is no file gets no hint.
    {"txt_given",
     {"data.txt"},
     "8000",
     "Can't open data.txt.txt\nThe name goes without .txt: romweave data\n",
     1},
    {"txt_given_no_file", {"data0.txt"}, "8000", "Can't open data0.txt.txt\n", 1},
    {"no_input_folder", {"nowhere/data"}, "", "Can't open nowhere/data.txt\n", 1},
    {"name_too_long", {long_name}, "", "Can't open " + long_name + ".txt\n", 1},
    {"control_bytes", {"a\x1b[2J\tb\x7f\n"}, "", "Can't open a\\x1b[2J\\x09b\\x7f\\x0a.txt\n", 1},
    // The last control byte is escaped; a space, the first byte after them, is not.
    {"control_edges", {"a\x1f b"}, "", "Can't open a\\x1f b.txt\n", 1},
    {"utf8_and_space", {"données 1"}, "", "Can't open données 1.txt\n", 1},
    {"not_a_number", {"data"}, "8000 8001\n80zz 8003", "data.txt:2: not a hexadecimal number: 80zz\n", 1},
    {"byte_order_mark",
     {"data"},
     "\xef\xbb\xbf"
     "8000 8001",
     "data.txt:1: not a hexadecimal number: \\xef\\xbb\\xbf8000\n"
     "data.txt starts with a UTF-8 byte-order mark; save it without one\n",
     1},
    // Only at the very start is it a byte-order mark.
    {"mark_not_first",
     {"data"},
     " \xef\xbb\xbf"
     "8000",
     "data.txt:1: not a hexadecimal number: \\xef\\xbb\\xbf8000\n",
     1},
    {"mark_alone",
     {"data"},
     "\xef\xbb\xbf",
     "data.txt:1: not a hexadecimal number: \\xef\\xbb\\xbf\n"
     "data.txt starts with a UTF-8 byte-order mark; save it without one\n",
     1},
    {"nul_and_delete",
     {"data"},
     "8000\n\n12\0\x7f"s,
     "data.txt:3: not a hexadecimal number: 12\\x00\\x7f\n",
     1},
    {"forty_bytes",
     {"data"},
     std::string(40, 'g'),
     "data.txt:1: not a hexadecimal number: " + std::string(40, 'g') + "\n",
     1},
    {"longer_text_cut",
     {"data"},
     "1 " + std::string(41, 'g'),
     "data.txt:1: not a hexadecimal number: " + std::string(40, 'g') + "...\n",
     1},
    {"escapes_count_one",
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
    {"sign_alone", {"data"}, "8000 -", "data.txt:1: not a hexadecimal number: -\n", 1},
    // The first and the last printable byte are shown as they are.
    {"printable_edges", {"data"}, "8000 !80~", "data.txt:1: not a hexadecimal number: !80~\n", 1},
    {"too_many_samples",
     {"data"},
     testing_support::ramp_text(0x8000, 131073),
     "data.txt: more than 131072 samples; the ROM holds 131072\n",
     1},
};

class fails : public testing::TestWithParam<failure_case> {};

// Prints its line and leaves the project as it was.
TEST_P(fails, on)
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

INSTANTIATE_TEST_SUITE_P(romweave, fails, testing::ValuesIn(failure_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST(romweave, input_is_a_folder)
{
    earlier_run project;
    fs::create_directory(project.work() / "data.txt");
    const auto result = run_in(project.work(), romweave, {"data"});
    EXPECT_EQ(result.out, "Can't open data.txt\n");
    EXPECT_EQ(result.status, 1);
    project.expect_outputs_untouched();
}

// The names and texts of a folder: shows any change a run made to it.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    if (fs::is_directory(folder))
        for (const std::string& name : testing_support::names_in(folder)) {
            const fs::path path = folder / name;
            if (fs::is_symlink(path))
                files[name] = "<link to " + fs::read_symlink(path).string() + ">";
            else
                files[name] = fs::is_directory(path) ? "<folder>" : read_file(path);
        }
    return files;
}

// An output that can't be written or put in place. Whatever the step that fails, the
// outputs' folders are left as they were: the old pair, no temporary file.
struct output_failure_case {
    const char* name;
    void (*arrange)(const scratch_project& project);
    long file_size_limit;  // -1 for none
    std::string out;
};

void PrintTo(const output_failure_case& c, std::ostream* os)
{
    *os << c.name;
}

class cant : public testing::TestWithParam<output_failure_case> {};

TEST_P(cant, write)
{
    const output_failure_case& c = GetParam();
    earlier_run project;
    c.arrange(project);
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    const auto define_folder = snapshot(project.root / "src/fpga");
    const auto rom_folder = snapshot(project.root / "megawizard1");
    const auto result = run_in(project.work(), romweave, {"data"}, {.file_size_limit = c.file_size_limit});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(snapshot(project.root / "src/fpga"), define_folder);
    EXPECT_EQ(snapshot(project.root / "megawizard1"), rom_folder);
}

void put_folder_at(const fs::path& path)
{
    fs::remove(path);
    fs::create_directory(path);
}

const std::string cannot_write_define = "Can't write ../src/fpga/define_memsize.v: ";
const std::string cannot_write_rom_image = "Can't write ../megawizard1/altmem_rom1.mif: ";
const std::string where_to_run =
    "romweave runs in a working folder beside the FPGA project's src and megawizard1 folders\n";

const output_failure_case output_failure_cases[] = {
    {"no_megawizard1", [](const scratch_project& p) { fs::remove_all(p.root / "megawizard1"); }, -1,
     cannot_write_rom_image + "No such file or directory\n" + where_to_run},
    {"no_src_fpga", [](const scratch_project& p) { fs::remove_all(p.root / "src"); }, -1,
     cannot_write_define + "No such file or directory\n" + where_to_run},
    {"no_fpga_in_src", [](const scratch_project& p) { fs::remove_all(p.root / "src/fpga"); }, -1,
     cannot_write_define + "No such file or directory\n" + where_to_run},
    // A failure on both outputs reports the define file, the first.
    {"neither_folder",
     [](const scratch_project& p) {
         fs::remove_all(p.root / "src");
         fs::remove_all(p.root / "megawizard1");
     },
     -1, cannot_write_define + "No such file or directory\n" + where_to_run},
    {"define_is_a_folder", [](const scratch_project& p) { put_folder_at(p.define_file()); }, -1,
     cannot_write_define + "Is a directory\n"},
    // The define file is put in place first; it goes back when the ROM image can't follow.
    {"rom_is_a_folder", [](const scratch_project& p) { put_folder_at(p.rom_image()); }, -1,
     cannot_write_rom_image + "Is a directory\n"},
    {"rom_folder_no_old",
     [](const scratch_project& p) {
         fs::remove(p.define_file());
         put_folder_at(p.rom_image());
     },
     -1, cannot_write_rom_image + "Is a directory\n"},
    // Both folders are there: the hint of where to run would mislead.
    {"rom_link_nowhere",
     [](const scratch_project& p) {
         fs::remove(p.rom_image());
         fs::create_symlink("../nowhere/rom.mif", p.rom_image());
     },
     -1, cannot_write_rom_image + "No such file or directory\n"},
    {"rom_link_loops",
     [](const scratch_project& p) {
         fs::remove(p.rom_image());
         fs::create_symlink("altmem_rom1.mif", p.rom_image());
     },
     -1, cannot_write_rom_image + "Too many levels of symbolic links\n"},
    // Two outputs that are one file would leave the ROM image as the define file.
    {"rom_is_define",
     [](const scratch_project& p) {
         fs::remove(p.rom_image());
         fs::create_symlink("../src/fpga/define_memsize.v", p.rom_image());
     },
     -1, cannot_write_rom_image + "the same file as ../src/fpga/define_memsize.v\n"},
    {"both_linked_to_one",
     [](const scratch_project& p) {
         fs::remove(p.define_file());
         fs::remove(p.rom_image());
         write_file(p.root / "one", "one file\n");
         fs::create_symlink("../../one", p.define_file());
         fs::create_symlink("../one", p.rom_image());
     },
     -1, cannot_write_rom_image + "the same file as ../src/fpga/define_memsize.v\n"},
    {"rom_hard_link",
     [](const scratch_project& p) {
         fs::remove(p.rom_image());
         fs::create_hard_link(p.define_file(), p.rom_image());
     },
     -1, cannot_write_rom_image + "the same file as ../src/fpga/define_memsize.v\n"},
    {"both_new_in_one",
     [](const scratch_project& p) {
         fs::remove(p.define_file());
         fs::remove(p.rom_image());
         fs::create_symlink(p.root / "none", p.define_file());
         fs::create_symlink(p.root / "none", p.rom_image());
     },
     -1, cannot_write_rom_image + "the same file as ../src/fpga/define_memsize.v\n"},
    // A lock file with a second name: another name may be a file the user wants locked
    // by nothing of ours.
    {"linked_lock_file",
     [](const scratch_project& p) {
         write_file(p.root / "src/fpga/.romweave.lock", "");
         fs::create_hard_link(p.root / "src/fpga/.romweave.lock", p.root / "lock_elsewhere");
     },
     -1, cannot_write_define + "../src/fpga/.romweave.lock is not a lock file\n"},
    // A link at the lock file's name is no lock file: refused at once, never waited on.
    {"lock_file_a_link",
     [](const scratch_project& p) { fs::create_symlink("elsewhere", p.root / "src/fpga/.romweave.lock"); },
     -1, cannot_write_define + "Too many levels of symbolic links\n"},
    // A file size limit leaves room for the define file, not for the ROM image; then
    // none even for the define file. The program is not killed by SIGXFSZ.
    {"size_limit", [](const scratch_project&) {}, 4096, cannot_write_rom_image + "File too large\n"},
    {"size_limit_10", [](const scratch_project&) {}, 10, cannot_write_define + "File too large\n"},
};

INSTANTIATE_TEST_SUITE_P(output, cant, testing::ValuesIn(output_failure_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// As root, where the file system has the attribute: an immutable ROM image can't be
// replaced, and the define file goes back.
TEST(output, immutable_rom_image)
{
    earlier_run project;
    const std::string chattr = "chattr +i " + project.rom_image().string() + " 2>/dev/null";
    if (geteuid() != 0 || std::system(chattr.c_str()) != 0)
        GTEST_SKIP() << "\nskipped: needs root, and chattr +i on the scratch folder's file system";
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    const auto result = run_in(project.work(), romweave, {"data"});
    EXPECT_EQ(std::system(("chattr -i " + project.rom_image().string()).c_str()), 0);
    EXPECT_EQ(result.out, cannot_write_rom_image + "Operation not permitted\n");
    EXPECT_EQ(result.status, 1);
    project.expect_outputs_untouched();
}

// An output named by a symbolic link: the file it points to is replaced and the link
// stays; a link that points nowhere yet gets its file made.
TEST(output, through_symlinks)
{
    scratch_project project;
    fs::create_directory(project.root / "elsewhere");
    write_file(project.root / "elsewhere/define.v", "old");
    fs::create_symlink("../../elsewhere/define.v", project.define_file());
    fs::create_symlink(project.root / "elsewhere/rom.mif", project.rom_image());
    write_file(project.work() / "1ktsp.txt", testing_support::ramp_text(0x8000, 1024));
    const auto result = run_in(project.work(), romweave, {"1ktsp"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::is_symlink(project.define_file()));
    EXPECT_TRUE(fs::is_symlink(project.rom_image()));
    EXPECT_EQ(read_file(project.root / "elsewhere/define.v"), "`define MEMSIZE_1KSPS\n");
    EXPECT_EQ(read_file(project.root / "elsewhere/rom.mif"), fixture("1ktsp.mif"));
    EXPECT_EQ(testing_support::names_in(project.root / "elsewhere"),
              (std::vector<std::string>{"define.v", "rom.mif"}));
}

// A folder on the way that is a link of the user's: followed, and the work done in the
// folder it leads to; the link stays.
TEST(output, folder_through_symlink)
{
    scratch_project project;
    fs::create_directory(project.root / "elsewhere");
    fs::remove(project.root / "megawizard1");
    fs::create_symlink("elsewhere", project.root / "megawizard1");
    write_file(project.work() / "1ktsp.txt", testing_support::ramp_text(0x8000, 1024));
    const auto result = run_in(project.work(), romweave, {"1ktsp"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::is_symlink(project.root / "megawizard1"));
    EXPECT_EQ(read_file(project.root / "elsewhere/altmem_rom1.mif"), fixture("1ktsp.mif"));
    EXPECT_EQ(testing_support::names_in(project.root / "elsewhere"),
              std::vector<std::string>{"altmem_rom1.mif"});
}

// A close that fails after every write went well is a failed write too: the file system
// may report it only there.
TEST(output, close_fails)
{
    earlier_run project;
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    // A sanitized build checks that its runtime is loaded first; the shim comes first here.
    const auto result = run_in(
        project.work(), romweave, {"data"},
        {.environment = {std::string{"LD_PRELOAD="} + FAIL_FCLOSE, "ASAN_OPTIONS=verify_asan_link_order=0"}});
    EXPECT_EQ(result.out, cannot_write_define + "Input/output error\n");
    EXPECT_EQ(result.status, 1);
    project.expect_outputs_untouched();
}

// A link to an output that turns to another folder each time the run takes a lock (as a
// colleague who keeps changing it) changes nothing the run does: it works in the folder
// its walk opened before the lock, puts the pair there whole, and never touches the other.
TEST(output, links_keep_changing)
{
    earlier_run project;
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    for (const char* folder : {"a", "b"}) {
        fs::create_directory(project.root / folder);
        write_file(project.root / folder / "define_memsize.v", "`define MEMSIZE_4KSPS\n");
    }
    fs::remove(project.define_file());
    fs::create_symlink("../../a/define_memsize.v", project.define_file());
    const auto result = run_in(
        project.work(), romweave, {"data"},
        {.environment = {std::string{"LD_PRELOAD="} + TURN_LINK_ON_FLOCK,
                         "ASAN_OPTIONS=verify_asan_link_order=0",
                         "TURNED_LINK=" + project.define_file().string(),
                         "TURNED_LINK_A=../../a/define_memsize.v", "TURNED_LINK_B=../../b/define_memsize.v"},
         .time_limit = 60});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.root / "a/define_memsize.v"), "`define MEMSIZE_1KSPS\n");
    EXPECT_EQ(read_file(project.root / "b/define_memsize.v"), "`define MEMSIZE_4KSPS\n");
    for (const char* folder : {"a", "b"})
        EXPECT_EQ(testing_support::names_in(project.root / folder),
                  std::vector<std::string>{"define_memsize.v"});
    EXPECT_EQ(read_file(project.rom_image()), fixture("1ktsp.mif"));
    EXPECT_EQ(testing_support::names_in(project.root / "megawizard1"),
              std::vector<std::string>{"altmem_rom1.mif"});
}

// A link swapped for another between the run's look at it and its read of its text (one
// rename, by a colleague or a program racing the run) is never the one followed: the run
// reads and writes what the link it judged leads to, at the last step of an output's
// name and of an input's alike.
struct swap_case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    const char* link;        // from the project's top
    const char* target;      // the link's text, judged
    const char* swapped_to;  // the text of the link put in its place
    const char* written;     // from the top: the file the run must write, or none
    std::string out_start;   // what standard output starts with
};

void PrintTo(const swap_case& c, std::ostream* os)
{
    *os << c.name;
}

const swap_case swap_cases[] = {
    {"output",
     romweave,
     {"data"},
     "src/fpga/define_memsize.v",
     "../../a/define_memsize.v",
     "../../b/define_memsize.v",
     "a/define_memsize.v",
     ""},
    {"input", romweave, {"data"}, "work/data.txt", "../a/data.txt", "../b/data.txt", nullptr, ""},
    // The 128 ramp, where the swapped-to ROM goes on with 8080.
    {"viewer_input",
     ROMDUMP,
     {"data.mif"},
     "work/data.mif",
     "../a/data.mif",
     "../b/data.mif",
     nullptr,
     "807f\n0000\n"},
};

class swapped : public testing::TestWithParam<swap_case> {};

TEST_P(swapped, followed)
{
    const swap_case& c = GetParam();
    scratch_project project;
    for (const char* folder : {"a", "b"}) {
        fs::create_directory(project.root / folder);
        write_file(project.root / folder / "define_memsize.v", old_define);
    }
    write_file(project.root / "a/data.txt", testing_support::ramp_text(0x8000, 1024));
    write_file(project.root / "b/data.txt", testing_support::ramp_text(0x1234, 16));
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    write_file(project.root / "a/data.mif", fixture("128tsp.mif"));
    write_file(project.root / "b/data.mif", fixture("1ktsp.mif"));
    const fs::path link = project.root / c.link;
    fs::remove(link);
    fs::create_symlink(c.target, link);
    const auto result =
        run_in(project.work(), c.program, c.args,
               {.environment = {std::string{"LD_PRELOAD="} + SWAP_LINK_ON_READLINK,
                                "ASAN_OPTIONS=verify_asan_link_order=0", "SWAPPED_LINK=" + link.string(),
                                "SWAPPED_TO="s + c.swapped_to},
                .time_limit = 60});
    const std::size_t start = result.out.find(c.out_start);
    EXPECT_TRUE(c.out_start.empty() ? result.out.empty() : start == std::size_t{127} * 5)
        << result.out.substr(0, 200);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fs::read_symlink(link), c.swapped_to);  // the swap was made
    EXPECT_EQ(read_file(project.root / "b/define_memsize.v"), old_define);
    if (c.written != nullptr) {
        EXPECT_EQ(read_file(project.root / c.written), "`define MEMSIZE_1KSPS\n");
    }
    if (c.program == romweave) {
        EXPECT_EQ(read_file(project.rom_image()), fixture("1ktsp.mif"));
    }
}

INSTANTIATE_TEST_SUITE_P(link, swapped, testing::ValuesIn(swap_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// The hint that the name goes without .txt is for a file of that name, not a folder.
TEST(input, txt_folder_gets_no_hint)
{
    scratch_project project;
    fs::create_directory(project.work() / "notes.txt");
    const auto result = run_in(project.work(), romweave, {"notes.txt"});
    EXPECT_EQ(result.out, "Can't open notes.txt.txt\n");
    EXPECT_EQ(result.status, 1);
}

// A sound file named where its text belongs: wavtext named first, whatever the case of
// its ending; only for a file of that name that ends as a sound file does.
TEST(input, sound_file_names_wavtext)
{
    scratch_project project;
    for (const char* sound :
         {"tone.wav", "LOUD.FLAC", "voice.Opus", "song.mp3", "tone.wav.bak", "wav", ".wav"})
        write_file(project.work() / sound, "RIFF");
    fs::create_directory(project.work() / "sounds");
    write_file(project.work() / "sounds/hum.aiff", "FORM");
    write_file(project.work() / "sounds/.au", ".snd");
    fs::create_directory(project.work() / "folder.wav");
    struct hint_case {
        const char* name;
        std::string said;
    };
    const std::vector<hint_case> cases{
        {"tone.wav",
         "Can't open tone.wav.txt\ntone.wav is a sound file: first wavtext tone.wav tone, then romweave "
         "tone\n"},
        {"LOUD.FLAC",
         "Can't open LOUD.FLAC.txt\nLOUD.FLAC is a sound file: first wavtext LOUD.FLAC LOUD, then romweave "
         "LOUD\n"},
        {"voice.Opus",
         "Can't open voice.Opus.txt\nvoice.Opus is a sound file: first wavtext voice.Opus voice, then "
         "romweave "
         "voice\n"},
        {"song.mp3",
         "Can't open song.mp3.txt\nsong.mp3 is a sound file: first wavtext song.mp3 song, then romweave "
         "song\n"},
        {"sounds/hum.aiff",
         "Can't open sounds/hum.aiff.txt\nsounds/hum.aiff is a sound file: first wavtext sounds/hum.aiff "
         "sounds/hum, "
         "then romweave sounds/hum\n"},
        {"tone.wav.bak", "Can't open tone.wav.bak.txt\n"},
        {"gone.wav", "Can't open gone.wav.txt\n"},
        {"folder.wav", "Can't open folder.wav.txt\n"},
        // An ending alone has no stem to name the text by.
        {"wav", "Can't open wav.txt\n"},
        {".wav", "Can't open .wav.txt\n"},
        {"sounds/.au", "Can't open sounds/.au.txt\n"},
        // A slip of a common option is a name to romweave, and said as a slip.
        {"--verison",
         "Can't open --verison.txt\nromweave took --verison as a name; --version is its option\n"},
        {"--hlep", "Can't open --hlep.txt\nromweave took --hlep as a name; --help is its option\n"},
        {"--versions",
         "Can't open --versions.txt\nromweave took --versions as a name; --version is its option\n"},
        // Two edits of either kind: two characters more, two others.
        {"--versionxx",
         "Can't open --versionxx.txt\nromweave took --versionxx as a name; --version is its option\n"},
        {"--virsiom",
         "Can't open --virsiom.txt\nromweave took --virsiom as a name; --version is its option\n"},
        {"--vxrsxox", "Can't open --vxrsxox.txt\n"},
        {"--x", "Can't open --x.txt\n"},
        {"-version", "Can't open -version.txt\n"},
    };
    for (const hint_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = run_in(project.work(), romweave, {c.name});
        EXPECT_EQ(result.out, c.said);
        EXPECT_EQ(result.status, 1);
    }
}

// A link's target ends where it ends, also where it is shorter than the link's name.
TEST(output, short_link_target)
{
    scratch_project project;
    fs::create_symlink("r.mif", project.rom_image());
    write_file(project.work() / "1ktsp.txt", testing_support::ramp_text(0x8000, 1024));
    const auto result = run_in(project.work(), romweave, {"1ktsp"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.root / "megawizard1/r.mif"), fixture("1ktsp.mif"));
    EXPECT_EQ(testing_support::names_in(project.root / "megawizard1"),
              (std::vector<std::string>{"altmem_rom1.mif", "r.mif"}));
}

// An output that is not a regular file is written into, never replaced: the device
// and the FIFO stay what they are, and the FIFO's reader gets the whole ROM image.
TEST(output, special_files)
{
    scratch_project project;
    fs::create_symlink("/dev/null", project.define_file());
    ASSERT_EQ(mkfifo(project.rom_image().c_str(), 0644), 0);
    write_file(project.work() / "1ktsp.txt", testing_support::ramp_text(0x8000, 1024));
    // Held open at both ends, the FIFO never makes the run wait, nor this test when the
    // run fails: the 1k ROM image fits in its buffer, read once the run has ended.
    const int fifo = open(project.rom_image().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const auto result = run_in(project.work(), romweave, {"1ktsp"});
    std::string received;
    std::array<char, 4096> block;
    for (ssize_t n = 0; (n = read(fifo, block.data(), block.size())) > 0;)
        received.append(block.data(), static_cast<std::size_t>(n));
    close(fifo);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(received, fixture("1ktsp.mif"));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(project.rom_image())));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(testing_support::names_in(project.root / "src/fpga"),
              std::vector<std::string>{"define_memsize.v"});
    EXPECT_EQ(testing_support::names_in(project.root / "megawizard1"),
              std::vector<std::string>{"altmem_rom1.mif"});
}

// A lock file of the user's whose mode is now wider than its folder allows (the folder
// lost group write while a run held it) is made anew only once its lock is free: the run
// waits for the run that holds it, never goes in beside it.
TEST(lock, folder_narrowed_while_held)
{
    earlier_run project;
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    const fs::path fpga = project.root / "src/fpga";
    fs::permissions(fpga, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                              fs::perms::others_exec);
    const fs::path lock = fpga / ".romweave.lock";
    const int held = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(fchmod(held, 0660), 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    fs::permissions(fpga, fs::perms::group_write, fs::perm_options::remove);
    const fs::path said = project.root / "said";
    const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    const pid_t run = testing_support::start_in(project.work(), romweave, {"data"}, {.time_limit = 60}, out);
    close(out);
    // Past the second after which the run says it waits.
    const timespec pause{1, 500'000'000};
    nanosleep(&pause, nullptr);
    EXPECT_EQ(read_file(project.define_file()), old_define);
    close(held);
    const auto result = testing_support::wait_for(run);
    EXPECT_EQ(read_file(said), "waiting for another run, which holds ../src/fpga/.romweave.lock\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    testing_support::expect_only_outputs(project);
}

// A special output is opened by its name after the look that found it special: where
// another file takes the name in between (a regular file of someone else's, renamed
// there), it is never written into in place, and nothing changes.
TEST(output, special_swapped_before_open)
{
    earlier_run project;
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    fs::remove(project.rom_image());
    ASSERT_EQ(mkfifo(project.rom_image().c_str(), 0644), 0);
    const int fifo = open(project.rom_image().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const fs::path other = project.root / "other";
    write_file(other, "someone else's\n");
    const auto result = run_in(
        project.work(), romweave, {"data"},
        {.environment = {std::string{"LD_PRELOAD="} + SWAP_ON_OPEN, "ASAN_OPTIONS=verify_asan_link_order=0",
                         "SWAPPED_NAME=" + project.rom_image().string(), "SWAPPED_FROM=" + other.string()},
         .time_limit = 60});
    close(fifo);
    EXPECT_EQ(result.out, cannot_write_rom_image + "another file took its name as this run opened it\n");
    EXPECT_EQ(result.status, 1);
    // The swap was made: the name is the regular file (never a FIFO read here, which
    // would wait for a writer).
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(project.rom_image())));
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(read_file(project.rom_image()), "someone else's\n");
    EXPECT_EQ(read_file(project.define_file()), old_define);
}

// A socket at an output's name is refused as what it is, never waited on as a FIFO
// without its reader: nothing changes.
TEST(output, socket_refused)
{
    earlier_run project;
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    fs::remove(project.rom_image());
    ASSERT_EQ(mknod(project.rom_image().c_str(), S_IFSOCK | 0644, 0), 0);
    const auto result = run_in(project.work(), romweave, {"data"}, {.time_limit = 60});
    EXPECT_EQ(result.out, cannot_write_rom_image + "a socket, never written into\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(project.define_file()), old_define);
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(project.rom_image())));
    EXPECT_EQ(testing_support::names_in(project.root / "src/fpga"),
              std::vector<std::string>{"define_memsize.v"});
}

// A FIFO output whose reader leaves in the middle of the ROM image is a write that
// failed, never a run ended by SIGPIPE: the run says so, keeps the earlier define file
// and leaves nothing of its own.
TEST(output, fifo_reader_leaves)
{
    earlier_run project;
    fs::remove(project.rom_image());
    ASSERT_EQ(mkfifo(project.rom_image().c_str(), 0644), 0);
    write_file(project.work() / "big.txt", testing_support::ramp_text(0x8000, 131072));
    const int reader = open(project.rom_image().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const fs::path said = project.root / "said";
    const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    const pid_t run = testing_support::start_in(project.work(), romweave, {"big"}, {.time_limit = 60}, out);
    close(out);
    // The image is larger than a pipe holds: the run is writing it when the reader leaves.
    pollfd first{reader, POLLIN, 0};
    EXPECT_EQ(poll(&first, 1, 60000), 1);
    std::array<char, 4096> block;
    EXPECT_GT(read(reader, block.data(), block.size()), 0);
    close(reader);
    const auto result = testing_support::wait_for(run);
    EXPECT_EQ(read_file(said), cannot_write_rom_image + "Broken pipe\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(read_file(project.define_file()), old_define);
    EXPECT_EQ(testing_support::names_in(project.root / "src/fpga"),
              std::vector<std::string>{"define_memsize.v"});
    EXPECT_EQ(testing_support::names_in(project.root / "megawizard1"),
              std::vector<std::string>{"altmem_rom1.mif"});
}

// In a folder others may write (world-writable and sticky, or writable by all but its
// group), a link is followed only when it belongs to the user, whatever
// fs.protected_symlinks says: another user can't make romweave write a file of ours.
class link_in : public testing::TestWithParam<fs::perms> {};

TEST_P(link_in, output)
{
    earlier_run project;
    const fs::path megawizard1 = project.root / "megawizard1";
    const fs::path target = project.root / "precious";
    write_file(target, "not a ROM image\n");
    fs::remove(project.rom_image());
    fs::create_symlink(target, project.rom_image());
    fs::permissions(megawizard1, GetParam());
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    if (geteuid() != 0 || lchown(project.rom_image().c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "\nskipped: needs root, to plant a link owned by another user";
    const auto result = run_in(project.work(), romweave, {"data"});
    EXPECT_EQ(result.out,
              cannot_write_rom_image +
                  "../megawizard1/altmem_rom1.mif is a link of nobody's in a folder others may write, "
                  "not followed\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(target), "not a ROM image\n");
    EXPECT_EQ(read_file(project.define_file()), old_define);

    // The user may have a link there.
    ASSERT_EQ(lchown(project.rom_image().c_str(), 0, 0), 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"data"}).status, 0);
    EXPECT_EQ(read_file(target), fixture("1ktsp.mif"));
}

INSTANTIATE_TEST_SUITE_P(folder, link_in,
                         testing::Values(fs::perms::all | fs::perms::sticky_bit,
                                         fs::perms::all & ~fs::perms::group_write),
                         [](const auto& info) {
                             return (info.param & fs::perms::sticky_bit) != fs::perms::none ? "sticky"
                                                                                            : "all_but_group";
                         });

// A hard link is a second name of the old file: it keeps the old text.
TEST(output, hard_link_keeps_old)
{
    earlier_run project;
    fs::create_hard_link(project.rom_image(), project.root / "rom_image_copy");
    write_file(project.work() / "1ktsp.txt", testing_support::ramp_text(0x8000, 1024));
    ASSERT_EQ(run_in(project.work(), romweave, {"1ktsp"}).status, 0);
    EXPECT_EQ(read_file(project.rom_image()), fixture("1ktsp.mif"));
    EXPECT_EQ(read_file(project.root / "rom_image_copy"), old_rom_image);
}

// Control bytes of the name are escaped in a refusal too.
TEST(romweave, escapes_name_in_refusal)
{
    earlier_run project;
    write_file(project.work() / "bad\x1b]0;x\x07.txt", "8000 80zz");
    const auto result = run_in(project.work(), romweave, {"bad\x1b]0;x\x07"});
    EXPECT_EQ(result.out, "bad\\x1b]0;x\\x07.txt:1: not a hexadecimal number: 80zz\n");
    EXPECT_EQ(result.status, 1);
    project.expect_outputs_untouched();
}

// Outputs are made as creat() makes a new file under the user's umask, and a replaced
// output keeps its permissions, as truncating it in place would have.
TEST(output, permissions)
{
    scratch_project project;
    write_file(project.work() / "data.txt", "8000");
    ASSERT_EQ(run_in(project.work(), romweave, {"data"}, {.umask = 002}).status, 0);
    EXPECT_EQ(fs::status(project.define_file()).permissions(), fs::perms{0664});
    EXPECT_EQ(fs::status(project.rom_image()).permissions(), fs::perms{0664});

    fs::permissions(project.rom_image(), fs::perms{0660});
    ASSERT_EQ(run_in(project.work(), romweave, {"data"}).status, 0);
    EXPECT_EQ(fs::status(project.rom_image()).permissions(), fs::perms{0660});
    EXPECT_EQ(fs::status(project.define_file()).permissions(), fs::perms{0664});
}

// The longest name a path may have is 4095 bytes; one more is too long to open.
TEST(romweave, longest_path)
{
    scratch_project project;
    std::string folders;
    while (folders.size() + 201 < 4095 - 4 - 50)
        folders += std::string(200, 'd') + "/";
    fs::create_directories(project.work() / folders);
    const std::string longest = folders + std::string(4095 - 4 - folders.size(), 'n');
    ASSERT_EQ(longest.size() + 4, 4095U);
    // Made from the working folder: from anywhere else its path would be too long.
    const fs::path here = fs::current_path();
    fs::current_path(project.work());
    write_file(longest + ".txt", testing_support::ramp_text(0x8000, 1024));
    fs::current_path(here);
    auto result = run_in(project.work(), romweave, {longest});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.rom_image()), fixture("1ktsp.mif"));

    result = run_in(project.work(), romweave, {longest + "n"});
    EXPECT_EQ(result.out, "Can't open " + longest + "n.txt\n");
    EXPECT_EQ(result.status, 1);
}

// A name as the walk follows it through a link holds at most 4095 bytes too.
TEST(romweave, walked_name_at_the_limit)
{
    scratch_project project;
    std::string folders;
    for (int i = 0; i < 19; ++i)
        folders += std::string(200, 'd') + "/";
    fs::create_directories(project.work() / folders / std::string(200, 'e'));
    const fs::path here = fs::current_path();
    fs::current_path(project.work() / folders);
    // Through each link the name is folders, then its target: 4095 and 4096 bytes.
    for (const std::size_t length : {4095U, 4096U}) {
        const std::string target =
            std::string(200, 'e') + "/" + std::string(length - folders.size() - 201, 'f');
        write_file(target, testing_support::ramp_text(0x8000, 1024));
        fs::create_symlink(target, "link" + std::to_string(length) + ".txt");
    }
    fs::current_path(here);
    auto result = run_in(project.work(), romweave, {folders + "link4095"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.rom_image()), fixture("1ktsp.mif"));
    result = run_in(project.work(), romweave, {folders + "link4096"});
    EXPECT_EQ(result.out, "Can't open " + folders + "link4096.txt\n");
    EXPECT_EQ(result.status, 1);
}

TEST(romweave, empty_input)
{
    earlier_run project;
    write_file(project.work() / "data.txt", "");
    const auto result = run_in(project.work(), romweave, {"data"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_128SPS\n");
    EXPECT_EQ(read_file(project.rom_image()), fixture("empty.mif"));
}

// The samples after the last whole row are dropped.
TEST(romweave, drops_part_word)
{
    earlier_run project;
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 17));
    EXPECT_EQ(run_in(project.work(), romweave, {"data"}).status, 0);
    EXPECT_EQ(read_file(project.rom_image()), fixture("one_row.mif"));
}

// A text whose numbers don't make one of the design's ROM sizes is converted all the
// same, and the run says what the outputs then hold.
struct size_warning_case {
    unsigned numbers;
    std::string_view macro;
    std::string out;
};

void PrintTo(const size_warning_case& c, std::ostream* os)
{
    *os << c.numbers << " numbers";
}

class warns : public testing::TestWithParam<size_warning_case> {};

// Says what the outputs hold, and succeeds.
TEST_P(warns, of)
{
    const size_warning_case& c = GetParam();
    scratch_project project;
    write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, c.numbers));
    const auto result = run_in(project.work(), romweave, {"data"});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define " + std::string{c.macro} + "\n");
}

const std::string left_out = "data.txt: warning: ";
std::string not_a_size(unsigned samples)
{
    return "data.txt: warning: " + std::to_string(samples) +
           " samples are not a ROM size of the design; the define file says MEMSIZE_128SPS\n";
}

INSTANTIATE_TEST_SUITE_P(
    size, warns,
    testing::Values(
        size_warning_case{0, "MEMSIZE_128SPS", not_a_size(0)},
        size_warning_case{1, "MEMSIZE_128SPS",
                          left_out + "1 number after the last whole word of 16 samples is left out\n" +
                              not_a_size(0)},
        size_warning_case{16, "MEMSIZE_128SPS", not_a_size(16)}, size_warning_case{128, "MEMSIZE_128SPS", ""},
        size_warning_case{1000, "MEMSIZE_128SPS",
                          left_out + "8 numbers after the last whole word of 16 samples are left out\n" +
                              not_a_size(992)},
        size_warning_case{1024, "MEMSIZE_1KSPS", ""},
        size_warning_case{1031, "MEMSIZE_1KSPS",
                          left_out + "7 numbers after the last whole word of 16 samples are left out\n"},
        size_warning_case{131056, "MEMSIZE_128SPS", not_a_size(131056)},
        size_warning_case{131072, "MEMSIZE_128KSPS", ""}),
    [](const auto& info) { return std::to_string(info.param.numbers) + "_numbers"; });

// Any layout reads as the canonical form; a second argument is ignored.
TEST(romweave, any_layout)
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
