// The outputs change together or not at all, whatever happens to a run: interrupted by a
// signal at a random moment, or run beside other runs in the same FPGA project. Bounded
// rounds, and only what must always hold is asserted.
#include "scratch_project.hpp"

#include <algorithm>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_in;
using testing_support::scratch_project;

const std::string romweave = ROMWEAVE;
const std::string sampgen = SAMPGEN;
const std::string pairgen = PAIRGEN;

constexpr std::array<int, 4> interruptions{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct rom_pair {
    std::string define;
    std::string rom_image;
    bool operator==(const rom_pair&) const = default;
};

rom_pair pair_in(const scratch_project& project)
{
    return {read_file(project.define_file()), read_file(project.rom_image())};
}

// The pair that a run on each input leaves, run alone.
std::vector<rom_pair> pairs_of(const scratch_project& project, const std::vector<std::string>& inputs)
{
    std::vector<rom_pair> pairs;
    for (const std::string& input : inputs) {
        EXPECT_EQ(run_in(project.work(), romweave, {input}).status, 0);
        pairs.push_back(pair_in(project));
    }
    return pairs;
}

// Leave the old pair or the new, and no temporary file.
TEST(interrupted, romweave)
{
    scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"1k"}).status, 0);
    ASSERT_EQ(run_in(project.work(), sampgen, {"128k"}).status, 0);
    const std::vector<std::string> inputs{"1ktsp", "128ktsp"};
    const std::vector<rom_pair> pairs = pairs_of(project, inputs);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> delay_us(0, 6000);
    int in_place = 1;  // the 128k pair, from the last run of pairs_of
    int interrupted = 0;
    for (int round = 0; round < 300; ++round) {
        const int other = 1 - in_place;
        const int signal_number = interruptions[static_cast<std::size_t>(round) % interruptions.size()];
        const pid_t run =
            testing_support::start_in(project.work(), romweave, {inputs[static_cast<std::size_t>(other)]});
        usleep(static_cast<useconds_t>(delay_us(random)));
        kill(run, signal_number);
        const auto result = testing_support::wait_for(run);
        SCOPED_TRACE("round " + std::to_string(round));
        // Ended by the signal, or done before it came.
        ASSERT_TRUE(result.signal == signal_number || (result.signal == 0 && result.status == 0));
        interrupted += result.signal != 0;
        const rom_pair now = pair_in(project);
        ASSERT_TRUE(now == pairs[static_cast<std::size_t>(in_place)] ||
                    now == pairs[static_cast<std::size_t>(other)]);
        if (now == pairs[static_cast<std::size_t>(other)])
            in_place = other;
        testing_support::expect_only_outputs(project);
    }
    EXPECT_GT(interrupted, 0);
}

TEST(interrupted, generators)
{
    std::mt19937 random(2);
    std::uniform_int_distribution<int> delay_us(0, 3000);
    for (const auto& [program, name] :
         {std::pair{sampgen, "128ktsp.txt"}, std::pair{pairgen, "128ktgsp.txt"}}) {
        scratch_project project;
        ASSERT_EQ(run_in(project.work(), program, {"128k"}).status, 0);
        const std::string whole = read_file(project.work() / name);
        for (int round = 0; round < 100; ++round) {
            testing_support::write_file(project.work() / name, "earlier");
            const int signal_number = interruptions[static_cast<std::size_t>(round) % interruptions.size()];
            const pid_t run = testing_support::start_in(project.work(), program, {"128k"});
            usleep(static_cast<useconds_t>(delay_us(random)));
            kill(run, signal_number);
            const auto result = testing_support::wait_for(run);
            SCOPED_TRACE(program + " round " + std::to_string(round));
            ASSERT_TRUE(result.signal == signal_number || (result.signal == 0 && result.status == 0));
            const std::string now = read_file(project.work() / name);
            ASSERT_TRUE(now == "earlier" || now == whole);
            ASSERT_EQ(names_in(project.work()), std::vector<std::string>{name});
        }
    }
}

// A run started with the signals ignored (nohup, a shell's trap '') is not ended by them.
TEST(interrupted, ignored_signals)
{
    scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"128k"}).status, 0);
    const rom_pair whole = pairs_of(project, {"128ktsp"})[0];
    std::mt19937 random(3);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    for (int round = 0; round < 100; ++round) {
        fs::remove(project.rom_image());
        const int signal_number = interruptions[static_cast<std::size_t>(round) % interruptions.size()];
        const pid_t run =
            testing_support::start_in(project.work(), romweave, {"128ktsp"}, {.ignore_interruptions = true});
        usleep(static_cast<useconds_t>(delay_us(random)));
        kill(run, signal_number);
        const auto result = testing_support::wait_for(run);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(result.signal, 0);
        ASSERT_EQ(result.status, 0);
        ASSERT_EQ(pair_in(project), whole);
    }
}

// SIGKILL can't be caught: a run killed at any moment may leave its temporary files, or
// a pair half in place, but then always with the record that lets the next run put it
// right. The next run does, says so, does its own work and leaves only the outputs.
// In both forms of the record: a link, and a file as on btrfs.
class killed : public testing::TestWithParam<bool> {};

TEST_P(killed, romweave)
{
    const bool record_as_file = GetParam();
    const testing_support::run_options in_form{
        .environment = record_as_file ? testing_support::record_as_file() : std::vector<std::string>{}};
    scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"1k"}).status, 0);
    ASSERT_EQ(run_in(project.work(), sampgen, {"128k"}).status, 0);
    const std::vector<std::string> inputs{"1ktsp", "128ktsp"};
    const std::vector<rom_pair> pairs = pairs_of(project, inputs);
    const fs::path record = project.root / "src/fpga/.define_memsize.v.pair";
    std::mt19937 random(4);
    std::uniform_int_distribution<int> delay_us(0, 8000);
    int put_right = 0;
    for (int round = 0; round < 200; ++round) {
        const std::string& input = inputs[static_cast<std::size_t>(round) % 2];
        const pid_t run = testing_support::start_in(project.work(), romweave, {input}, in_form);
        usleep(static_cast<useconds_t>(delay_us(random)));
        kill(run, SIGKILL);
        testing_support::wait_for(run);
        SCOPED_TRACE("round " + std::to_string(round));
        const rom_pair left = pair_in(project);
        ASSERT_TRUE(left == pairs[0] || left == pairs[1] || fs::exists(fs::symlink_status(record)));
        if (fs::exists(fs::symlink_status(record))) {
            ASSERT_EQ(fs::is_symlink(record), !record_as_file);
        }

        const auto next = run_in(project.work(), romweave, {input}, in_form);
        ASSERT_EQ(next.status, 0);
        ASSERT_TRUE(next.out.empty() ||
                    (next.out.starts_with("warning: ") && testing_support::lines_of(next.out).size() == 1))
            << next.out;
        put_right += !next.out.empty();
        ASSERT_EQ(pair_in(project), pairs[static_cast<std::size_t>(round) % 2]);
        testing_support::expect_only_outputs(project);
    }
    EXPECT_GT(put_right, 0);
}

INSTANTIATE_TEST_SUITE_P(record_as, killed, testing::Values(false, true),
                         [](const auto& info) { return std::string{info.param ? "file" : "link"}; });

// The project's lock, held as another run holds it: the lock file of the define file's
// folder, locked.
struct held_lock {
    explicit held_lock(const scratch_project& project)
        : fd(open((project.root / "src/fpga/.romweave.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
    }
    ~held_lock() { close(fd); }
    held_lock(const held_lock&) = delete;
    held_lock& operator=(const held_lock&) = delete;
    int fd;
};

// A romweave run started with its standard output on a pipe, read as it comes.
struct watched_run {
    explicit watched_run(const scratch_project& project)
    {
        std::array<int, 2> ends{};
        EXPECT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
        pid = testing_support::start_in(project.work(), romweave, {"data"}, {.time_limit = 120}, ends[1]);
        close(ends[1]);
        out = ends[0];
    }
    ~watched_run() { close(out); }
    watched_run(const watched_run&) = delete;
    watched_run& operator=(const watched_run&) = delete;
    pid_t pid;
    int out;
};

const std::string waiting_line = "waiting for another run, which holds ../src/fpga/.romweave.lock\n";

// A run waits while another holds the project's lock, and says so; it goes on once the
// other lets go.
TEST(lock, run_waits)
{
    scratch_project project;
    testing_support::write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    auto other = std::make_unique<held_lock>(project);
    const watched_run run(project);
    EXPECT_EQ(testing_support::read_until(run.out, "\n", 10), waiting_line);
    EXPECT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0);  // still waiting
    EXPECT_FALSE(fs::exists(project.define_file()));
    // Held a few seconds more: the run waits up to 30 s, not a moment.
    sleep(4);
    EXPECT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0);
    other.reset();
    EXPECT_EQ(testing_support::wait_for(run.pid).status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
    testing_support::expect_only_outputs(project);
}

// A run that waits for the lock ends on a signal with nothing changed, and gives up on
// its own after 30 s.
TEST(lock, wait_ends)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, 0}) {
        SCOPED_TRACE(signal);
        scratch_project project;
        testing_support::write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
        testing_support::write_file(project.define_file(), "earlier\n");
        const held_lock other(project);
        const watched_run run(project);
        ASSERT_EQ(testing_support::read_until(run.out, "\n", 10), waiting_line);
        if (signal != 0)
            kill(run.pid, signal);
        const std::string rest = testing_support::read_until(run.out, "\n", 60);
        const auto result = testing_support::wait_for(run.pid);
        if (signal != 0) {
            EXPECT_EQ(result.signal, signal);
            EXPECT_EQ(rest, "");
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(rest,
                      "Can't write ../src/fpga/define_memsize.v: another run has held "
                      "../src/fpga/.romweave.lock for 30 s\n");
        }
        EXPECT_EQ(read_file(project.define_file()), "earlier\n");
        EXPECT_EQ(names_in(project.root / "src/fpga"),
                  (std::vector<std::string>{".romweave.lock", "define_memsize.v"}));
        EXPECT_TRUE(names_in(project.root / "megawizard1").empty());
    }
}

// A lock file that keeps being removed each time the run takes it holds the run no
// longer than a held lock does: it gives up 30 s after its first try, with nothing
// changed and the reason said.
TEST(lock, file_keeps_vanishing)
{
    scratch_project project;
    testing_support::write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    testing_support::write_file(project.define_file(), "earlier\n");
    const auto result = run_in(project.work(), romweave, {"data"},
                               {.environment = {std::string{"LD_PRELOAD="} + REMOVE_LOCK_ON_FLOCK,
                                                "ASAN_OPTIONS=verify_asan_link_order=0"},
                                .time_limit = 45});
    EXPECT_EQ(result.signal, 0) << "still trying after 45 s";
    EXPECT_EQ(result.status, 1);
    const std::vector<std::string> lines = testing_support::lines_of(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("Can't write ../src/fpga/define_memsize.v: ../")) << result.out;
    EXPECT_TRUE(lines.back().ends_with("/.romweave.lock was removed each time this run took it, for 30 s"))
        << result.out;
    EXPECT_EQ(read_file(project.define_file()), "earlier\n");
    EXPECT_EQ(names_in(project.root / "src/fpga"), std::vector<std::string>{"define_memsize.v"});
    EXPECT_TRUE(names_in(project.root / "megawizard1").empty());
}

// A FIFO at an output that no program reads yet: the run says it waits for a reader,
// and a signal ends it there with nothing changed.
TEST(interrupted, waiting_for_fifo_reader)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        scratch_project project;
        testing_support::write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
        testing_support::write_file(project.define_file(), "earlier\n");
        ASSERT_EQ(mkfifo(project.rom_image().c_str(), 0644), 0);
        const watched_run run(project);
        ASSERT_EQ(testing_support::read_until(run.out, "\n", 10),
                  "waiting for a program to read ../megawizard1/altmem_rom1.mif\n");
        kill(run.pid, signal);
        EXPECT_EQ(testing_support::wait_for(run.pid).signal, signal);
        EXPECT_EQ(read_file(project.define_file()), "earlier\n");
        testing_support::expect_only_outputs(project);
    }
}

// All succeed and leave a pair from one run.
TEST(at_once, romweave)
{
    scratch_project project;
    const std::vector<std::string> tokens{"128", "256", "512", "1k", "2k", "4k"};
    std::vector<std::string> inputs;
    for (const std::string& token : tokens) {
        ASSERT_EQ(run_in(project.work(), sampgen, {token}).status, 0);
        inputs.push_back(token + "tsp");
    }
    const std::vector<rom_pair> pairs = pairs_of(project, inputs);
    for (int round = 0; round < 300; ++round) {
        std::vector<pid_t> runs;
        runs.reserve(inputs.size());
        for (const std::string& input : inputs)
            runs.push_back(testing_support::start_in(project.work(), romweave, {input}));
        SCOPED_TRACE("round " + std::to_string(round));
        for (const pid_t run : runs)
            ASSERT_EQ(testing_support::wait_for(run).status, 0);
        ASSERT_NE(std::find(pairs.begin(), pairs.end(), pair_in(project)), pairs.end());
        testing_support::expect_only_outputs(project);
    }
}

}  // namespace
