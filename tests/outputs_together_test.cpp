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
TEST(killed, romweave)
{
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
        const pid_t run = testing_support::start_in(project.work(), romweave, {input});
        usleep(static_cast<useconds_t>(delay_us(random)));
        kill(run, SIGKILL);
        testing_support::wait_for(run);
        SCOPED_TRACE("round " + std::to_string(round));
        const rom_pair left = pair_in(project);
        ASSERT_TRUE(left == pairs[0] || left == pairs[1] || fs::exists(record));

        const auto next = run_in(project.work(), romweave, {input});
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

// A run waits while another holds the project's lock, even one that holds it only to
// read: a run takes it for itself alone.
TEST(lock, run_waits)
{
    scratch_project project;
    testing_support::write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    const int folder = open((project.root / "src/fpga").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(folder, LOCK_SH), 0);
    const pid_t run = testing_support::start_in(project.work(), romweave, {"data"});
    usleep(300000);
    EXPECT_EQ(waitpid(run, nullptr, WNOHANG), 0);  // still waiting
    EXPECT_FALSE(fs::exists(project.define_file()));
    flock(folder, LOCK_UN);
    close(folder);
    EXPECT_EQ(testing_support::wait_for(run).status, 0);
    EXPECT_EQ(read_file(project.define_file()), "`define MEMSIZE_1KSPS\n");
}

// A signal that comes while the run holds signals back ends it once it lets them in
// again: here while it waits to open a FIFO as its ROM image, its define file's
// temporary file made.
TEST(interrupted, while_held)
{
    scratch_project project;
    testing_support::write_file(project.work() / "data.txt", testing_support::ramp_text(0x8000, 1024));
    ASSERT_EQ(mkfifo(project.rom_image().c_str(), 0644), 0);
    const pid_t run = testing_support::start_in(project.work(), romweave, {"data"});
    for (int i = 0; i < 1000 && names_in(project.root / "src/fpga").empty(); ++i)
        usleep(10000);
    ASSERT_EQ(names_in(project.root / "src/fpga").size(), 1U);
    kill(run, SIGTERM);
    // A reader lets the open go on; opened without waiting for a writer, so that this
    // test can't hang where the run has failed instead.
    const int fifo = open(project.rom_image().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const auto result = testing_support::wait_for(run);
    char received = 0;
    EXPECT_LE(read(fifo, &received, 1), 0);
    close(fifo);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_TRUE(names_in(project.root / "src/fpga").empty());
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
