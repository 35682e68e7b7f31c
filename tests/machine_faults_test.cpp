// What the machine can do to a run that no signal handler sees: a power cut, a full
// disk, a file system that can't exchange two names, a rename that fails. The tests that
// need root, a loop device, FUSE or strace skip with the reason where the machine lacks
// it, and unmount what they mounted.
#include "scratch_project.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::fixture;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_in;
using testing_support::run_options;
using testing_support::scratch_project;
using testing_support::write_file;

const std::string romweave = ROMWEAVE;
const std::string sampgen = SAMPGEN;
const std::string old_define = "`define MEMSIZE_4KSPS\n";
const std::string old_rom_image = "an earlier ROM image\n";
const std::string cannot_write_define = "Can't write ../src/fpga/define_memsize.v: ";

bool shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool strace_works()
{
    return shell("strace -o /dev/null true");
}

const char* const no_strace = "\nskipped: strace is missing or can't trace here (Debian package strace)";

// A project with an earlier pair in place and the 1k ramp to convert.
struct earlier_pair : scratch_project {
    earlier_pair()
    {
        write_file(define_file(), old_define);
        write_file(rom_image(), old_rom_image);
        write_file(work() / "1ktsp.txt", testing_support::ramp_text(0x8000, 1024));
    }
};

// The two forms a run keeps its pair's record in: a link, or a file as on btrfs.
enum class record_form { link, file };
constexpr std::array<record_form, 2> both_forms{record_form::link, record_form::file};

std::string form_name(record_form form)
{
    return form == record_form::link ? "record as a link" : "record as a file";
}

std::vector<std::string> environment_of(record_form form)
{
    return form == record_form::file ? testing_support::record_as_file() : std::vector<std::string>{};
}

// The renames of a run before its outputs': the record's, where it is a file.
int record_renames(record_form form)
{
    return form == record_form::file ? 1 : 0;
}

// The when= of strace's inject for the nth rename of an output (1 for the ROM image's,
// the define file's being an exchange), and for those through the mth.
std::string output_renames(record_form form, int n, int m = 0)
{
    const std::string first = std::to_string(record_renames(form) + n);
    return m == 0 ? first : first + ".." + std::to_string(record_renames(form) + m);
}

// program run from folder under strace with its expressions (-e), the trace going to
// log, its record kept in form. LeakSanitizer can't work under ptrace: a sanitized build
// runs without it here.
testing_support::run_result run_traced(const fs::path& folder, const fs::path& log,
                                       const std::vector<std::string>& expressions,
                                       const std::string& program, const std::string& arg,
                                       record_form form = record_form::link)
{
    std::vector<std::string> args{
        "-f", "-y", "-E", "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0", "-o", log.string()};
    for (const std::string& variable : environment_of(form)) {
        if (variable.starts_with("ASAN_OPTIONS="))
            continue;
        args.push_back("-E");
        args.push_back(variable);
    }
    for (const std::string& expression : expressions) {
        args.push_back("-e");
        args.push_back(expression);
    }
    args.push_back(program);
    args.push_back(arg);
    return run_in(folder, "/usr/bin/strace", args);
}

// An image file of size holding an empty ext4 file system.
fs::path make_ext4(const fs::path& image, const std::string& size)
{
    if (geteuid() == 0 && shell("truncate -s " + size + " " + image.string()) &&
        shell("mkfs.ext4 -q -F " + image.string()))
        return image;
    return {};
}

// The file system in image mounted at folder, until the end of the test.
struct loop_mount {
    fs::path image;
    fs::path folder;
    bool mounted = false;

    loop_mount(const fs::path& image_file, const fs::path& mount_point, const std::string& options = "")
        : image(image_file), folder(mount_point)
    {
        fs::create_directories(folder);
        mounted =
            !image.empty() && shell("mount -o loop" + options + " " + image.string() + " " + folder.string());
    }
    ~loop_mount()
    {
        if (mounted)
            shell("umount " + folder.string());
    }
    loop_mount(const loop_mount&) = delete;
    loop_mount& operator=(const loop_mount&) = delete;
};

const char* const no_loop = "\nskipped: needs root, mkfs.ext4 and a loop device";

// Whether this machine can make an ext4 image and mount it.
bool loop_mounts_work()
{
    const scratch_project probe;
    const loop_mount disk(make_ext4(probe.root / "disk.img", "16M"), probe.root / "disk");
    return disk.mounted;
}

std::vector<std::string> lines_of_file(const fs::path& path)
{
    return testing_support::lines_of(read_file(path));
}

// The first line at or after from that holds every one of words; lines.size() for none.
std::size_t find_line(const std::vector<std::string>& lines, std::initializer_list<std::string_view> words,
                      std::size_t from = 0)
{
    for (std::size_t i = from; i < lines.size(); ++i) {
        bool all = true;
        for (const std::string_view word : words)
            all = all && lines[i].find(word) != std::string::npos;
        if (all)
            return i;
    }
    return lines.size();
}

// Every new file is on the disk before it takes its name, and its folder after: a run
// that ends with 0 has its outputs on the disk, whatever happens to the machine next.
struct sync_order_case {
    const char* name;
    std::string program;
    std::string arg;
    std::vector<std::string> temporary_files;  // how their names start
    std::vector<std::string> folders;          // as strace shows them, from the project's top
    long exchanges = 0;                        // renames that keep the replaced file: a pair's first
};

void PrintTo(const sync_order_case& c, std::ostream* os)
{
    *os << c.name;
}

class synced : public testing::TestWithParam<sync_order_case> {};

TEST_P(synced, first)
{
    const sync_order_case& c = GetParam();
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    const earlier_pair project;
    const fs::path log = project.root / "strace.log";
    const auto result =
        run_traced(project.work(), log, {"trace=fsync,fdatasync,renameat,renameat2"}, c.program, c.arg);
    ASSERT_EQ(result.status, 0) << result.out;
    const std::vector<std::string> lines = lines_of_file(log);
    std::size_t last_rename = 0;
    for (const std::string& temp : c.temporary_files) {
        SCOPED_TRACE(temp);
        const std::size_t synced_at = find_line(lines, {"fsync(", temp});
        const std::size_t renamed_at = find_line(lines, {"rename", temp});
        ASSERT_LT(renamed_at, lines.size());
        EXPECT_LT(synced_at, renamed_at);
        last_rename = std::max(last_rename, renamed_at);
    }
    for (const std::string& folder : c.folders)
        EXPECT_LT(find_line(lines, {"fsync(", (project.root / folder).string() + ">)"}, last_rename),
                  lines.size())
            << folder;
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& line) { return line.find("RENAME_EXCHANGE") != std::string::npos; }),
              c.exchanges);
}

INSTANTIATE_TEST_SUITE_P(outputs, synced,
                         testing::Values(sync_order_case{"romweave",
                                                         romweave,
                                                         "1ktsp",
                                                         {".define_memsize.v.", ".altmem_rom1.mif."},
                                                         {"src/fpga", "megawizard1"},
                                                         1},
                                         sync_order_case{
                                             "sampgen", sampgen, "1k", {".1ktsp.txt."}, {"work"}}),
                         [](const auto& info) { return std::string{info.param.name}; });

// The record that lets the next run put right a pair is on the disk before the first
// output is renamed, and so is every output's new file: as a link, made whole by one
// call, its folder then synced; as a file, made new, synced, given its name, its folder
// then synced.
TEST(record, synced_first)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    for (const record_form form : both_forms) {
        SCOPED_TRACE(form_name(form));
        const earlier_pair project;
        const fs::path log = project.root / "strace.log";
        ASSERT_EQ(run_traced(project.work(), log, {"trace=openat,fsync,renameat,renameat2,symlinkat"},
                             romweave, "1ktsp", form)
                      .status,
                  0);
        const std::vector<std::string> lines = lines_of_file(log);
        std::size_t named = 0;
        if (form == record_form::link) {
            named = find_line(lines, {"symlinkat(\"romweave pair record", ".define_memsize.v.pair\""});
            EXPECT_EQ(find_line(lines, {".define_memsize.v.pair.tmp."}), lines.size());
        } else {
            const std::size_t made = find_line(lines, {"openat(", "\".define_memsize.v.pair.tmp.", "O_EXCL"});
            const std::size_t synced = find_line(lines, {"fsync(", "/.define_memsize.v.pair.tmp."});
            named =
                find_line(lines, {"renameat(", ".define_memsize.v.pair.tmp.", ".define_memsize.v.pair\""});
            EXPECT_LT(made, synced);
            EXPECT_LT(synced, named);
            EXPECT_EQ(find_line(lines, {"symlinkat("}), lines.size());
        }
        ASSERT_LT(named, lines.size());
        const std::size_t folder_synced =
            find_line(lines, {"fsync(", (project.root / "src/fpga").string() + ">)"}, named);
        const std::size_t first_rename = find_line(lines, {"rename", ".define_memsize.v.tmp."});
        for (const char* temp : {"/.define_memsize.v.tmp.", "/.altmem_rom1.mif.tmp."})
            EXPECT_LT(find_line(lines, {"fsync(", temp}), first_rename) << temp;
        EXPECT_LT(named, folder_synced);
        EXPECT_LT(folder_synced, first_rename);
        EXPECT_LT(first_rename, lines.size());
    }
}

// What a pair costs the disk: its two new files synced, the record's folder before the
// renames (the define file's, which holds the record; the ROM image's is not needed, as
// a new ROM image lost from its temporary name is undone), both folders after; and the
// record itself where it is a file. Where the define file leads to another folder, that
// one too before the renames, as the repair needs its temporary name. The define file's
// write-back is started as soon as it is written, before the ROM image is.
struct sync_count_case {
    const char* name;
    record_form form;
    std::vector<std::string> synced;  // the fsyncs in order, by the end of what they name
    bool define_elsewhere = false;    // the define file a link to one in the folder "shared"
    const char* inject = nullptr;     // a fault strace injects, where there is one
};

void PrintTo(const sync_count_case& c, std::ostream* os)
{
    *os << c.name;
}

class syncs_of : public testing::TestWithParam<sync_count_case> {};

TEST_P(syncs_of, pair)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    const sync_count_case& c = GetParam();
    const earlier_pair project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"128k"}).status, 0);  // a ROM image written while converted
    if (c.define_elsewhere) {
        fs::create_directory(project.root / "shared");
        fs::rename(project.define_file(), project.root / "shared/define_memsize.v");
        fs::create_symlink("../../shared/define_memsize.v", project.define_file());
    }
    const fs::path log = project.root / "strace.log";
    // strace injects a fault only into a call it traces.
    std::vector<std::string> expressions{"trace=fsync,fdatasync,sync_file_range,write,symlinkat"};
    if (c.inject != nullptr)
        expressions.emplace_back(c.inject);
    const auto run = run_traced(project.work(), log, expressions, romweave, "128ktsp", c.form);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "");
    testing_support::expect_only_outputs(project);
    const std::vector<std::string> lines = lines_of_file(log);
    std::vector<std::string> synced;
    for (const std::string& line : lines)
        if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) {
            const std::size_t end = line.find(">,") != std::string::npos ? line.find(">,") : line.find(">)");
            const std::string name = line.substr(0, end);
            synced.push_back(name.substr(name.find_last_of('/') + 1, 20));
        }
    EXPECT_EQ(synced, c.synced);
    const std::size_t started =
        find_line(lines, {"sync_file_range(", "/.define_memsize.v.tmp.", ">, 0, 0, SYNC_FILE_RANGE_WRITE)"});
    EXPECT_LT(started, find_line(lines, {"write(", "/.altmem_rom1.mif.tmp."}));
}

INSTANTIATE_TEST_SUITE_P(
    record_as, syncs_of,
    testing::Values(sync_count_case{"link",
                                    record_form::link,
                                    {".define_memsize.v.tm", ".altmem_rom1.mif.tmp", "fpga", "fpga",
                                     "megawizard1"}},
                    sync_count_case{"file",
                                    record_form::file,
                                    {".define_memsize.v.tm", ".altmem_rom1.mif.tmp", ".define_memsize.v.pa",
                                     "fpga", "fpga", "megawizard1"}},
                    sync_count_case{"define_link",
                                    record_form::link,
                                    {".define_memsize.v.tm", ".altmem_rom1.mif.tmp", "shared", "fpga",
                                     "shared", "megawizard1"},
                                    true},
                    // A file system that keeps no links (FAT, exFAT) refuses
                    // symlinkat: the record is then a file.
                    sync_count_case{"link_refused",
                                    record_form::link,
                                    {".define_memsize.v.tm", ".altmem_rom1.mif.tmp", ".define_memsize.v.pa",
                                     "fpga", "fpga", "megawizard1"},
                                    false,
                                    "inject=symlinkat:error=EPERM"},
                    sync_count_case{"no_link_op",
                                    record_form::link,
                                    {".define_memsize.v.tm", ".altmem_rom1.mif.tmp", ".define_memsize.v.pa",
                                     "fpga", "fpga", "megawizard1"},
                                    false,
                                    "inject=symlinkat:error=EOPNOTSUPP"}),
    [](const auto& info) { return std::string{info.param.name}; });

// Two sync rounds: every write of the run before the first sync; after the first
// rename of an output, only folders are synced.
TEST(syncs, two_rounds)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    const earlier_pair project;
    const fs::path log = project.root / "strace.log";
    ASSERT_EQ(
        run_traced(project.work(), log, {"trace=write,fsync,renameat,renameat2"}, romweave, "1ktsp").status,
        0);
    const std::vector<std::string> lines = lines_of_file(log);
    const std::size_t first_sync = find_line(lines, {"fsync("});
    std::size_t last_write = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("write(") != std::string::npos && lines[i].find(".tmp.") != std::string::npos)
            last_write = i;
    EXPECT_LT(last_write, first_sync);
    const std::size_t first_rename = find_line(lines, {"rename", ".define_memsize.v.tmp."});
    ASSERT_LT(first_rename, lines.size());
    for (std::size_t i = first_rename; i < lines.size(); ++i) {
        if (lines[i].find("fsync(") == std::string::npos)
            continue;
        EXPECT_TRUE(lines[i].find(project.root.string() + "/src/fpga>)") != std::string::npos ||
                    lines[i].find(project.root.string() + "/megawizard1>)") != std::string::npos)
            << lines[i];
    }
}

void each_sync_fails(record_form form);

// Each sync made to fail in turn, in either form of the record. Before the renames nothing changes; after
// them the run says the pair may not survive a power cut and leaves the record for the next run, which
// confirms it. Either way the run fails, and the next one leaves its own pair.
TEST(syncs, each_fails)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    for (const record_form form : both_forms) {
        SCOPED_TRACE(form_name(form));
        each_sync_fails(form);
    }
}

void each_sync_fails(record_form form)
{
    const earlier_pair project;
    const fs::path log = project.root / "strace.log";
    ASSERT_EQ(run_traced(project.work(), log, {"trace=fsync"}, romweave, "1ktsp", form).status, 0);
    const std::size_t syncs = lines_of_file(log).size() - 1;  // and the line of the exit
    ASSERT_GE(syncs, 5U);
    const std::string new_rom_image = read_file(project.rom_image());
    const std::string new_define = "`define MEMSIZE_1KSPS\n";
    for (std::size_t n = 1; n <= syncs; ++n) {
        SCOPED_TRACE("sync " + std::to_string(n) + " of " + std::to_string(syncs));
        write_file(project.define_file(), old_define);
        write_file(project.rom_image(), old_rom_image);
        const auto result =
            run_traced(project.work(), "/dev/null", {"inject=fsync:error=EIO:when=" + std::to_string(n)},
                       romweave, "1ktsp", form);
        EXPECT_EQ(result.status, 1);
        const std::vector<std::string> lines = testing_support::lines_of(result.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines[0].starts_with("Can't write ")) << result.out;
        EXPECT_TRUE(lines[0].ends_with(": Input/output error")) << result.out;
        const bool in_place = read_file(project.define_file()) == new_define;
        if (in_place) {
            ASSERT_EQ(lines.size(), 2U) << result.out;
            EXPECT_EQ(lines[1],
                      "The new outputs are in place, but may not survive a power cut; the next run "
                      "makes sure of them");
            EXPECT_TRUE(read_file(project.rom_image()) == new_rom_image);
        } else {
            EXPECT_EQ(lines.size(), 1U) << result.out;
            EXPECT_EQ(read_file(project.define_file()), old_define);
            EXPECT_EQ(read_file(project.rom_image()), old_rom_image);
            testing_support::expect_only_outputs(project);
        }
        const auto next = run_in(project.work(), romweave, {"1ktsp"}, {.environment = environment_of(form)});
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_EQ(read_file(project.define_file()), new_define);
        EXPECT_TRUE(read_file(project.rom_image()) == new_rom_image);
        testing_support::expect_only_outputs(project);
    }
}

// Where the file system can neither exchange two names nor link, the define file is
// kept by a copy, on the disk before the new one takes its name.
TEST(no_exchange, nor_link)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    const earlier_pair project;
    const fs::path log = project.root / "strace.log";
    const auto result = run_traced(project.work(), log,
                                   {"trace=fsync,renameat,renameat2,linkat,openat",
                                    "inject=renameat2:error=EINVAL", "inject=linkat:error=EPERM"},
                                   romweave, "1ktsp");
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    EXPECT_EQ(read_file(project.rom_image()), fixture("1ktsp.mif"));
    testing_support::expect_only_outputs(project);
    const std::vector<std::string> lines = lines_of_file(log);
    const std::size_t copied = find_line(lines, {"fsync(", ".define_memsize.v.tmp.", ".old>"});
    // Made as a new file: never into one that someone put at its name.
    const std::size_t made = find_line(lines, {"openat(", ".define_memsize.v.tmp.", ".old\"", "O_CREAT"});
    ASSERT_LT(made, lines.size());
    EXPECT_NE(lines[made].find("O_EXCL"), std::string::npos) << lines[made];
    const std::size_t renamed =
        find_line(lines, {"renameat(", ".define_memsize.v.tmp.", "define_memsize.v\""});
    EXPECT_LT(copied, renamed);
    EXPECT_LT(renamed, lines.size());
}

// When the ROM image can't be put in place and the define file can't be put back
// either, the run says where the earlier define file is kept, and the next run puts the
// pair right.
TEST(put_back, fails)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    for (const record_form form : both_forms) {
        SCOPED_TRACE(form_name(form));
        const earlier_pair project;
        // The ROM image's rename fails, and then the define file's rename back.
        const auto result = run_traced(project.work(), "/dev/null",
                                       {"inject=renameat:error=EIO:when=" + output_renames(form, 1, 2)},
                                       romweave, "1ktsp", form);
        const std::vector<std::string> lines = testing_support::lines_of(result.out);
        ASSERT_EQ(lines.size(), 2U) << result.out;
        EXPECT_EQ(lines[0], "Can't write ../megawizard1/altmem_rom1.mif: Input/output error");
        const std::string kept_in =
            "Can't put back ../src/fpga/define_memsize.v: Input/output error; the earlier one is kept in ";
        ASSERT_TRUE(lines[1].starts_with(kept_in)) << lines[1];
        EXPECT_EQ(read_file(project.work() / lines[1].substr(kept_in.size())), old_define);
        EXPECT_EQ(result.status, 1);

        const auto next = run_in(project.work(), romweave, {"1ktsp"}, {.environment = environment_of(form)});
        EXPECT_EQ(next.out, "warning: the outputs of an earlier run that did not finish are now in place\n");
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
        EXPECT_EQ(read_file(project.rom_image()), fixture("1ktsp.mif"));
        testing_support::expect_only_outputs(project);
    }
}

// A clean-up that fails is a failure: the file left is named with the reason, the run
// ends with 1, the new pair stays in place, and the next run removes what was left. The
// unlinks of a run with an earlier pair: the define file kept aside by the exchange,
// then the record.
struct cleanup_case {
    const char* name;
    int unlink;
    std::string left;  // the start of the hidden file's name
    std::string next;  // what the next run says
};

void PrintTo(const cleanup_case& c, std::ostream* os)
{
    *os << c.name;
}

class cleanup : public testing::TestWithParam<cleanup_case> {};

TEST_P(cleanup, fails)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    const cleanup_case& c = GetParam();
    const earlier_pair project;
    const auto result =
        run_traced(project.work(), "/dev/null",
                   {"inject=unlinkat:error=EIO:when=" + std::to_string(c.unlink)}, romweave, "1ktsp");
    const std::vector<std::string> lines = testing_support::lines_of(result.out);
    ASSERT_EQ(lines.size(), 2U) << result.out;
    EXPECT_TRUE(lines[0].starts_with("Can't remove " + c.left)) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(": Input/output error")) << lines[0];
    EXPECT_EQ(lines[1], "The new outputs are in place; the next run removes what this one left");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    EXPECT_EQ(read_file(project.rom_image()), fixture("1ktsp.mif"));
    EXPECT_EQ(names_in(project.root / "src/fpga").size(), 2U);

    const auto next = run_in(project.work(), romweave, {"1ktsp"});
    EXPECT_EQ(next.out, c.next);
    EXPECT_EQ(next.status, 0);
    testing_support::expect_only_outputs(project);
}

INSTANTIATE_TEST_SUITE_P(
    removal, cleanup,
    testing::Values(
        cleanup_case{"of_kept_define", 1, "../src/fpga/.define_memsize.v.tmp.",
                     "warning: the temporary files of an earlier run that did not finish are removed\n"},
        cleanup_case{"of_record", 2, "../src/fpga/.define_memsize.v.pair", ""}),
    [](const auto& info) { return std::string{info.param.name}; });

// An undo whose folder sync fails keeps the record: the folders may not yet hold what it
// was kept for, and the next run finishes the undo.
TEST(undo, folder_sync_fails)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    for (const record_form form : both_forms) {
        SCOPED_TRACE(form_name(form));
        const earlier_pair project;
        const fs::path log = project.root / "strace.log";
        // The ROM image's rename fails; then the first sync after it, the undo's.
        const std::string rom_image_fails = "inject=renameat:error=EIO:when=" + output_renames(form, 1);
        ASSERT_EQ(run_traced(project.work(), log, {"trace=fsync,renameat", rom_image_fails}, romweave,
                             "1ktsp", form)
                      .status,
                  1);
        const std::vector<std::string> lines = lines_of_file(log);
        const std::size_t failed_rename = find_line(lines, {"renameat(", "= -1 EIO"});
        ASSERT_LT(failed_rename, lines.size());
        std::size_t syncs_before = 0;
        for (std::size_t i = 0; i < failed_rename; ++i)
            syncs_before += lines[i].find("fsync(") != std::string::npos ? 1 : 0;
        const auto result =
            run_traced(project.work(), "/dev/null",
                       {rom_image_fails, "inject=fsync:error=EIO:when=" + std::to_string(syncs_before + 1)},
                       romweave, "1ktsp", form);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(read_file(project.define_file()), old_define);
        EXPECT_EQ(read_file(project.rom_image()), old_rom_image);
        EXPECT_TRUE(fs::exists(fs::symlink_status(project.root / "src/fpga/.define_memsize.v.pair")))
            << result.out;
        const auto next = run_in(project.work(), romweave, {"1ktsp"}, {.environment = environment_of(form)});
        EXPECT_EQ(next.status, 0) << next.out;
        testing_support::expect_only_outputs(project);
    }
}

// A leftover of a cut-off run that can't be removed stops the run: it is named with the
// reason, nothing is replaced, and the run says so.
TEST(cleanup, leftover_stays)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    const earlier_pair project;
    write_file(project.root / "src/fpga/.define_memsize.v.tmp.AbCdEf", "left by a cut-off run");
    const auto result =
        run_traced(project.work(), "/dev/null", {"inject=unlinkat:error=EIO:when=1"}, romweave, "1ktsp");
    EXPECT_EQ(result.out,
              "Can't remove ../src/fpga/.define_memsize.v.tmp.AbCdEf: Input/output error\n"
              "Nothing was put in place; the next run removes what this one left\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(project.define_file()), old_define);
    EXPECT_EQ(read_file(project.rom_image()), old_rom_image);
    const auto next = run_in(project.work(), romweave, {"1ktsp"});
    EXPECT_EQ(next.status, 0) << next.out;
    testing_support::expect_only_outputs(project);
}

// A record that can't be looked at as the run removes it (its stat fails) is not known
// to be gone: the run says so and fails, as for any clean-up that fails, and the next
// run finds the pair finished.
TEST(cleanup, record_not_looked_at)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    const earlier_pair project;
    const fs::path log = project.root / "strace.log";
    ASSERT_EQ(run_traced(project.work(), log, {"trace=newfstatat"}, romweave, "1ktsp").status, 0);
    const std::vector<std::string> lines = lines_of_file(log);
    std::size_t last_look = 0;
    std::size_t looks = 0;
    for (const std::string& line : lines)
        if (line.find("newfstatat(") != std::string::npos) {
            ++looks;
            if (line.find("\".define_memsize.v.pair\"") != std::string::npos)
                last_look = looks;
        }
    ASSERT_GT(last_look, 0U);
    write_file(project.define_file(), old_define);
    write_file(project.rom_image(), old_rom_image);
    const auto result =
        run_traced(project.work(), "/dev/null",
                   {"inject=newfstatat:error=EIO:when=" + std::to_string(last_look)}, romweave, "1ktsp");
    EXPECT_EQ(result.out,
              "Can't remove ../src/fpga/.define_memsize.v.pair: Input/output error\n"
              "The new outputs are in place; the next run removes what this one left\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    EXPECT_EQ(read_file(project.rom_image()), fixture("1ktsp.mif"));
    const auto next = run_in(project.work(), romweave, {"1ktsp"});
    EXPECT_EQ(next.status, 0) << next.out;
    testing_support::expect_only_outputs(project);
}

// The n-th newfstatat of a run of romweave on the 1k ramp that looks at name, counted
// among all its newfstatat calls, as strace's when= counts them: the first where first,
// else the last. 0 where none does.
std::size_t look_at(const earlier_pair& project, const std::string& name, bool first)
{
    const fs::path log = project.root / "looks.log";
    if (run_traced(project.work(), log, {"trace=newfstatat"}, romweave, "1ktsp").status != 0)
        return 0;
    std::size_t looks = 0;
    std::size_t found = 0;
    for (const std::string& line : lines_of_file(log))
        if (line.find("newfstatat(") != std::string::npos) {
            ++looks;
            if ((!first || found == 0) && line.find("\"" + name + "\"") != std::string::npos)
                found = looks;
        }
    write_file(project.define_file(), old_define);
    write_file(project.rom_image(), old_rom_image);
    return found;
}

// A hidden file's name, looked at as the run goes, that the look says is not there or
// fails for: a lock file already gone as the run ends (its folder's owner removed it) is
// none left, and the run ends as it would have, with nothing said; a record's name that
// can't be looked at, where the run looks for a cut-off run's record, is no sign that
// there is none, and the run stops there, with the earlier pair.
struct look_case {
    const char* name;
    const char* looked_at;
    bool first;  // its first look, else its last
    const char* error;
    std::string out;
    std::string define_after;
};

void PrintTo(const look_case& c, std::ostream* os)
{
    *os << c.name;
}

const look_case look_cases[] = {
    {"lock_gone_at_the_end", ".romweave.lock", false, "ENOENT", "", "`define MEMSIZE_1KSPS\n"},
    {"record_unseen", ".define_memsize.v.pair", true, "EIO", cannot_write_define + "Input/output error\n",
     old_define},
};

class looked : public testing::TestWithParam<look_case> {};

TEST_P(looked, at)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    const look_case& c = GetParam();
    const earlier_pair project;
    const std::size_t look = look_at(project, c.looked_at, c.first);
    ASSERT_GT(look, 0U);
    const auto result =
        run_traced(project.work(), "/dev/null",
                   {std::string{"inject=newfstatat:error="} + c.error + ":when=" + std::to_string(look)},
                   romweave, "1ktsp");
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.out.empty() ? 0 : 1);
    EXPECT_EQ(read_file(project.define_file()), c.define_after);
    if (c.out.empty()) {
        EXPECT_EQ(read_file(project.rom_image()), fixture("1ktsp.mif"));
    } else {
        EXPECT_EQ(read_file(project.rom_image()), old_rom_image);
        testing_support::expect_only_outputs(project);
    }
}

INSTANTIATE_TEST_SUITE_P(name, looked, testing::ValuesIn(look_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// Faults of the calls that keep the pair repairable, each as strace injects it: a link
// record that can't be made, a short write of a file record or of the kept copy of the
// define file is no whole file, a stream
// that can't be opened leaves no temporary file, and a real error of flock is no lock.
// Each ends the run with 1 and the earlier pair in place.
struct fault_case {
    const char* name;
    std::vector<std::string> expressions;
    std::string out;
    std::vector<std::string> left;  // hidden files beside the outputs, in either folder
    record_form form = record_form::link;
};

void PrintTo(const fault_case& c, std::ostream* os)
{
    *os << c.name;
}

const fault_case fault_cases[] = {
    // The define file's text written out before the ROM image is converted, and refused.
    {"define_unwritten",
     {"inject=write:error=ENOSPC:when=1"},
     cannot_write_define + "No space left on device\n",
     {}},
    {"record_link_fails", {"inject=symlinkat:error=EIO"}, cannot_write_define + "Input/output error\n", {}},
    // The define file's temporary file that can't be given its mode is removed at once.
    {"temp_mode_fails", {"inject=fchmod:error=EIO:when=1"}, cannot_write_define + "Input/output error\n", {}},
    // The writes of a run: the define file, the ROM image, the record where it is a file,
    // then a copy (copy_short_file: with the record as a file).
    {"record_short",
     {"inject=write:retval=5:when=3"},
     cannot_write_define + "Input/output error\n",
     {},
     record_form::file},
    {"kept_copy_short",
     {"inject=renameat2:error=EINVAL", "inject=linkat:error=EPERM", "inject=write:retval=5:when=3"},
     cannot_write_define + "Input/output error\n",
     {}},
    {"copy_short_file",
     {"inject=renameat2:error=EINVAL", "inject=linkat:error=EPERM", "inject=write:retval=5:when=4"},
     cannot_write_define + "Input/output error\n",
     {},
     record_form::file},
    // An output's file opened as a stream: glibc's fdopen asks fcntl for its flags (the
    // first call reads the input's, the next six are the sweep's fdopendir in three
    // folders, twice each).
    {"define_stream",
     {"inject=fcntl:error=ENOMEM:when=8"},
     cannot_write_define + "Cannot allocate memory\n",
     {}},
    {"rom_image_stream",
     {"inject=fcntl:error=ENOMEM:when=9"},
     "Can't write ../megawizard1/altmem_rom1.mif: Cannot allocate memory\n",
     {}},
    // The lock file stays where its lock failed, in the folder locked first (by inode, so
    // either); the next run of the user removes it.
    {"flock_error",
     {"inject=flock:error=EIO"},
     cannot_write_define + "Input/output error\n",
     {".romweave.lock"}},
    // An exchange that fails for a reason other than the file system's lack of it is a
    // failure, never a cue to rename without keeping the earlier file.
    {"exchange_eio", {"inject=renameat2:error=EIO"}, cannot_write_define + "Input/output error\n", {}},
    {"exchange_eacces", {"inject=renameat2:error=EACCES"}, cannot_write_define + "Permission denied\n", {}},
};

class fault : public testing::TestWithParam<fault_case> {};

TEST_P(fault, refused)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    const fault_case& c = GetParam();
    const earlier_pair project;
    const auto result = run_traced(project.work(), "/dev/null", c.expressions, romweave, "1ktsp", c.form);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(project.define_file()), old_define);
    EXPECT_EQ(read_file(project.rom_image()), old_rom_image);
    std::vector<std::string> left;
    for (const fs::path& output : {project.define_file(), project.rom_image()})
        for (const std::string& name : names_in(output.parent_path()))
            if (name != output.filename())
                left.push_back(name);
    EXPECT_EQ(left, c.left);
    const auto next = run_in(project.work(), romweave, {"1ktsp"});
    EXPECT_EQ(next.status, 0) << next.out;
    testing_support::expect_only_outputs(project);
}

INSTANTIATE_TEST_SUITE_P(pair, fault, testing::ValuesIn(fault_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// A flock cut short by a signal, as EINTR, is tried again: the run goes on.
TEST(lock, interrupted_call_retried)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    const earlier_pair project;
    const auto result =
        run_traced(project.work(), "/dev/null", {"inject=flock:error=EINTR:when=1"}, romweave, "1ktsp");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    testing_support::expect_only_outputs(project);
}

// Where two names can't be exchanged, the earlier define file is kept by a hard link,
// and its folder synced before the new file takes its name: so the kept file survives a
// power cut at the rename.
TEST(no_exchange, kept_link_synced_first)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    const earlier_pair project;
    const fs::path log = project.root / "strace.log";
    const auto result = run_traced(project.work(), log,
                                   {"trace=fsync,renameat,renameat2,linkat", "inject=renameat2:error=EINVAL"},
                                   romweave, "1ktsp");
    ASSERT_EQ(result.status, 0) << result.out;
    const std::vector<std::string> lines = lines_of_file(log);
    const std::size_t linked = find_line(lines, {"linkat(", "define_memsize.v\"", ".old\""});
    const std::size_t synced = find_line(lines, {"fsync(", "/src/fpga>"}, linked);
    const std::size_t renamed =
        find_line(lines, {"renameat(", ".define_memsize.v.tmp.", "define_memsize.v\""}, linked);
    ASSERT_LT(linked, lines.size());
    EXPECT_LT(synced, renamed);
    EXPECT_LT(renamed, lines.size());
}

// A repair that fails leaves what its record names, for a later run to finish: the run
// cut off (SIGKILL at the ROM image's rename) leaves the record, the define file in
// place and the ROM image at its temporary name; the next run can't rename either.
TEST(repair, fails_and_keeps_its_files)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    for (const record_form form : both_forms) {
        SCOPED_TRACE(form_name(form));
        const earlier_pair project;
        // Killed at the ROM image's rename, after the define file's exchange.
        run_traced(project.work(), "/dev/null",
                   {"inject=renameat:signal=SIGKILL:when=" + output_renames(form, 1)}, romweave, "1ktsp",
                   form);
        ASSERT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
        const fs::path record = project.root / "src/fpga/.define_memsize.v.pair";
        ASSERT_TRUE(fs::exists(fs::symlink_status(record)));
        // What it names, less the lock files the cut-off run left, which the next run removes.
        const auto named_beside = [&](const char* folder) {
            std::vector<std::string> names = names_in(project.root / folder);
            std::erase(names, ".romweave.lock");
            return names;
        };
        const std::vector<std::string> define_side = named_beside("src/fpga");
        const std::vector<std::string> rom_side = named_beside("megawizard1");
        ASSERT_EQ(define_side.size(), 3U);  // the define file, the earlier one kept, the record
        ASSERT_EQ(rom_side.size(), 2U);     // the earlier ROM image and the new one

        const auto failed =
            run_traced(project.work(), "/dev/null", {"inject=renameat:error=EIO"}, romweave, "1ktsp", form);
        EXPECT_EQ(failed.status, 1);
        EXPECT_TRUE(
            failed.out.starts_with("Can't write ../megawizard1/altmem_rom1.mif: Input/output error\n"))
            << failed.out;
        EXPECT_EQ(names_in(project.root / "src/fpga"), define_side);
        EXPECT_EQ(names_in(project.root / "megawizard1"), rom_side);

        const auto next = run_in(project.work(), romweave, {"1ktsp"}, {.environment = environment_of(form)});
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
        EXPECT_EQ(read_file(project.rom_image()), fixture("1ktsp.mif"));
        testing_support::expect_only_outputs(project);
    }
}

// A repair whose earlier define file is gone by hand and whose ROM image then can't be
// put in place never removes the new define file, which nothing could replace.
TEST(repair, keeps_define_it_cant_put_back)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    for (const record_form form : both_forms) {
        SCOPED_TRACE(form_name(form));
        const earlier_pair project;
        run_traced(project.work(), "/dev/null",
                   {"inject=renameat:signal=SIGKILL:when=" + output_renames(form, 1)}, romweave, "1ktsp",
                   form);
        ASSERT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
        for (const std::string& name : names_in(project.root / "src/fpga"))
            if (name.starts_with(".define_memsize.v.tmp."))
                fs::remove(project.root / "src/fpga" / name);
        const auto failed =
            run_traced(project.work(), "/dev/null", {"inject=renameat:error=EIO"}, romweave, "1ktsp", form);
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.out.find("Can't put back ../src/fpga/define_memsize.v: the earlier file is gone\n"),
                  std::string::npos)
            << failed.out;
        EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    }
}

// The next run puts a cut-off pair right even where it then can't do its own work.
TEST(put_back, before_failing)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    for (const record_form form : both_forms) {
        SCOPED_TRACE(form_name(form));
        const earlier_pair project;
        ASSERT_EQ(run_traced(project.work(), "/dev/null",
                             {"inject=renameat:error=EIO:when=" + output_renames(form, 1, 2)}, romweave,
                             "1ktsp", form)
                      .status,
                  1);
        fs::remove(project.rom_image());
        fs::create_directory(project.rom_image());
        const auto next = run_in(project.work(), romweave, {"1ktsp"}, {.environment = environment_of(form)});
        EXPECT_EQ(
            next.out,
            "warning: an earlier run that did not finish is undone: the outputs before it are back in place\n"
            "Can't write ../megawizard1/altmem_rom1.mif: Is a directory\n");
        EXPECT_EQ(next.status, 1);
        EXPECT_EQ(read_file(project.define_file()), old_define);
        testing_support::expect_only_outputs(project);
    }
}

// A full disk shows as "No space left on device" whatever the fill level at which the
// ROM image stops fitting, and leaves the earlier pair.
TEST(full_disk, every_fill_level)
{
    scratch_project project;
    loop_mount disk(make_ext4(project.root / "disk.img", "2M"), project.root / "megawizard1");
    if (!disk.mounted)
        GTEST_SKIP() << no_loop;
    ASSERT_EQ(run_in(project.work(), sampgen, {"128k"}).status, 0);
    const fs::path fill = project.root / "megawizard1/fill";
    int full = 0;
    for (int kib = 0; kib <= 1200; kib += 24) {
        SCOPED_TRACE(std::to_string(kib) + " KiB filled");
        fs::remove(fill);
        write_file(project.rom_image(), old_rom_image);
        write_file(project.define_file(), old_define);
        write_file(fill, std::string(static_cast<std::size_t>(kib) * 1024, 'f'));
        const auto result = run_in(project.work(), romweave, {"128ktsp"});
        if (result.status == 0)
            continue;
        ++full;
        ASSERT_EQ(result.out, "Can't write ../megawizard1/altmem_rom1.mif: No space left on device\n");
        ASSERT_EQ(read_file(project.define_file()), old_define);
        ASSERT_EQ(read_file(project.rom_image()), old_rom_image);
        ASSERT_EQ(names_in(project.root / "megawizard1"),
                  (std::vector<std::string>{"altmem_rom1.mif", "fill", "lost+found"}));
    }
    EXPECT_GT(full, 20);
}

// A power cut right after a run that ended with 0: the disk as it was at that moment,
// mounted anew, holds the whole new pair. The removal of the record and of what it kept
// is not synced: the next run finds them beside a pair in place, and cleans up.
void power_cut_after_exit_0(record_form form);

TEST(power_cut, after_exit_0)
{
    if (!loop_mounts_work())
        GTEST_SKIP() << no_loop;
    for (const record_form form : both_forms) {
        SCOPED_TRACE(form_name(form));
        power_cut_after_exit_0(form);
    }
}

void power_cut_after_exit_0(record_form form)
{
    scratch_project project;
    loop_mount disk(make_ext4(project.root / "disk.img", "16M"), project.root / "disk");
    ASSERT_TRUE(disk.mounted);
    const run_options in_form{.environment = environment_of(form)};
    const fs::path top = disk.folder / "project";
    for (const char* folder : {"src/fpga", "megawizard1", "work"})
        fs::create_directories(top / folder);
    ASSERT_EQ(run_in(top / "work", sampgen, {"1k"}).status, 0);
    ASSERT_EQ(run_in(top / "work", sampgen, {"128k"}).status, 0);
    ASSERT_EQ(run_in(top / "work", romweave, {"1ktsp"}, in_form).status, 0);
    ASSERT_TRUE(shell("sync"));
    ASSERT_EQ(run_in(top / "work", romweave, {"128ktsp"}, in_form).status, 0);
    // The cut: the image as the disk holds it now, without a sync.
    ASSERT_TRUE(shell("cp " + disk.image.string() + " " + (project.root / "cut.img").string()));
    const loop_mount after(project.root / "cut.img", project.root / "after");
    ASSERT_TRUE(after.mounted);
    const fs::path cut = after.folder / "project";
    EXPECT_EQ(read_file(cut / "src/fpga/define_memsize.v"), "`define MEMSIZE_128KSPS\n");
    EXPECT_EQ(read_file(cut / "megawizard1/altmem_rom1.mif"), fixture("128ktsp.mif"));
    EXPECT_EQ(names_in(cut / "work"), (std::vector<std::string>{"128ktsp.txt", "1ktsp.txt"}));
    const auto next = run_in(cut / "work", romweave, {"128ktsp"}, in_form);
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(read_file(cut / "megawizard1/altmem_rom1.mif"), fixture("128ktsp.mif"));
    EXPECT_EQ(names_in(cut / "src/fpga"), std::vector<std::string>{"define_memsize.v"});
    EXPECT_EQ(names_in(cut / "megawizard1"), std::vector<std::string>{"altmem_rom1.mif"});
}

// A power cut at each call of a run that changes the disk (each fsync, the record's
// link, each rename and removal), on ext4 mounted noauto_da_alloc, so that no rename
// writes out what the run did not sync: the run is killed at the call, and the disk
// copied as it holds it at that moment. Mounted anew, the copy has the earlier pair,
// the new pair, or the two mixed with the record beside them; the next run there leaves
// the new pair and nothing else.
void power_cut_at_each_call(record_form form);

TEST(power_cut, at_each_call)
{
    if (!strace_works())
        GTEST_SKIP() << no_strace;
    if (!loop_mounts_work())
        GTEST_SKIP() << no_loop;
    for (const record_form form : both_forms) {
        SCOPED_TRACE(form_name(form));
        power_cut_at_each_call(form);
    }
}

struct rom_pair {
    std::string define;
    std::string rom_image;
    bool operator==(const rom_pair&) const = default;
};

rom_pair pair_in(const fs::path& top)
{
    return {read_file(top / "src/fpga/define_memsize.v"), read_file(top / "megawizard1/altmem_rom1.mif")};
}

void power_cut_at_each_call(record_form form)
{
    scratch_project project;
    const loop_mount disk(make_ext4(project.root / "disk.img", "16M"), project.root / "disk",
                          ",noauto_da_alloc");
    ASSERT_TRUE(disk.mounted);
    const run_options in_form{.environment = environment_of(form)};
    const fs::path top = disk.folder / "project";
    for (const char* folder : {"src/fpga", "megawizard1", "work"})
        fs::create_directories(top / folder);
    ASSERT_EQ(run_in(top / "work", sampgen, {"1k"}).status, 0);
    ASSERT_EQ(run_in(top / "work", sampgen, {"4k"}).status, 0);
    ASSERT_EQ(run_in(top / "work", romweave, {"4ktsp"}, in_form).status, 0);
    const rom_pair new_pair = pair_in(top);
    ASSERT_EQ(run_in(top / "work", romweave, {"1ktsp"}, in_form).status, 0);
    const rom_pair earlier = pair_in(top);
    const fs::path log = project.root / "calls.log";
    const std::string calls = "fsync,symlinkat,renameat,renameat2,unlinkat";
    ASSERT_EQ(run_traced(top / "work", log, {"trace=" + calls}, romweave, "4ktsp", form).status, 0);
    const std::vector<std::string> lines = lines_of_file(log);
    int cuts = 0;
    int with_record = 0;   // cuts whose disk holds the record: a pair the next run must finish or undo
    int new_in_place = 0;  // cuts whose disk holds the new pair already
    for (const std::string_view call : {"fsync", "symlinkat", "renameat", "renameat2", "unlinkat"}) {
        const std::string opening = std::string{call} + "(";
        const auto made = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(" " + opening) != std::string::npos || line.starts_with(opening);
        });
        for (long k = 1; k <= made; ++k) {
            SCOPED_TRACE(std::string{call} + " " + std::to_string(k));
            ASSERT_EQ(run_in(top / "work", romweave, {"1ktsp"}, in_form).status, 0);
            ASSERT_TRUE(shell("sync"));
            run_traced(top / "work", "/dev/null",
                       {"inject=" + std::string{call} + ":signal=SIGKILL:when=" + std::to_string(k)},
                       romweave, "4ktsp", form);
            fs::remove(project.root / "cut.img");
            ASSERT_TRUE(shell("cp " + disk.image.string() + " " + (project.root / "cut.img").string()));
            const loop_mount after(project.root / "cut.img", project.root / "after");
            ASSERT_TRUE(after.mounted);
            const fs::path cut = after.folder / "project";
            const rom_pair left = pair_in(cut);
            const bool recorded = fs::exists(fs::symlink_status(cut / "src/fpga/.define_memsize.v.pair"));
            EXPECT_TRUE(left == earlier || left == new_pair || recorded);
            with_record += recorded ? 1 : 0;
            new_in_place += left == new_pair ? 1 : 0;
            const auto next = run_in(cut / "work", romweave, {"4ktsp"}, in_form);
            EXPECT_EQ(next.status, 0) << next.out;
            EXPECT_TRUE(pair_in(cut) == new_pair);
            EXPECT_EQ(names_in(cut / "src/fpga"), std::vector<std::string>{"define_memsize.v"});
            EXPECT_EQ(names_in(cut / "megawizard1"), std::vector<std::string>{"altmem_rom1.mif"});
            ++cuts;
        }
    }
    EXPECT_GE(cuts, form == record_form::link ? 9 : 11);
    EXPECT_GT(with_record, 0);
    EXPECT_GT(new_in_place, 0);
}

// A project on a USB disk, or shared from another system: FAT and exFAT keep no modes
// (every file shows the mount's one mode), no symbolic links, and can't exchange two
// names. A run there converts without waiting on its own lock file, keeps its record as a
// file, replaces the pair, and a run killed at the ROM image's rename is finished by the
// next. Each file system mounted from an image; skipped where the machine can't.
struct foreign_case {
    const char* name;
    const char* mkfs;
    const char* type;  // as mount -t takes it
    const char* package;
};

void PrintTo(const foreign_case& c, std::ostream* os)
{
    *os << c.name;
}

const foreign_case foreign_cases[] = {
    {"vfat", "mkfs.vfat", "vfat", "dosfstools, and the kernel's vfat"},
    {"exfat", "mkfs.exfat", "exfat-fuse", "exfatprogs and exfat-fuse, with FUSE"},
};

class foreign : public testing::TestWithParam<foreign_case> {};

TEST_P(foreign, pair)
{
    const foreign_case& c = GetParam();
    const std::string needs = std::string{"\nskipped: needs root, a loop device, strace and "} + c.package;
    if (geteuid() != 0 || !strace_works())
        GTEST_SKIP() << needs;
    const scratch_project outside;
    const fs::path image = outside.root / "disk.img";
    if (!shell("truncate -s 32M " + image.string() + " && " + c.mkfs + " " + image.string()))
        GTEST_SKIP() << needs;
    const loop_mount disk(image, outside.root / "disk", std::string{",umask=000 -t "} + c.type);
    if (!disk.mounted)
        GTEST_SKIP() << needs;
    const fs::path top = disk.folder;
    for (const char* folder : {"src/fpga", "megawizard1", "work"})
        fs::create_directories(top / folder);
    write_file(top / "work/1ktsp.txt", testing_support::ramp_text(0x8000, 1024));
    write_file(top / "work/2ktsp.txt", testing_support::ramp_text(0x8000, 2048));
    const auto first = run_in(top / "work", romweave, {"2ktsp"}, {.time_limit = 60});
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(read_file(top / "src/fpga/define_memsize.v"), "`define MEMSIZE_2KSPS\n");
    // The renames: the record's, the define file's (no exchange), the ROM image's.
    const auto killed =
        run_traced(top / "work", "/dev/null", {"trace=renameat", "inject=renameat:signal=KILL:when=3"},
                   romweave, "1ktsp");
    EXPECT_EQ(killed.status, -1);
    const auto next = run_in(top / "work", romweave, {"1ktsp"}, {.time_limit = 60});
    EXPECT_EQ(next.out, "warning: the outputs of an earlier run that did not finish are now in place\n");
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(read_file(top / "src/fpga/define_memsize.v"), "`define MEMSIZE_1KSPS\n");
    EXPECT_EQ(read_file(top / "megawizard1/altmem_rom1.mif"), fixture("1ktsp.mif"));
    EXPECT_EQ(names_in(top / "src/fpga"), std::vector<std::string>{"define_memsize.v"});
    EXPECT_EQ(names_in(top / "megawizard1"), std::vector<std::string>{"altmem_rom1.mif"});
}

INSTANTIATE_TEST_SUITE_P(fs, foreign, testing::ValuesIn(foreign_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// On a file system that can't exchange two names (here FUSE's bindfs), the earlier
// define file is kept by a hard link, and put back when the ROM image can't follow.
TEST(no_exchange, keeps_define)
{
    scratch_project project;
    const fs::path real = project.root / "real";
    const fs::path fuse = project.root / "fuse";
    for (const char* folder : {"src/fpga", "megawizard1", "work"})
        fs::create_directories(real / folder);
    fs::create_directories(fuse);
    if (geteuid() != 0 || !shell("command -v bindfs chattr") ||
        !shell("bindfs " + real.string() + " " + fuse.string()))
        GTEST_SKIP() << "\nskipped: needs root, chattr and bindfs (Debian package bindfs) with FUSE";
    struct unmount {
        fs::path folder;
        ~unmount() { shell("umount " + folder.string()); }
    } unmount_fuse{fuse};
    ASSERT_EQ(run_in(fuse / "work", sampgen, {"1k"}).status, 0);
    ASSERT_EQ(run_in(fuse / "work", sampgen, {"4k"}).status, 0);
    auto result = run_in(fuse / "work", romweave, {"1ktsp"});
    ASSERT_EQ(result.status, 0) << result.out;
    ASSERT_EQ(run_in(fuse / "work", romweave, {"1ktsp"}).status, 0);  // a define file to replace
    EXPECT_EQ(read_file(real / "megawizard1/altmem_rom1.mif"), fixture("1ktsp.mif"));

    const fs::path rom_image = real / "megawizard1/altmem_rom1.mif";
    ASSERT_TRUE(shell("chattr +i " + rom_image.string()));
    result = run_in(fuse / "work", romweave, {"4ktsp"});
    shell("chattr -i " + rom_image.string());
    EXPECT_EQ(result.out, "Can't write ../megawizard1/altmem_rom1.mif: Operation not permitted\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(real / "src/fpga/define_memsize.v"), "`define MEMSIZE_1KSPS\n");
    EXPECT_EQ(read_file(rom_image), fixture("1ktsp.mif"));
    EXPECT_EQ(names_in(real / "src/fpga"), std::vector<std::string>{"define_memsize.v"});
    EXPECT_EQ(names_in(real / "megawizard1"), std::vector<std::string>{"altmem_rom1.mif"});
}

}  // namespace
