// A run cut off (SIGKILL, a power cut) at any step of putting its pair in place, and the
// next run. Each run is the library's own code in a child process of its own; a cut one
// ends at the chosen step as SIGKILL would end it, with nothing cleaned up. Then come the
// files a hand may leave, and records that are not this user's.
#include "outputs.hpp"
#include "pair_plan.hpp"

#include "scratch_project.hpp"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pair_writer::plan_step;
using pair_writer::record_form;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::scratch_project;
using testing_support::write_file;

const char* const finished = "warning: the outputs of an earlier run that did not finish are now in place\n";
const char* const undone =
    "warning: an earlier run that did not finish is undone: the outputs before it are back in place\n";
const char* const removed =
    "warning: the temporary files of an earlier run that did not finish are removed\n";
const char* const dropped =
    "warning: the record of an earlier run that did not finish no longer matches the outputs: it is "
    "dropped\n";
const std::string refused =
    "Can't write ../src/fpga/define_memsize.v: ../src/fpga/.define_memsize.v.pair is "
    "not a record of this user's\n";

const std::string earlier_define = "`define MEMSIZE_4KSPS\n";
const std::string earlier_rom = "the earlier ROM image\n";
const std::string cut_define = "`define MEMSIZE_1KSPS\n";
const std::string cut_rom = "the ROM image of the run cut off\n";
const std::string next_define = "`define MEMSIZE_2KSPS\n";
const std::string next_rom = "the ROM image of the next run\n";

constexpr std::array<const char*, 2> names{"../src/fpga/define_memsize.v", "../megawizard1/altmem_rom1.mif"};
std::array<pair_writer::output_file, 2> outputs;  // large: in no child's stack

// A project holding the pair of an earlier run, or only its ROM image.
struct earlier_pair : scratch_project {
    explicit earlier_pair(bool define_before = true)
    {
        if (define_before)
            write_file(define_file(), earlier_define);
        write_file(rom_image(), earlier_rom);
    }
};

struct cut_point {
    plan_step step;
    std::size_t output = 0;
};
cut_point cut_at{};

void cut_off_here(plan_step step, std::size_t output)
{
    if (step == cut_at.step && output == cut_at.output) {
        std::fflush(stdout);
        _exit(0);
    }
}

struct run_result {
    int status = -1;
    std::string out;
};

// fn run in a child in the project's working folder, its standard output caught.
run_result in_child(const scratch_project& project, const std::function<int()>& fn)
{
    const fs::path out = project.root / "child.out";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || chdir(project.work().c_str()) != 0)
            _exit(99);
        const int status = fn();
        std::fflush(stdout);
        _exit(status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    run_result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out)};
    fs::remove(out);
    return result;
}

// A run of romweave's as its main runs it, writing these texts.
int write_pair(const std::string& define, const std::string& rom_image)
{
    if (!pair_writer::open_outputs(outputs, names))
        return 1;
    std::fputs(define.c_str(), outputs[0].file);
    std::fputs(rom_image.c_str(), outputs[1].file);
    return pair_writer::replace_outputs(outputs) ? 0 : 1;
}

// A run cut off at a step, keeping its record in form: as a file where the file system
// is btrfs, or as an older romweave kept it.
run_result cut_off_run(const scratch_project& project, cut_point at, record_form form = record_form::link)
{
    return in_child(project, [at, form] {
        if (form == record_form::file)
            setenv("AS_BTRFS", "1", 1);  // the shim linked in makes fstatfs say btrfs
        cut_at = at;
        pair_writer::after_plan_step = cut_off_here;
        return write_pair(cut_define, cut_rom) == 0 ? 3 : 4;  // 0 only where it was cut off
    });
}

// The next run up to where it opens its outputs: what it put right, before its own work.
run_result next_run_opens(const scratch_project& project)
{
    return in_child(project, [] {
        const bool opened = pair_writer::open_outputs(outputs, names);
        pair_writer::remove_temporary_files();
        return opened ? 0 : 1;
    });
}

run_result next_run(const scratch_project& project)
{
    return in_child(project, [] { return write_pair(next_define, next_rom); });
}

std::string text_or_none(const fs::path& path)
{
    return fs::exists(fs::symlink_status(path)) ? read_file(path) : "(none)";
}

// The hidden files beside the outputs, by how their names start.
std::vector<fs::path> hidden_in(const scratch_project& project, std::string_view start)
{
    std::vector<fs::path> found;
    for (const char* folder : {"src/fpga", "megawizard1"})
        for (const std::string& name : names_in(project.root / folder))
            if (name.starts_with(start))
                found.push_back(project.root / folder / name);
    return found;
}

fs::path record_of(const scratch_project& project)
{
    return project.root / "src/fpga/.define_memsize.v.pair";
}

// A case of a table, for a cut-off run that keeps its record in form.
template <typename table_case>
struct in_form {
    table_case c;
    record_form form = record_form::link;
};

template <typename table_case>
void PrintTo(const in_form<table_case>& c, std::ostream* os)
{
    *os << c.c.name << (c.form == record_form::file ? " (record as a file)" : "");
}

template <typename table_case, std::size_t n>
std::vector<in_form<table_case>> each_in(const table_case (&cases)[n], record_form form)
{
    std::vector<in_form<table_case>> formed;
    for (const table_case& c : cases)
        formed.push_back({c, form});
    return formed;
}

// The test's name: the case's, its form told by the table's.
const auto case_name = [](const auto& info) { return std::string{info.param.c.name}; };

// Where a cut-off run left its record, it has the form that run keeps.
void expect_record_form(const scratch_project& project, record_form form)
{
    if (fs::exists(fs::symlink_status(record_of(project)))) {
        EXPECT_EQ(fs::is_symlink(record_of(project)), form == record_form::link);
    }
}

void expect_next_run_whole(const scratch_project& project)
{
    const run_result next = next_run(project);
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_TRUE(next.out.empty() ||
                (next.out.starts_with("warning: ") && testing_support::lines_of(next.out).size() == 1))
        << next.out;
    EXPECT_EQ(text_or_none(project.define_file()), next_define);
    EXPECT_EQ(text_or_none(project.rom_image()), next_rom);
    testing_support::expect_only_outputs(project);
}

// What a hand may do between the cut and the next run.
enum class edit {
    none,
    rom_temp_removed,         // the new ROM image gone from its temporary name
    kept_moved_aside,         // the replaced define file at K, as where names can't exchange
    kept_aside_rom_removed,   // both of these
    kept_and_rom_removed,     // the replaced define file and the new ROM image both gone
    rom_temp_replaced,        // another file renamed over the ROM image's temporary name
    kept_copied,              // the replaced define file copied to K, a new inode, and T removed
    kept_copied_rom_removed,  // that, and the new ROM image gone
    record_cut_short,         // the record cut after its first output's line
};

void apply(edit e, const scratch_project& project)
{
    const auto rom_temp = hidden_in(project, ".altmem_rom1.mif.tmp.");
    const auto define_temp = hidden_in(project, ".define_memsize.v.tmp.");
    switch (e) {
    case edit::none:
        break;
    case edit::rom_temp_removed:
        ASSERT_EQ(rom_temp.size(), 1U);
        fs::remove(rom_temp[0]);
        break;
    case edit::kept_moved_aside:
        ASSERT_EQ(define_temp.size(), 1U);
        fs::rename(define_temp[0], define_temp[0].string() + ".old");
        break;
    case edit::kept_aside_rom_removed:
        apply(edit::kept_moved_aside, project);
        apply(edit::rom_temp_removed, project);
        break;
    case edit::kept_and_rom_removed:
        ASSERT_EQ(rom_temp.size(), 1U);
        ASSERT_EQ(define_temp.size(), 1U);
        fs::remove(rom_temp[0]);
        fs::remove(define_temp[0]);
        break;
    case edit::kept_copied:
        ASSERT_EQ(define_temp.size(), 1U);
        fs::copy_file(define_temp[0], define_temp[0].string() + ".old");
        fs::remove(define_temp[0]);
        break;
    case edit::kept_copied_rom_removed:
        apply(edit::kept_copied, project);
        apply(edit::rom_temp_removed, project);
        break;
    case edit::rom_temp_replaced:
        ASSERT_EQ(rom_temp.size(), 1U);
        write_file(project.root / "other", "another file\n");
        fs::rename(project.root / "other", rom_temp[0]);
        break;
    case edit::record_cut_short: {
        const std::string text = testing_support::record_text(record_of(project));
        const std::size_t second_line = text.find('\n', text.find('\n') + 1);
        testing_support::rewrite_record(record_of(project), text.substr(0, second_line + 1));
        break;
    }
    }
}

struct cut_case {
    const char* name;
    cut_point at;
    edit then;
    bool define_before;        // an earlier define file was in place before the cut run
    const char* warning;       // what the next run says of it
    std::string define_after;  // what the next run leaves, before it writes its own
    std::string rom_after;
};

const cut_case cut_cases[] = {
    {"written", {plan_step::written}, edit::none, true, removed, earlier_define, earlier_rom},
    // Round 1 may not have reached the disk: with no new file in place, nothing is finished.
    {"recorded", {plan_step::recorded}, edit::none, true, removed, earlier_define, earlier_rom},
    {"define_in_place", {plan_step::installed, 0}, edit::none, true, finished, cut_define, cut_rom},
    {"first_define", {plan_step::installed, 0}, edit::none, false, finished, cut_define, cut_rom},
    // Every new file in place: only clean-up is left, which needs no word.
    {"both_in_place", {plan_step::installed, 1}, edit::none, true, "", cut_define, cut_rom},
    {"renames_synced", {plan_step::renames_synced}, edit::none, true, "", cut_define, cut_rom},
    {"kept_dropped", {plan_step::kept_dropped}, edit::none, true, "", cut_define, cut_rom},
    {"record_removed", {plan_step::record_removed}, edit::none, true, "", cut_define, cut_rom},
    {"kept_by_name", {plan_step::installed, 0}, edit::kept_moved_aside, true, finished, cut_define, cut_rom},
    // As a file system without links keeps it: a copy, which can't have the old inode.
    {"kept_by_copy", {plan_step::installed, 0}, edit::kept_copied, true, finished, cut_define, cut_rom},
    {"rom_lost_kept_by_copy",
     {plan_step::installed, 0},
     edit::kept_copied_rom_removed,
     true,
     undone,
     earlier_define,
     earlier_rom},
    {"rom_lost",
     {plan_step::installed, 0},
     edit::rom_temp_removed,
     true,
     undone,
     earlier_define,
     earlier_rom},
    {"rom_lost_first_define",
     {plan_step::installed, 0},
     edit::rom_temp_removed,
     false,
     undone,
     "(none)",
     earlier_rom},
    {"rom_lost_kept_by_name",
     {plan_step::installed, 0},
     edit::kept_aside_rom_removed,
     true,
     undone,
     earlier_define,
     earlier_rom},
    {"rom_replaced",
     {plan_step::installed, 0},
     edit::rom_temp_replaced,
     true,
     undone,
     earlier_define,
     earlier_rom},
    // Neither finished nor undone: the new define file stays, never removed for nothing.
    {"kept_and_rom_lost",
     {plan_step::installed, 0},
     edit::kept_and_rom_removed,
     true,
     dropped,
     cut_define,
     earlier_rom},
    {"record_cut_short",
     {plan_step::recorded},
     edit::record_cut_short,
     true,
     dropped,
     earlier_define,
     earlier_rom},
};

// Each row in both forms of the record; the next run keeps it as a link, so the rows of
// a record as a file are also those of a record that an older romweave left.
class cut : public testing::TestWithParam<in_form<cut_case>> {};

TEST_P(cut, then)
{
    const cut_case& c = GetParam().c;
    const earlier_pair project{c.define_before};
    ASSERT_EQ(cut_off_run(project, c.at, GetParam().form).status, 0);
    expect_record_form(project, GetParam().form);
    apply(c.then, project);

    const run_result next = next_run_opens(project);
    EXPECT_EQ(next.out, c.warning);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(text_or_none(project.define_file()), c.define_after);
    EXPECT_EQ(text_or_none(project.rom_image()), c.rom_after);
    EXPECT_TRUE(hidden_in(project, ".").empty());
    expect_next_run_whole(project);
}

INSTANTIATE_TEST_SUITE_P(step, cut, testing::ValuesIn(each_in(cut_cases, record_form::link)), case_name);
INSTANTIATE_TEST_SUITE_P(file, cut, testing::ValuesIn(each_in(cut_cases, record_form::file)), case_name);

// The kept define file and the new ROM image both removed by hand while the ROM image
// could not be put in place: the next run can't put the define file back.
TEST(cut_off_then, kept_files_lost)
{
    const earlier_pair project;
    ASSERT_EQ(cut_off_run(project, {plan_step::installed, 0}).status, 0);
    apply(edit::kept_and_rom_removed, project);
    EXPECT_EQ(next_run_opens(project).out, dropped);
    EXPECT_EQ(read_file(project.define_file()), cut_define);
    EXPECT_FALSE(fs::exists(fs::symlink_status(record_of(project))));
}

// The record of a cut-off run, damaged in each way a reader could take for whole: the
// next run drops it, obeys none of it, and leaves the files as they are.
struct damage_case {
    const char* name;
    std::function<std::string(const std::string& record)> damage;
};

// The record's text with its first output's line changed by edit.
std::string first_line_edited(const std::string& record,
                              const std::function<std::string(const std::string&)>& edit)
{
    const std::size_t start = record.find('\n') + 1;
    const std::size_t end = record.find('\n', start);
    return record.substr(0, start) + edit(record.substr(start, end - start)) + record.substr(end);
}

const damage_case damage_cases[] = {
    {"text_after_end", [](const std::string& r) { return r + "more\n"; }},
    {"no_end_line", [](const std::string& r) { return r.substr(0, r.size() - 4); }},
    {"after_owner",
     [](const std::string& r) {
         return first_line_edited(r, [](const std::string& l) { return l + " 7"; });
     }},
    {"new_inode_0",
     [](const std::string& r) {
         return first_line_edited(r, [](const std::string& l) {
             const std::size_t at = l.find(' ') + 1;
             return l.substr(0, at) + "0" + l.substr(l.find(' ', at));
         });
     }},
    {"past_the_buffer",
     [](const std::string& r) {
         return first_line_edited(r, [](const std::string& l) { return l + std::string(400, ' '); });
     }},
    // A whole record that fills the reader's buffer, with more after it: leading zeros
    // in its first inode make it as long as the buffer.
    {"fills_buffer",
     [](const std::string& r) {
         constexpr std::size_t buffer = 384;
         const std::string zeros(buffer - r.size(), '0');
         return first_line_edited(
                    r, [&zeros](const std::string& l) { return l.substr(0, 7) + zeros + l.substr(7); }) +
                "more\n";
     }},
    // The mark of a special file, for the define file that is a regular one.
    {"dash_for_regular",
     [](const std::string& r) { return first_line_edited(r, [](const std::string&) { return "-"; }); }},
};

class damaged : public testing::TestWithParam<in_form<damage_case>> {};

TEST_P(damaged, record)
{
    const earlier_pair project;
    ASSERT_EQ(cut_off_run(project, {plan_step::installed, 0}, GetParam().form).status, 0);
    expect_record_form(project, GetParam().form);
    const std::string text = testing_support::record_text(record_of(project));
    testing_support::rewrite_record(record_of(project), GetParam().c.damage(text));
    const run_result next = next_run_opens(project);
    EXPECT_EQ(next.out, dropped);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(read_file(project.define_file()), cut_define);
    EXPECT_EQ(read_file(project.rom_image()), earlier_rom);
    EXPECT_FALSE(fs::exists(fs::symlink_status(record_of(project))));
}

INSTANTIATE_TEST_SUITE_P(as, damaged, testing::ValuesIn(each_in(damage_cases, record_form::link)), case_name);
INSTANTIATE_TEST_SUITE_P(file, damaged, testing::ValuesIn(each_in(damage_cases, record_form::file)),
                         case_name);

// Every step, then every hand edit a user might make: the next run exits 0 with its
// own pair and nothing hidden.
TEST(cut_off_then, any_hand_edit)
{
    const std::array<cut_point, 7> steps{{{plan_step::written},
                                          {plan_step::recorded},
                                          {plan_step::installed, 0},
                                          {plan_step::installed, 1},
                                          {plan_step::renames_synced},
                                          {plan_step::kept_dropped},
                                          {plan_step::record_removed}}};
    const std::vector<std::pair<const char*, std::function<void(const scratch_project&)>>> edits{
        {"none", [](const scratch_project&) {}},
        {"hidden files removed",
         [](const scratch_project& p) {
             for (const fs::path& f : hidden_in(p, ".define_memsize.v.tmp."))
                 fs::remove(f);
             for (const fs::path& f : hidden_in(p, ".altmem_rom1.mif.tmp."))
                 fs::remove(f);
         }},
        {"define rewritten", [](const scratch_project& p) { write_file(p.define_file(), "`define X\n"); }},
        {"rom image rewritten", [](const scratch_project& p) { write_file(p.rom_image(), "by hand\n"); }},
        {"rom image removed", [](const scratch_project& p) { fs::remove(p.rom_image()); }},
        {"define removed", [](const scratch_project& p) { fs::remove(p.define_file()); }},
        {"record removed", [](const scratch_project& p) { fs::remove(record_of(p)); }},
    };
    for (std::size_t s = 0; s < steps.size(); ++s)
        for (const auto& [name, edit_by_hand] : edits) {
            SCOPED_TRACE("step " + std::to_string(s) + ", " + name);
            const earlier_pair project;
            ASSERT_EQ(cut_off_run(project, steps[s]).status, 0);
            edit_by_hand(project);
            expect_next_run_whole(project);
        }
}

// The repairing run cut off too, at each of its own steps: the run after it still puts
// the pair right.
TEST(cut_off_then, repair_cut_off)
{
    const std::array<cut_point, 4> repair_steps{{{plan_step::installed, 1},
                                                 {plan_step::renames_synced},
                                                 {plan_step::kept_dropped},
                                                 {plan_step::put_back, 0}}};
    for (const bool rom_lost : {false, true})
        for (const cut_point at : repair_steps) {
            SCOPED_TRACE(std::to_string(static_cast<int>(at.step)) + (rom_lost ? ", rom lost" : ""));
            const earlier_pair project;
            ASSERT_EQ(cut_off_run(project, {plan_step::installed, 0}).status, 0);
            if (rom_lost)
                apply(edit::rom_temp_removed, project);
            in_child(project, [at] {
                cut_at = at;
                pair_writer::after_plan_step = cut_off_here;
                return pair_writer::open_outputs(outputs, names) ? 3 : 4;
            });
            const std::string define_now = read_file(project.define_file());
            const std::string rom_now = read_file(project.rom_image());
            EXPECT_TRUE((define_now == cut_define && rom_now == cut_rom) ||
                        (define_now == earlier_define && rom_now == earlier_rom) ||
                        fs::exists(fs::symlink_status(record_of(project))));
            expect_next_run_whole(project);
        }
}

// Where the ROM image can't be put in place, the define file put in place before it goes
// back: the earlier one, or none where there was none.
TEST(writing_run, puts_define_back)
{
    for (const bool define_before : {true, false}) {
        SCOPED_TRACE(define_before ? "earlier define" : "no earlier define");
        const scratch_project project;
        if (define_before)
            write_file(project.define_file(), earlier_define);
        const run_result run = in_child(project, [&project] {
            if (!pair_writer::open_outputs(outputs, names))
                return 5;
            // A folder with a file in it takes the ROM image's name: no rename replaces it.
            fs::create_directories(project.rom_image() / "in the way");
            std::fputs(cut_define.c_str(), outputs[0].file);
            std::fputs(cut_rom.c_str(), outputs[1].file);
            return pair_writer::replace_outputs(outputs) ? 0 : 1;
        });
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.starts_with("Can't write ../megawizard1/altmem_rom1.mif: ")) << run.out;
        EXPECT_EQ(text_or_none(project.define_file()), define_before ? earlier_define : "(none)");
        EXPECT_EQ(names_in(project.root / "src/fpga"),
                  define_before ? std::vector<std::string>{"define_memsize.v"} : std::vector<std::string>{});
        EXPECT_EQ(names_in(project.root / "megawizard1"), std::vector<std::string>{"altmem_rom1.mif"});
    }
}

// Three outputs, the third of which can't be put in place: those before it go back in
// the reverse order of their install, the last one first.
TEST(writing_run, puts_back_last_first)
{
    static std::array<pair_writer::output_file, 3> three;  // large: in no child's stack
    static constexpr std::array<const char*, 3> three_names{names[0], names[1], "../src/fpga/third.v"};
    const earlier_pair project;
    write_file(project.root / "src/fpga/third.v", "the earlier third\n");
    const run_result run = in_child(project, [&project] {
        if (!pair_writer::open_outputs(three, three_names))
            return 5;
        fs::remove(project.root / "src/fpga/third.v");
        fs::create_directories(project.root / "src/fpga/third.v/in the way");
        pair_writer::after_plan_step = [](plan_step step, std::size_t output) {
            if (step == plan_step::put_back)
                std::printf("put back %zu\n", output);
        };
        for (pair_writer::output_file& out : three)
            std::fputs("new\n", out.file);
        return pair_writer::replace_outputs(three) ? 0 : 1;
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.starts_with("put back 1\nput back 0\nCan't write ../src/fpga/third.v: ")) << run.out;
    EXPECT_EQ(read_file(project.define_file()), earlier_define);
    EXPECT_EQ(read_file(project.rom_image()), earlier_rom);
}

// A run takes as many outputs as its lock and its record have room for, each in a folder
// of its own, and refuses one more before it touches anything.
TEST(writing_run, most_outputs)
{
    static std::array<pair_writer::output_file, 5> five;  // large: in no child's stack
    static constexpr std::array<const char*, 5> five_names{names[0], names[1], "../a/third.v",
                                                           "../b/fourth.v", "../c/fifth.v"};
    const earlier_pair project;
    for (const char* folder : {"a", "b", "c"})
        fs::create_directory(project.root / folder);
    for (const std::size_t count : {std::size_t{4}, std::size_t{5}}) {
        SCOPED_TRACE(count);
        const run_result run = in_child(project, [count] {
            const std::span<pair_writer::output_file> outputs{five.data(), count};
            if (!pair_writer::open_outputs(outputs, std::span{five_names.data(), count}))
                return 5;
            for (pair_writer::output_file& out : outputs)
                std::fputs("new\n", out.file);
            return pair_writer::replace_outputs(outputs) ? 0 : 1;
        });
        EXPECT_EQ(run.status, count == 4 ? 0 : 5);
        EXPECT_EQ(run.out, count == 4 ? "" : "Can't write ../src/fpga/define_memsize.v: Invalid argument\n");
        EXPECT_EQ(read_file(project.root / "b/fourth.v"), count == 4 ? "new\n" : "<missing>");
        EXPECT_FALSE(fs::exists(project.root / "c/fifth.v"));
        fs::remove(project.root / "b/fourth.v");
    }
}

// An earlier define file that is gone by the time the new one is put in place: the new
// one replaced nothing, so where the ROM image then fails it is removed, not stuck.
TEST(writing_run, earlier_gone_meanwhile)
{
    const earlier_pair project;
    static fs::path define_file;
    define_file = project.define_file();
    const run_result run = in_child(project, [&project] {
        if (!pair_writer::open_outputs(outputs, names))
            return 5;
        fs::create_directories(project.rom_image().string() + ".in_the_way/x");
        fs::remove(project.rom_image());
        fs::rename(project.rom_image().string() + ".in_the_way", project.rom_image());
        pair_writer::after_plan_step = [](plan_step step, std::size_t) {
            if (step == plan_step::recorded)
                fs::remove(define_file);
        };
        std::fputs(cut_define.c_str(), outputs[0].file);
        std::fputs(cut_rom.c_str(), outputs[1].file);
        return pair_writer::replace_outputs(outputs) ? 0 : 1;
    });
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = testing_support::lines_of(run.out);
    ASSERT_EQ(lines.size(), 1U) << run.out;
    EXPECT_TRUE(lines[0].starts_with("Can't write ../megawizard1/altmem_rom1.mif: ")) << run.out;
    EXPECT_FALSE(fs::exists(project.define_file()));
    EXPECT_EQ(names_in(project.root / "src/fpga"), std::vector<std::string>{});
}

// What stands at the kept and free names is believed only when it is what the record
// says: a file of two links at the kept name is no kept file and is never removed; a
// file someone made since at a name that was free is never replaced.
TEST(cut_off_then, planted_kept_and_free)
{
    {
        SCOPED_TRACE("kept name");
        const earlier_pair project;
        ASSERT_EQ(cut_off_run(project, {plan_step::installed, 0}).status, 0);
        apply(edit::kept_moved_aside, project);
        const std::vector<fs::path> kept = hidden_in(project, ".define_memsize.v.tmp.");
        ASSERT_EQ(kept.size(), 1U);
        // Made before the kept file goes, so that it can't get the kept file's inode.
        write_file(project.root / "other", "another file\n");
        fs::remove(kept[0]);
        fs::create_hard_link(project.root / "other", kept[0]);
        EXPECT_EQ(next_run_opens(project).out, finished);
        EXPECT_EQ(read_file(kept[0]), "another file\n");
        EXPECT_EQ(fs::hard_link_count(project.root / "other"), 2U);
    }
    {
        SCOPED_TRACE("free name");
        const scratch_project project;
        ASSERT_EQ(cut_off_run(project, {plan_step::installed, 0}).status, 0);
        write_file(project.rom_image(), "someone's\n");
        EXPECT_EQ(next_run_opens(project).out, undone);
        EXPECT_EQ(read_file(project.rom_image()), "someone's\n");
        EXPECT_FALSE(fs::exists(project.define_file()));
    }
}

// Leftovers are this user's files named as a run names its temporary and kept files,
// beside the file an output leads to; nothing else is touched.
TEST(leftovers, swept)
{
    const scratch_project project;
    fs::create_directories(project.root / "shared");
    write_file(project.root / "shared/define_memsize.v", earlier_define);
    fs::create_symlink("../../shared/define_memsize.v", project.define_file());
    write_file(project.rom_image(), earlier_rom);
    const std::vector<fs::path> left{project.root / "shared/.define_memsize.v.tmp.AbCdEf",
                                     project.root / "megawizard1/.altmem_rom1.mif.tmp.AbCdEf.old",
                                     project.root / "src/fpga/.define_memsize.v.pair.tmp.AbCdEf"};
    for (const fs::path& f : left)
        write_file(f, "left by a cut-off run");
    const std::vector<fs::path> kept{
        project.root / "src/fpga/.define_memsize.v.backup-001",  // as long as a temporary name
        project.root / "megawizard1/.altmem_rom1.mif.tmp.AbCdE",
        project.root / "work/.define_memsize.v.tmp.AbCdEf",     // not beside an output
        project.root / "shared/.define_memsize.v.tmp.AbCdEfG",  // longer than a temporary name
    };
    for (const fs::path& f : kept)
        write_file(f, "a user's own");
    // A hard link: another name for it may be a file the user wants.
    write_file(project.root / "linked", "linked");
    fs::create_hard_link(project.root / "linked", project.root / "megawizard1/.altmem_rom1.mif.tmp.XyZ123");

    const run_result next = next_run_opens(project);
    EXPECT_EQ(next.out, removed);
    for (const fs::path& f : left)
        EXPECT_FALSE(fs::exists(f)) << f;
    for (const fs::path& f : kept)
        EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::exists(project.root / "megawizard1/.altmem_rom1.mif.tmp.XyZ123"));
    EXPECT_EQ(read_file(project.define_file()), earlier_define);
}

// Whatever has the record's name and is not a regular file of this user's, with one link
// and writable by no one else, is never read, written or obeyed: the run changes nothing.
struct planted_case {
    const char* name;
    std::function<void(const fs::path& record, const scratch_project&)> plant;
};

void PrintTo(const planted_case& c, std::ostream* os)
{
    *os << c.name;
}

const planted_case planted_cases[] = {
    {"link", [](const fs::path& r, const scratch_project& p) { fs::create_symlink(p.root / "target", r); }},
    {"fifo", [](const fs::path& r, const scratch_project&) { ASSERT_EQ(mkfifo(r.c_str(), 0644), 0); }},
    {"folder", [](const fs::path& r, const scratch_project&) { fs::create_directory(r); }},
    {"hard_link",
     [](const fs::path& r, const scratch_project& p) { fs::create_hard_link(p.root / "target", r); }},
    {"writable_by_others",
     [](const fs::path& r, const scratch_project&) {
         write_file(r, "romweave pair record\n-\n-\nend\n");
         fs::permissions(r, fs::perms::others_write, fs::perm_options::add);
     }},
    {"writable_by_group",
     [](const fs::path& r, const scratch_project&) {
         write_file(r, "romweave pair record\n-\n-\nend\n");
         fs::permissions(r, fs::perms::group_write, fs::perm_options::add);
     }},
};

class record : public testing::TestWithParam<planted_case> {};

TEST_P(record, planted)
{
    const earlier_pair project;
    write_file(project.root / "target", "not ours to write\n");
    GetParam().plant(record_of(project), project);
    const run_result run = next_run(project);
    EXPECT_EQ(run.out, refused);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(project.root / "target"), "not ours to write\n");
    EXPECT_EQ(read_file(project.define_file()), earlier_define);
    EXPECT_EQ(read_file(project.rom_image()), earlier_rom);
    EXPECT_TRUE(fs::exists(fs::symlink_status(record_of(project))));
}

INSTANTIATE_TEST_SUITE_P(at, record, testing::ValuesIn(planted_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// Records of this user's that are damaged: never a lost or mixed pair after a run that
// exits 0, and nothing outside the outputs touched. Each is planted after a cut at the
// define file's install, the state where obeying a wrong record would do most harm.
TEST(damaged_record, never_a_mixed_pair)
{
    const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> damages{
        {"empty", [](const std::string&) { return std::string{}; }},
        {"cut short", [](const std::string& t) { return t.substr(0, t.size() / 2); }},
        {"huge", [](const std::string& t) { return t + std::string(100000, '7'); }},
        {"inode 0",
         [](std::string t) {
             const std::size_t inode = t.find('\n') + 1 + 7;  // after the unique part and its space
             return t.replace(inode, t.find(' ', inode) - inode, "0");
         }},
        {"a path in it",
         [](const std::string&) { return std::string{"romweave pair record\n../../x 1 2 0\n-\nend\n"}; }},
    };
    for (std::size_t flip = 0; flip < 80; flip += 3)
        for (const auto& [name, damage] : damages) {
            SCOPED_TRACE(std::string{name} + ", byte " + std::to_string(flip) + " flipped");
            const earlier_pair project;
            write_file(project.root / "outside", "outside\n");
            ASSERT_EQ(cut_off_run(project, {plan_step::installed, 0}).status, 0);
            std::string text = damage(testing_support::record_text(record_of(project)));
            if (flip < text.size())
                text[flip] = static_cast<char>(text[flip] ^ 0x10);
            fs::remove(record_of(project));
            write_file(record_of(project), text);
            expect_next_run_whole(project);
            EXPECT_EQ(read_file(project.root / "outside"), "outside\n");
        }
}

// A record naming a file outside the project by its inode: the files used are only this
// run's names beside its outputs, so the outside file stays.
TEST(damaged_record, outside_inode)
{
    const earlier_pair project;
    write_file(project.root / "victim", "a user's thesis\n");
    struct stat victim {};
    ASSERT_EQ(stat((project.root / "victim").c_str(), &victim), 0);
    const std::string line = "AbCdEf " + std::to_string(victim.st_ino) + " " + std::to_string(victim.st_ino) +
                             " " + std::to_string(geteuid()) + "\n";
    write_file(record_of(project), "romweave pair record\n" + line + line + "end\n");
    chmod(record_of(project).c_str(), 0644);
    expect_next_run_whole(project);
    EXPECT_EQ(read_file(project.root / "victim"), "a user's thesis\n");
}

}  // namespace

// A special output (here a link to /dev/null) is written in place while writing: it
// counts as in place, so with the other output in place before the cut the pair is
// whole, and the next run only cleans up, without a word. The record's line for it is a
// mark, first or last.
struct special_case {
    const char* name;
    bool define_special;  // the define file, the first output, or else the ROM image
};
class special_output : public testing::TestWithParam<special_case> {};

TEST_P(special_output, cut_off)
{
    const scratch_project project;
    const fs::path special = GetParam().define_special ? project.define_file() : project.rom_image();
    const fs::path regular = GetParam().define_special ? project.rom_image() : project.define_file();
    write_file(regular, GetParam().define_special ? earlier_rom : earlier_define);
    fs::create_symlink("/dev/null", special);
    const std::size_t regular_place = GetParam().define_special ? 1 : 0;
    ASSERT_EQ(cut_off_run(project, {plan_step::installed, regular_place}).status, 0);
    EXPECT_EQ(next_run_opens(project).out, "");
    EXPECT_EQ(read_file(regular), GetParam().define_special ? cut_rom : cut_define);
    EXPECT_EQ(fs::read_symlink(special), "/dev/null");
    EXPECT_EQ(names_in(regular.parent_path()), std::vector<std::string>{regular.filename().string()});
}

INSTANTIATE_TEST_SUITE_P(pair, special_output,
                         testing::Values(special_case{"rom", false}, special_case{"define", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A record left by a cut-off run, and both outputs since made special files: the record
// names no output of this run, and is dropped; the specials are written.
TEST(cut_off_then, both_made_special)
{
    const earlier_pair project;
    ASSERT_EQ(cut_off_run(project, {plan_step::installed, 0}).status, 0);
    for (const fs::path& output : {project.define_file(), project.rom_image()}) {
        fs::remove(output);
        fs::create_symlink("/dev/null", output);
    }
    EXPECT_EQ(next_run_opens(project).out, dropped);
    EXPECT_EQ(fs::read_symlink(project.define_file()), "/dev/null");
    EXPECT_EQ(fs::read_symlink(project.rom_image()), "/dev/null");
}

// Calls out of turn are refused and change nothing: a replace or an abandon before the
// outputs are open, a second open while they are; the run then goes on as it was.
TEST(writing_run, calls_out_of_turn)
{
    const earlier_pair project;
    const run_result run = in_child(project, [] {
        if (pair_writer::replace_outputs(outputs) || pair_writer::abandon_outputs(outputs))
            return 2;
        if (!pair_writer::open_outputs(outputs, names))
            return 3;
        if (pair_writer::open_outputs(outputs, names))
            return 4;
        std::fputs(next_define.c_str(), outputs[0].file);
        std::fputs(next_rom.c_str(), outputs[1].file);
        // Outputs other than those opened, or some of them only.
        static std::array<pair_writer::output_file, 2> others;
        if (pair_writer::replace_outputs(others) || pair_writer::replace_outputs(std::span{outputs}.first(1)))
            return 7;
        if (!pair_writer::replace_outputs(outputs))
            return 5;
        return pair_writer::abandon_outputs(outputs) || pair_writer::replace_outputs(outputs) ? 6 : 0;
    });
    EXPECT_EQ(run.status, 0);
    const std::string out_of_turn = "Can't write ../src/fpga/define_memsize.v: Invalid argument\n";
    EXPECT_EQ(run.out, out_of_turn + out_of_turn + out_of_turn + out_of_turn);
    EXPECT_EQ(read_file(project.define_file()), next_define);
    EXPECT_EQ(read_file(project.rom_image()), next_rom);
    testing_support::expect_only_outputs(project);
}

// A file or a link that takes the record's name while the run writes (another user's,
// or a link to a victim) is never written to. A record kept as a link is made only where
// the name is free: the run stops, with nothing changed, and says what has the name. One
// kept as a file is written to a new file and renamed over what has the name.
TEST(writing_run, record_is_a_new_file)
{
    for (const record_form form : {record_form::link, record_form::file})
        for (const bool as_link : {false, true}) {
            SCOPED_TRACE(std::string{as_link ? "a link" : "a hard link"} +
                         (form == record_form::file ? ", record as a file" : ""));
            const scratch_project project;
            write_file(project.root / "victim", "a user's thesis\n");
            const run_result run = in_child(project, [&project, as_link, form] {
                static const scratch_project* planted_in = nullptr;
                static bool link = false;
                planted_in = &project;
                link = as_link;
                if (form == record_form::file)
                    setenv("AS_BTRFS", "1", 1);
                pair_writer::after_plan_step = [](plan_step step, std::size_t) {
                    if (step != plan_step::written)
                        return;
                    if (link)
                        fs::create_symlink(planted_in->root / "victim", record_of(*planted_in));
                    else
                        fs::create_hard_link(planted_in->root / "victim", record_of(*planted_in));
                };
                return write_pair(cut_define, cut_rom);
            });
            EXPECT_EQ(read_file(project.root / "victim"), "a user's thesis\n");
            if (form == record_form::file) {
                EXPECT_EQ(run.status, 0) << run.out;
                EXPECT_EQ(read_file(project.define_file()), cut_define);
                EXPECT_EQ(read_file(project.rom_image()), cut_rom);
                testing_support::expect_only_outputs(project);
                continue;
            }
            EXPECT_EQ(run.out, refused);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(names_in(project.root / "src/fpga"),
                      std::vector<std::string>{".define_memsize.v.pair"});
            EXPECT_TRUE(names_in(project.root / "megawizard1").empty());
        }
}

// Two projects whose define files lead to one shared file take turns: while one is
// stopped between its renames, the other waits, and neither loses a file.
TEST(lock, projects_sharing_a_file)
{
    const scratch_project first;
    const scratch_project second;
    const fs::path shared = first.root / "shared/define_memsize.v";
    fs::create_directories(shared.parent_path());
    write_file(shared, earlier_define);
    for (const scratch_project* p : {&first, &second}) {
        fs::create_symlink(shared, p->define_file());
        write_file(p->rom_image(), earlier_rom);
    }
    std::array<int, 2> stopped{};
    ASSERT_EQ(pipe(stopped.data()), 0);
    std::fflush(nullptr);
    const pid_t cut = fork();
    if (cut == 0) {
        static int tell = -1;
        tell = stopped[1];
        if (chdir(first.work().c_str()) != 0)
            _exit(99);
        pair_writer::after_plan_step = [](plan_step step, std::size_t) {
            if (step == plan_step::installed) {
                const char byte = 1;
                if (write(tell, &byte, 1) == 1)
                    pause();  // until killed
            }
        };
        _exit(write_pair(cut_define, cut_rom));
    }
    close(stopped[1]);
    char byte = 0;
    ASSERT_EQ(read(stopped[0], &byte, 1), 1);
    close(stopped[0]);

    std::fflush(nullptr);
    const pid_t other = fork();
    if (other == 0) {
        if (chdir(second.work().c_str()) != 0)
            _exit(99);
        _exit(write_pair(next_define, next_rom));
    }
    usleep(300000);
    int status = 0;
    EXPECT_EQ(waitpid(other, &status, WNOHANG), 0);  // still waiting for the lock
    kill(cut, SIGKILL);
    waitpid(cut, nullptr, 0);
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(shared), next_define);
    EXPECT_EQ(read_file(second.rom_image()), next_rom);

    expect_next_run_whole(first);
    EXPECT_EQ(names_in(shared.parent_path()), std::vector<std::string>{"define_memsize.v"});
}

// A replaced file whose group is not its owner's number: the record notes its owner,
// and the next run knows the file kept aside by it, to put it back.
TEST(cut_off_then, other_group_kept)
{
    const earlier_pair project;
    std::array<gid_t, 64> groups{};
    const int n = getgroups(static_cast<int>(groups.size()), groups.data());
    gid_t other = geteuid() == 0 ? 4242 : static_cast<gid_t>(geteuid());
    for (int i = 0; i < n && other == static_cast<gid_t>(geteuid()); ++i)
        if (groups[static_cast<std::size_t>(i)] != static_cast<gid_t>(geteuid()))
            other = groups[static_cast<std::size_t>(i)];
    if (other == static_cast<gid_t>(geteuid()) ||
        chown(project.define_file().c_str(), static_cast<uid_t>(-1), other) != 0)
        GTEST_SKIP() << "\nskipped: needs root, or a group of the user's whose number is not the user's";
    ASSERT_EQ(cut_off_run(project, {plan_step::installed, 0}).status, 0);
    apply(edit::rom_temp_removed, project);
    const run_result next = next_run_opens(project);
    EXPECT_EQ(next.out, undone);
    EXPECT_EQ(read_file(project.define_file()), earlier_define);
    EXPECT_EQ(read_file(project.rom_image()), earlier_rom);
}

// A file put at the record's name while the run works is not the record: the run
// removes only the record it wrote.
TEST(writing_run, record_name_taken)
{
    const earlier_pair project;
    static fs::path record_path;
    static fs::path other;
    record_path = record_of(project);
    other = project.root / "other";
    const run_result run = in_child(project, [] {
        pair_writer::after_plan_step = [](plan_step step, std::size_t) {
            if (step == plan_step::kept_dropped) {
                write_file(other, "another file\n");
                fs::rename(other, record_path);
            }
        };
        return write_pair(next_define, next_rom);
    });
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(read_file(project.define_file()), next_define);
    EXPECT_EQ(text_or_none(record_of(project)), "another file\n");
}

// In a shared project (folders anyone may write, sticky), what another user plants is
// never obeyed nor removed, and the run never hangs. Needs root, to be that other user.
TEST(shared_project, planted_by_other)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "\nskipped: needs root, to plant files as another user";
    constexpr uid_t nobody = 65534;
    const std::vector<std::pair<const char*, std::function<void(const scratch_project&)>>> plants{
        {"a record",
         [](const scratch_project& p) { write_file(record_of(p), "romweave pair record\n-\n-\nend\n"); }},
        {"a record as a link",
         [](const scratch_project& p) {
             fs::create_symlink("romweave pair record\n-\n-\nend\n", record_of(p));
         }},
        {"a fifo", [](const scratch_project& p) { mkfifo(record_of(p).c_str(), 0666); }},
        {"a link to a victim",
         [](const scratch_project& p) { fs::create_symlink(p.root / "victim", record_of(p)); }},
        {"a folder", [](const scratch_project& p) { fs::create_directory(record_of(p)); }},
    };
    for (const auto& [name, plant] : plants) {
        SCOPED_TRACE(name);
        const scratch_project project;
        fs::permissions(project.root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        for (const char* folder : {"src/fpga", "megawizard1", "work"})
            fs::permissions(project.root / folder, fs::perms::all | fs::perms::sticky_bit);
        write_file(project.define_file(), earlier_define);
        write_file(project.rom_image(), earlier_rom);
        write_file(project.root / "victim", "root's own\n");
        ASSERT_EQ(cut_off_run(project, {plan_step::installed, 0}).status, 0);  // root's cut-off pair
        const std::string define_now = read_file(project.define_file());
        fs::remove(record_of(project));
        std::fflush(nullptr);
        const pid_t planter = fork();
        if (planter == 0) {
            if (setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(99);
            plant(project);
            write_file(project.root / "megawizard1/.altmem_rom1.mif.tmp.AbCdEf", "nobody's own");
            _exit(0);
        }
        int status = 0;
        waitpid(planter, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        struct stat planted {};
        ASSERT_EQ(lstat(record_of(project).c_str(), &planted), 0);
        ASSERT_EQ(planted.st_uid, nobody);
        const run_result run = next_run(project);
        EXPECT_EQ(run.out, refused);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(read_file(project.root / "victim"), "root's own\n");
        EXPECT_EQ(read_file(project.define_file()), define_now);
        EXPECT_EQ(read_file(project.rom_image()), earlier_rom);
        // Once it is gone, the run sweeps its own leftovers, never another user's.
        fs::remove_all(record_of(project));
        const run_result after = next_run(project);
        EXPECT_EQ(after.status, 0) << after.out;
        EXPECT_EQ(read_file(project.define_file()), next_define);
        EXPECT_EQ(read_file(project.rom_image()), next_rom);
        EXPECT_EQ(names_in(project.root / "megawizard1"),
                  (std::vector<std::string>{".altmem_rom1.mif.tmp.AbCdEf", "altmem_rom1.mif"}));
        EXPECT_EQ(names_in(project.root / "src/fpga"), std::vector<std::string>{"define_memsize.v"});
    }
}
