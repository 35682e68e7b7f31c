// An FPGA project that a team shares on one server (folders 2775, setgid, the team's
// group), and one that is private but readable: what a colleague plants, or an outsider
// holds, never makes a run touch a file outside the project, show a private file, or
// wait. Each test needs root, to be the other users; it skips with the reason elsewhere.
#include "scratch_project.hpp"

#include <array>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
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
        fs::permissions(root / "outside/secret", fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(root / "outside/private.txt", fs::perms::owner_read | fs::perms::owner_write);
    }
    void owned_by(uid_t runner) const
    {
        for (const char* file : {"outside", "outside/secret", "outside/private.txt"})
            EXPECT_EQ(chown((root / file).c_str(), runner, runner == 0 ? 0 : team), 0);
    }
};

std::string refused_link(const std::string& link)
{
    return link + " is a link of user " + std::to_string(colleague) +
           "'s in a folder others may write, not followed\n";
}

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
};

class planted : public testing::TestWithParam<plant_case> {};

// A colleague's link in a folder the team may write is never followed, by root or by
// another member: the run stops before anything changes and names the link and its owner.
TEST_P(planted, link)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needs_root;
    const plant_case& c = GetParam();
    for (const uid_t runner : {uid_t{0}, member}) {
        SCOPED_TRACE("run by user " + std::to_string(runner));
        const team_project project(fs::perms::all & ~fs::perms::others_write);
        project.owned_by(runner);
        const fs::path link = project.root / c.link;
        ASSERT_TRUE(as_user(colleague, team, [&] {
            std::error_code ignored;
            fs::remove(link, ignored);
            fs::create_symlink(project.root / c.target, link, ignored);
            return !ignored;
        }));
        run_options options{.umask = 002, .errors_too = c.program == romdump, .time_limit = 60};
        if (runner != 0) {
            options.user = runner;
            options.group = team;
        }
        const auto result = run_in(project.work(), c.program, {c.argument}, options);
        EXPECT_EQ(result.out, c.message);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(read_file(project.root / "outside/secret"), "the runner's own\n");
        EXPECT_FALSE(fs::exists(project.root / "outside/made_by_the_run"));
        if (std::string{c.link} != "src/fpga/define_memsize.v") {
            EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_256SPS\n");
        }
        if (std::string{c.link} != "megawizard1/altmem_rom1.mif") {
            EXPECT_EQ(read_file(project.rom_image()), "the earlier ROM image\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(team, planted, testing::ValuesIn(plant_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// The runner's own link in the same folder is followed, as anywhere.
TEST(shared_project, own_link_followed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needs_root;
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
    if (geteuid() != 0)
        GTEST_SKIP() << needs_root;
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
