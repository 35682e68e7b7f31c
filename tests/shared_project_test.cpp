// An FPGA project that a team shares on one server (folders 2775, setgid, the team's
// group), and one that is private but readable: what a colleague plants, or an outsider
// holds, never makes a run touch a file outside the project, show a private file, or
// wait. Each test needs root, to be the other users; it skips with the reason elsewhere.
#include "scratch_project.hpp"

#include <array>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_in;
using testing_support::run_options;
using testing_support::scratch_project;
using testing_support::write_file;

const std::string romweave = ROMWEAVE;
const std::string sampgen = SAMPGEN;
const std::string romdump = ROMDUMP;
const std::string wavtext = WAVTEXT;

// Users without an entry in the system's user list, so the messages show their numbers.
constexpr gid_t team = 4242;
constexpr uid_t colleague = 4243;
constexpr uid_t member = 4244;
constexpr uid_t outsider = 65534;

const char* const needs_root = "\nskipped: needs root, to act as the other users of a shared project";

// Runs what in a child process as user, in group; true when it returned true.
bool as_user(uid_t user, gid_t group, const std::function<bool()>& what)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const bool done = setgroups(1, &group) == 0 && setgid(group) == 0 && setuid(user) == 0 && what();
        _exit(done ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Why a test of a team's project can't run here: it needs root, to be the other users,
// and the built programs where they can reach them (not in a folder only root may
// enter). Empty where it can.
std::string cannot_act_as_team()
{
    if (geteuid() != 0)
        return needs_root;
    const bool reachable = as_user(member, team, [] {
        return access(ROMWEAVE, X_OK) == 0 && access(SAMPGEN, X_OK) == 0 && access(ROMDUMP, X_OK) == 0 &&
               access(WAVTEXT, X_OK) == 0;
    });
    return reachable ? "" : "\nskipped: the built programs are in a folder the team's users can't enter";
}

// A project with an earlier pair, its folders the team's: 2775, or 0755 for a private one.
struct team_project : scratch_project {
    explicit team_project(fs::perms folders = fs::perms::all & ~fs::perms::others_write)
    {
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        for (const char* folder : {"src", "src/fpga", "megawizard1", "work"}) {
            EXPECT_EQ(chown((root / folder).c_str(), 0, team), 0);
            fs::permissions(root / folder, folders | fs::perms::set_gid);
        }
        write_file(define_file(), "`define MEMSIZE_256SPS\n");
        write_file(rom_image(), "the earlier ROM image\n");
        write_file(work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
        // Outside the project: the runner's own private files.
        fs::create_directory(root / "outside");
        write_file(root / "outside/secret", "the runner's own\n");
        write_file(root / "outside/private.txt", testing_support::ramp_text(0x1234, 16));
        // Folders of the runner's own, as a colleague would lead a run into them.
        for (const char* folder : {"outside/fpga", "outside/mw", "outside/src/fpga", "outside/sub"})
            fs::create_directories(root / folder);
        write_file(root / "outside/fpga/define_memsize.v", "the runner's own\n");
        write_file(root / "outside/src/fpga/define_memsize.v", "the runner's own\n");
        write_file(root / "outside/mw/altmem_rom1.mif", "the runner's own\n");
        write_file(root / "outside/sub/data.txt", testing_support::ramp_text(0x1234, 16));
        write_file(root / "outside/sub/tone.wav", wav_of_16_samples());
        for (const char* file : {"outside/secret", "outside/private.txt", "outside/fpga/define_memsize.v",
                                 "outside/src/fpga/define_memsize.v", "outside/mw/altmem_rom1.mif",
                                 "outside/sub/data.txt", "outside/sub/tone.wav"})
            fs::permissions(root / file, fs::perms::owner_read | fs::perms::owner_write);
    }
    void owned_by(uid_t runner) const
    {
        for (const fs::path& file : everything_in(root / "outside"))
            EXPECT_EQ(lchown(file.c_str(), runner, runner == 0 ? 0 : team), 0);
        EXPECT_EQ(chown((root / "outside").c_str(), runner, runner == 0 ? 0 : team), 0);
    }
    static std::vector<fs::path> everything_in(const fs::path& top)
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(top))
            found.push_back(entry.path());
        return found;
    }
    // A mono 16-bit WAV of 16 samples at 48 kHz, made by hand.
    static std::string wav_of_16_samples()
    {
        std::string wav;
        const auto add = [&wav](unsigned value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                wav.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        };
        wav += "RIFF";
        add(36 + 32, 4);
        wav += "WAVEfmt ";
        add(16, 4);
        add(1, 2);      // PCM
        add(1, 2);      // one channel
        add(48000, 4);  // frames a second
        add(96000, 4);  // bytes a second
        add(2, 2);      // bytes a frame
        add(16, 2);     // bits a sample
        wav += "data";
        add(32, 4);
        for (unsigned i = 0; i < 16; ++i)
            add(i * 1000, 2);
        return wav;
    }
    // Every file under outside and its text: shows any change a run made there.
    std::map<std::string, std::string> outside_now() const
    {
        std::map<std::string, std::string> files;
        for (const fs::path& file : everything_in(root / "outside"))
            if (fs::is_regular_file(fs::symlink_status(file)))
                files[file.string()] = read_file(file);
            else
                files[file.string()] = fs::is_directory(fs::symlink_status(file)) ? "<folder>" : "<other>";
        return files;
    }
};

std::string refused_link(const std::string& link)
{
    return link + " is a link of user " + std::to_string(colleague) +
           "'s in a folder others may write, not followed\n";
}

const std::string cannot_write_define = "Can't write ../src/fpga/define_memsize.v: ";
const std::string cannot_write_rom = "Can't write ../megawizard1/altmem_rom1.mif: ";

struct plant_case {
    const char* name;
    const char* link;    // in the project, from its top
    const char* target;  // from the top too
    std::string program;
    std::string argument;
    std::string message;
};

void PrintTo(const plant_case& c, std::ostream* os)
{
    *os << c.name;
}

// At the last step of a name, and at each folder on its way: the folder moved aside and
// a link to one of the runner's own put in its place.
const plant_case plant_cases[] = {
    {"define_to_secret", "src/fpga/define_memsize.v", "outside/secret", romweave, "data",
     "Can't write ../src/fpga/define_memsize.v: " + refused_link("../src/fpga/define_memsize.v")},
    {"rom_to_secret", "megawizard1/altmem_rom1.mif", "outside/secret", romweave, "data",
     "Can't write ../megawizard1/altmem_rom1.mif: " + refused_link("../megawizard1/altmem_rom1.mif")},
    {"define_dangling", "src/fpga/define_memsize.v", "outside/made_by_the_run", romweave, "data",
     "Can't write ../src/fpga/define_memsize.v: " + refused_link("../src/fpga/define_memsize.v")},
    {"input_to_private", "work/b.txt", "outside/private.txt", romweave, "b",
     "Can't open b.txt\n" + refused_link("b.txt")},
    {"pattern_to_secret", "work/1ktsp.txt", "outside/secret", sampgen, "1k",
     "Can't write 1ktsp.txt: " + refused_link("1ktsp.txt")},
    {"viewer_to_secret", "megawizard1/altmem_rom1.mif", "outside/secret", romdump,
     "../megawizard1/altmem_rom1.mif",
     "Can't open ../megawizard1/altmem_rom1.mif\n" + refused_link("../megawizard1/altmem_rom1.mif")},
    {"fpga_folder", "src/fpga", "outside/fpga", romweave, "data",
     cannot_write_define + refused_link("../src/fpga")},
    {"src_folder", "src", "outside/src", romweave, "data", cannot_write_define + refused_link("../src")},
    {"megawizard1_folder", "megawizard1", "outside/mw", romweave, "data",
     cannot_write_rom + refused_link("../megawizard1")},
    {"folder_in_name", "work/sub", "outside/sub", romweave, "sub/data",
     "Can't open sub/data.txt\n" + refused_link("sub")},
    {"folder_in_sound", "work/sub", "outside/sub", wavtext, "sub/tone.wav",
     "Can't open sub/tone.wav\n" + refused_link("sub")},
    {"viewer_folder", "megawizard1", "outside/mw", romdump, "../megawizard1/altmem_rom1.mif",
     "Can't open ../megawizard1/altmem_rom1.mif\n" + refused_link("../megawizard1")},
    // A name's bytes past printable ASCII are shown as \xHH: DEL, and one from 0x80.
    {"name_with_del", "work/s\x7f\x80", "outside/sub", romweave, "s\x7f\x80/data",
     "Can't open s\\x7f\\x80/data.txt\n" + refused_link("s\\x7f\\x80")},
};

class planted : public testing::TestWithParam<plant_case> {};

// A colleague's link in a folder the team may write is never followed, by root or by
// another member: the run stops before anything changes and names the link and its owner.
TEST_P(planted, link)
{
    if (const std::string why = cannot_act_as_team(); !why.empty())
        GTEST_SKIP() << why;
    const plant_case& c = GetParam();
    for (const uid_t runner : {uid_t{0}, member}) {
        SCOPED_TRACE("run by user " + std::to_string(runner));
        const team_project project(fs::perms::all & ~fs::perms::others_write);
        project.owned_by(runner);
        // The project's top the team's too, so that a colleague may replace src.
        ASSERT_EQ(chown(project.root.c_str(), 0, team), 0);
        fs::permissions(project.root, fs::perms::all & ~fs::perms::others_write);
        const auto outside_before = project.outside_now();
        const fs::path link = project.root / c.link;
        ASSERT_TRUE(as_user(colleague, team, [&] {
            std::error_code ignored;
            if (fs::is_directory(fs::symlink_status(link)))
                fs::rename(link, link.string() + ".aside", ignored);
            else
                fs::remove(link, ignored);
            fs::create_symlink(project.root / c.target, link, ignored);
            return !ignored;
        }));
        std::vector<std::string> args{c.argument};
        if (c.program == wavtext)
            args.push_back("tone");
        run_options options{.umask = 002, .errors_too = c.program == romdump, .time_limit = 60};
        if (runner != 0) {
            options.user = runner;
            options.group = team;
        }
        const auto result = run_in(project.work(), c.program, args, options);
        EXPECT_EQ(result.out, c.message);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(project.outside_now(), outside_before);
        EXPECT_FALSE(fs::exists(project.root / "outside/made_by_the_run"));
        EXPECT_FALSE(fs::exists(project.work() / "tone.txt"));
        const std::string planted_at = c.link;
        if (!planted_at.starts_with("src")) {
            EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_256SPS\n");
        }
        if (!planted_at.starts_with("megawizard1")) {
            EXPECT_EQ(read_file(project.rom_image()), "the earlier ROM image\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(team, planted, testing::ValuesIn(plant_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// The runner's own link in the same folder is followed, as anywhere.
TEST(shared_project, own_link_followed)
{
    if (const std::string why = cannot_act_as_team(); !why.empty())
        GTEST_SKIP() << why;
    const team_project project;
    project.owned_by(member);
    ASSERT_TRUE(as_user(member, team, [&] {
        std::error_code ignored;
        fs::remove(project.define_file(), ignored);
        fs::create_symlink(project.root / "outside/own.v", project.define_file(), ignored);
        return !ignored;
    }));
    const auto result = run_in(project.work(), romweave, {"data"},
                               {.umask = 002, .time_limit = 60, .user = member, .group = team});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(read_file(project.root / "outside/own.v"), "`define MEMSIZE_1KSPS\n");
    EXPECT_TRUE(fs::is_symlink(project.define_file()));
}

// A link to a folder of the runner's, made in place of src/fpga by the runner or by
// root, is followed: the system's own links and the user's work for everyone.
TEST(shared_project, folder_links_followed)
{
    if (const std::string why = cannot_act_as_team(); !why.empty())
        GTEST_SKIP() << why;
    for (const uid_t runner : {uid_t{0}, member})
        for (const uid_t maker : {runner, uid_t{0}}) {
            SCOPED_TRACE("run by user " + std::to_string(runner) + ", the link made by " +
                         std::to_string(maker));
            const team_project project;
            project.owned_by(runner);
            const fs::path fpga = project.root / "src/fpga";
            ASSERT_TRUE(as_user(maker, team, [&] {
                std::error_code ignored;
                fs::rename(fpga, project.root / "src/fpga.aside", ignored);
                fs::create_symlink(project.root / "outside/fpga", fpga, ignored);
                return !ignored;
            }));
            run_options options{.umask = 002, .time_limit = 60};
            if (runner != 0) {
                options.user = runner;
                options.group = team;
            }
            const auto result = run_in(project.work(), romweave, {"data"}, options);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(read_file(project.root / "outside/fpga/define_memsize.v"), "`define MEMSIZE_1KSPS\n");
            EXPECT_TRUE(fs::is_symlink(fpga));
            EXPECT_EQ(testing_support::names_in(project.root / "outside/fpga"),
                      std::vector<std::string>{"define_memsize.v"});
        }
}

// A link with a second hard link is followed by nobody, root's own included: where hard
// links are not protected, anyone may link root's links into a shared folder.
TEST(shared_project, link_with_second_name)
{
    if (const std::string why = cannot_act_as_team(); !why.empty())
        GTEST_SKIP() << why;
    for (const uid_t runner : {uid_t{0}, member}) {
        SCOPED_TRACE("run by user " + std::to_string(runner));
        const team_project project;
        project.owned_by(runner);
        const auto outside_before = project.outside_now();
        const fs::path fpga = project.root / "src/fpga";
        fs::rename(fpga, project.root / "src/fpga.aside");
        fs::create_symlink(project.root / "outside/fpga", project.root / "src/fpga.link");
        ASSERT_EQ(linkat(AT_FDCWD, (project.root / "src/fpga.link").c_str(), AT_FDCWD, fpga.c_str(), 0), 0);
        run_options options{.umask = 002, .time_limit = 60};
        if (runner != 0) {
            options.user = runner;
            options.group = team;
        }
        const auto result = run_in(project.work(), romweave, {"data"}, options);
        EXPECT_EQ(result.out, cannot_write_define +
                                  "../src/fpga is a link of root's with a second hard link, not followed\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(project.outside_now(), outside_before);
    }
}

// An absolute name is walked from the top of the file system by the same rule.
TEST(shared_project, absolute_name)
{
    if (const std::string why = cannot_act_as_team(); !why.empty())
        GTEST_SKIP() << why;
    const team_project project;
    ASSERT_EQ(chown(project.root.c_str(), 0, team), 0);
    fs::permissions(project.root, fs::perms::all & ~fs::perms::others_write);
    const fs::path megawizard1 = project.root / "megawizard1";
    ASSERT_TRUE(as_user(colleague, team, [&] {
        std::error_code ignored;
        fs::rename(megawizard1, project.root / "megawizard1.aside", ignored);
        fs::create_symlink(project.root / "outside/mw", megawizard1, ignored);
        return !ignored;
    }));
    const std::string name = (megawizard1 / "altmem_rom1.mif").string();
    const auto result = run_in(project.work(), romdump, {name}, {.errors_too = true, .time_limit = 60});
    EXPECT_EQ(result.out, "Can't open " + name + "\n" + refused_link(megawizard1.string()));
    EXPECT_EQ(result.status, 1);
}

bool strace_works()
{
    return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// A run killed at any fchmod in a team's project leaves its lock files as a colleague can
// use them: made with the folder's permissions at once, never left open to their maker
// alone. The colleague's next run goes through.
TEST(shared_project, lock_file_killed_run)
{
    if (const std::string why = cannot_act_as_team(); !why.empty())
        GTEST_SKIP() << why;
    if (!strace_works())
        GTEST_SKIP() << "\nskipped: strace is missing or can't trace here (Debian package strace)";
    // By a member in the team's setgid folders; by root in folders of the team's without
    // setgid, where the lock file gets the folder's group from its maker.
    for (const bool setgid : {true, false}) {
        SCOPED_TRACE(setgid ? "setgid" : "not setgid");
        const team_project project;
        if (!setgid)
            for (const char* folder : {"src/fpga", "megawizard1"})
                fs::permissions(project.root / folder, fs::perms::set_gid, fs::perm_options::remove);
        run_options runner{.umask = 022, .time_limit = 60};
        if (setgid) {
            runner.user = member;
            runner.group = team;
        }
        const auto killed =
            run_in(project.work(), "/usr/bin/strace",
                   {"-f", "-o", "/dev/null", "-e", "inject=fchmod:signal=SIGKILL", romweave, "data"}, runner);
        EXPECT_NE(killed.status, 0);
        int seen = 0;
        for (const char* folder : {"src/fpga", "megawizard1"}) {
            struct stat lock {};
            if (lstat((project.root / folder / ".romweave.lock").c_str(), &lock) != 0)
                continue;
            ++seen;
            EXPECT_EQ(lock.st_mode & 0777, 0660U) << folder;
            EXPECT_EQ(lock.st_gid, team) << folder;
            EXPECT_EQ(lock.st_uid, setgid ? member : 0) << folder;
        }
        EXPECT_GT(seen, 0);
        const auto next = run_in(project.work(), romweave, {"data"},
                                 {.umask = 002, .time_limit = 60, .user = colleague, .group = team});
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    }
}

// In the team's folders without setgid, root's new files are of its own group, not the
// team's: a lock file is made in the team's group under a hidden name, then renamed to its
// name. A run killed at its fchown leaves no lock file of root's group, which an outsider
// in that group could open and hold; root's next run removes the hidden one.
TEST(shared_project, lock_group_kill)
{
    if (const std::string why = cannot_act_as_team(); !why.empty())
        GTEST_SKIP() << why;
    if (!strace_works())
        GTEST_SKIP() << "\nskipped: strace is missing or can't trace here (Debian package strace)";
    const team_project project;
    for (const char* folder : {"src/fpga", "megawizard1"})
        fs::permissions(project.root / folder, fs::perms::set_gid, fs::perm_options::remove);
    const auto killed =
        run_in(project.work(), "/usr/bin/strace",
               {"-f", "-o", "/dev/null", "-e", "inject=fchown:signal=SIGKILL", romweave, "data"},
               {.umask = 002, .time_limit = 60});
    EXPECT_NE(killed.status, 0);
    for (const char* folder : {"src/fpga", "megawizard1"}) {
        struct stat lock {};
        if (lstat((project.root / folder / ".romweave.lock").c_str(), &lock) == 0) {
            EXPECT_EQ(lock.st_gid, team) << folder;
        }
    }
    const auto next = run_in(project.work(), romweave, {"data"}, {.umask = 002, .time_limit = 60});
    EXPECT_EQ(next.out, "warning: the temporary files of an earlier run that did not finish are removed\n");
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    testing_support::expect_only_outputs(project);
    struct stat made {};
    EXPECT_NE(lstat((project.root / "src/fpga/.romweave.lock").c_str(), &made), 0);
}

// A lock file's mode and group, as a run of a user outside the folder's group makes it in
// a folder everyone may write: with setgid, the folder's group, open to it as to others;
// without, the user's own group, never opened to it. Seen while the run holds it (killed
// at its first fchmod, the temporary file's).
struct lock_made_case {
    const char* name;
    bool setgid;
    gid_t group;
    mode_t mode;
};

void PrintTo(const lock_made_case& c, std::ostream* os)
{
    *os << c.name;
}

constexpr uid_t loner = 4245;
constexpr gid_t loners_group = 4246;

const lock_made_case lock_made_cases[] = {
    {"setgid", true, team, 0666},
    {"no_setgid", false, loners_group, 0606},
};

class lock_made : public testing::TestWithParam<lock_made_case> {};

TEST_P(lock_made, is)
{
    if (const std::string why = cannot_act_as_team(); !why.empty())
        GTEST_SKIP() << why;
    if (!strace_works())
        GTEST_SKIP() << "\nskipped: strace is missing or can't trace here (Debian package strace)";
    const lock_made_case& c = GetParam();
    const team_project project(fs::perms::all);
    for (const char* folder : {"src/fpga", "megawizard1"})
        if (!c.setgid)
            fs::permissions(project.root / folder, fs::perms::set_gid, fs::perm_options::remove);
    ASSERT_EQ(chown((project.root / "work").c_str(), loner, loners_group), 0);
    const run_options runner{.umask = 0, .time_limit = 60, .user = loner, .group = loners_group};
    const auto killed =
        run_in(project.work(), "/usr/bin/strace",
               {"-f", "-o", "/dev/null", "-e", "inject=fchmod:signal=SIGKILL", romweave, "data"}, runner);
    EXPECT_NE(killed.status, 0);
    struct stat lock {};
    ASSERT_EQ(lstat((project.root / "src/fpga/.romweave.lock").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_gid, c.group);
    EXPECT_EQ(lock.st_mode & 0777, c.mode);
    const auto next = run_in(project.work(), romweave, {"data"}, runner);
    EXPECT_EQ(next.status, 0) << next.out;
}

INSTANTIATE_TEST_SUITE_P(loner, lock_made, testing::ValuesIn(lock_made_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// A lock file open to a group that is not its folder's (left by a run that could not
// give it the folder's group) is refused, its group named: its users could hold the lock
// who can't write the folder.
TEST(shared_project, wrong_group_lock)
{
    if (const std::string why = cannot_act_as_team(); !why.empty())
        GTEST_SKIP() << why;
    // A group the system knows by name, and one it knows only by number.
    for (const auto& [group, named] : {std::pair{gid_t{0}, "root"}, std::pair{gid_t{4246}, "group 4246"}}) {
        SCOPED_TRACE(named);
        const team_project project;
        const fs::path lock = project.root / "src/fpga/.romweave.lock";
        write_file(lock, "");
        ASSERT_EQ(chown(lock.c_str(), 0, group), 0);
        fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write);
        const auto result = run_in(project.work(), romweave, {"data"}, {.umask = 002, .time_limit = 60});
        EXPECT_EQ(result.out,
                  std::string{"Can't write ../src/fpga/define_memsize.v: ../src/fpga/.romweave.lock "
                              "may be opened by group "} +
                      named + ", which is not its folder's\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_256SPS\n");
        EXPECT_TRUE(fs::exists(lock));
    }
}

// A lock file that its maker's run made open to itself alone (a folder of a group it is
// not in, without setgid) is waited for, as a held lock is: the run names the file and
// its owner, and goes on once the owner's run has removed it.
TEST(shared_project, other_groups_lock)
{
    if (const std::string why = cannot_act_as_team(); !why.empty())
        GTEST_SKIP() << why;
    const team_project project;
    for (const char* folder : {"src/fpga", "megawizard1"}) {
        ASSERT_EQ(chown((project.root / folder).c_str(), loner, team), 0);
        fs::permissions(project.root / folder, fs::perms::all & ~fs::perms::others_write);  // 0775, no setgid
    }
    const fs::path lock = project.root / "src/fpga/.romweave.lock";
    std::array<int, 2> ready{};
    std::array<int, 2> release{};
    ASSERT_EQ(pipe(ready.data()), 0);
    ASSERT_EQ(pipe(release.data()), 0);
    std::fflush(nullptr);
    const pid_t holder = fork();
    if (holder == 0) {
        // The loner's run, holding its lock as romweave does.
        const gid_t group = loners_group;
        if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(loner) != 0)
            _exit(1);
        const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        char byte = 1;
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], &byte, 1) != 1 ||
            read(release[0], &byte, 1) != 1)
            _exit(1);
        unlink(lock.c_str());
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    std::array<int, 2> out{};
    ASSERT_EQ(pipe2(out.data(), O_CLOEXEC), 0);
    const pid_t run =
        testing_support::start_in(project.work(), romweave, {"data"},
                                  {.umask = 002, .time_limit = 60, .user = colleague, .group = team}, out[1]);
    close(out[1]);
    EXPECT_EQ(
        testing_support::read_until(out[0], "\n", 10),
        "waiting for ../src/fpga/.romweave.lock, a lock file of user 4245's that this user can't open\n");
    EXPECT_EQ(waitpid(run, nullptr, WNOHANG), 0);  // still waiting
    EXPECT_EQ(write(release[1], &byte, 1), 1);
    waitpid(holder, nullptr, 0);
    const auto result = testing_support::wait_for(run);
    close(out[0]);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    for (const int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

// A colleague's lock file is used as it is and left where it is; one that users who
// can't write the folder may open is refused, never removed and made anew.
TEST(shared_project, colleagues_lock_file)
{
    if (const std::string why = cannot_act_as_team(); !why.empty())
        GTEST_SKIP() << why;
    for (const unsigned mode : {0660U, 0666U}) {
        SCOPED_TRACE(mode);
        const team_project project;
        const fs::path lock = project.root / "src/fpga/.romweave.lock";
        ASSERT_TRUE(as_user(colleague, team, [&] {
            const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            return fd >= 0 && fchmod(fd, mode) == 0 && close(fd) == 0;
        }));
        struct stat before {};
        ASSERT_EQ(lstat(lock.c_str(), &before), 0);
        const auto result = run_in(project.work(), romweave, {"data"},
                                   {.umask = 002, .time_limit = 60, .user = member, .group = team});
        struct stat after {};
        ASSERT_EQ(lstat(lock.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, colleague);
        if (mode == 0660U) {
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
        } else {
            EXPECT_EQ(result.out,
                      cannot_write_define +
                          "../src/fpga/.romweave.lock may be opened by users who can't write its folder\n");
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_256SPS\n");
        }
    }
}

// An output that is a block device, or the user's own link to one, is never written.
TEST(output, block_device)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "\nskipped: needs root, to make a block device node";
    for (const bool through_link : {false, true}) {
        SCOPED_TRACE(through_link ? "through a link" : "at the name");
        const scratch_project project;
        write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
        write_file(project.rom_image(), "the earlier ROM image\n");
        const fs::path node = through_link ? project.root / "disk" : project.define_file();
        // A loop device's numbers: the node is never opened, whether a device is there or not.
        if (mknod(node.c_str(), S_IFBLK | 0600, makedev(7, 250)) != 0)
            GTEST_SKIP() << "\nskipped: this machine can't make a device node";
        if (through_link)
            fs::create_symlink(node, project.define_file());
        const auto result = run_in(project.work(), romweave, {"data"}, {.time_limit = 60});
        EXPECT_EQ(result.out,
                  "Can't write ../src/fpga/define_memsize.v: a block device, never written into\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(read_file(project.rom_image()), "the earlier ROM image\n");
    }
}

// Everything under top that the outsider can open, opened and locked every way it can:
// flock shared, or else exclusive, and fcntl read locks on files. Held until it is ended.
pid_t hold_everything(const fs::path& top)
{
    std::array<int, 2> ends{};
    EXPECT_EQ(pipe(ends.data()), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const gid_t group = outsider;
        if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(outsider) != 0)
            _exit(1);
        std::vector<fs::path> names{top};
        std::error_code ignored;
        for (fs::recursive_directory_iterator it(top, ignored), end; it != end; it.increment(ignored))
            names.push_back(it->path());
        int held = 0;
        for (const fs::path& name : names) {
            const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
            if (fd < 0)
                continue;
            if (flock(fd, LOCK_SH | LOCK_NB) != 0)
                flock(fd, LOCK_EX | LOCK_NB);
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            fcntl(fd, F_SETLK, &lock);
            ++held;
        }
        const char count = static_cast<char>(held > 0 ? 1 : 0);
        if (write(ends[1], &count, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ends[1]);
    char count = 0;
    EXPECT_EQ(read(ends[0], &count, 1), 1);
    EXPECT_EQ(count, 1);  // it held something
    close(ends[0]);
    return child;
}

// A user who can't write the project, holding every lock it can take on whatever of the
// project it can open, makes no run wait: not in a private project it may read, not in
// the team's. A lock file of the runner's left open to anyone is not used but made anew.
TEST(shared_project, outsider_holds_no_run)
{
    if (const std::string why = cannot_act_as_team(); !why.empty())
        GTEST_SKIP() << why;
    for (const fs::perms folders : {fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec,
                                    fs::perms::all & ~fs::perms::others_write}) {
        const team_project project(folders);
        write_file(project.root / "src/fpga/.romweave.lock", "");
        fs::permissions(project.root / "src/fpga/.romweave.lock",
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        const pid_t holder = hold_everything(project.root);
        const auto result = run_in(project.work(), romweave, {"data"}, {.time_limit = 60});
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
        testing_support::expect_only_outputs(project);
    }
}

}  // namespace
