// Every program under a limit on its memory, from the least the loader can start it
// with up to what its job needs: where an allocation fails it says so and ends with its
// failure status, never by a signal (an uncaught std::bad_alloc ends by SIGABRT). A
// writer whose output can't have its stream says so of that output, as of any failure
// to open it.
#include "scratch_project.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::run_in;
using testing_support::run_options;
using testing_support::scratch_project;
using testing_support::write_file;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

constexpr long kib = 1024;
constexpr long step = 16 * kib;
constexpr long most = kib * 1024 * 256;

struct limited_case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string line;    // what it says when memory runs out
    int status;          // and with which status
    std::string output;  // where a writer's output can't be opened as a stream for it
};

void PrintTo(const limited_case& c, std::ostream* os)
{
    *os << c.name;
}

// The 1k ramp, converted: the job of each program is on these files.
struct converted_project : scratch_project {
    converted_project()
    {
        write_file(work() / "1ktsp.txt", testing_support::ramp_text(0x8000, 1024));
        EXPECT_EQ(run_in(work(), ROMWEAVE, {"1ktsp"}).status, 0);
        write_file(work() / "capture.txt", testing_support::ramp_text(0x8000, 1024));
    }
};

// The least limit that lets the program start and answer --version, three times over:
// where the loader maps the libraries differs from run to run.
long least_to_start(const converted_project& project, const std::string& program)
{
    const auto starts = [&](long limit) {
        return run_in(project.work(), program, {"--version"}, {.memory_limit = limit, .time_limit = 60})
                   .status == 0;
    };
    for (long limit = step; limit < most; limit += step)
        if (starts(limit) && starts(limit) && starts(limit))
            return limit;
    return most;
}

// romcheck keeps no room for the largest capture until it reads one: it starts, and
// checks a small capture, under the limit that starts romdump, with the C++ runtime's
// mappings beside it (2 MiB), where its room reserved at load once took 13 MB.
TEST(romcheck, starts_small)
{
    if (sanitized)
        GTEST_SKIP() << "\nskipped: the sanitizers reserve more address space than any limit here leaves";
    const converted_project project;
    const long romdump_least = least_to_start(project, ROMDUMP);
    ASSERT_LT(romdump_least, most) << "romdump never started";
    const long limit = romdump_least + 2 * kib * 1024;
    const auto check = run_in(project.work(), ROMCHECK, {"../megawizard1/altmem_rom1.mif", "capture.txt"},
                              {.memory_limit = limit, .errors_too = true, .time_limit = 60});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.signal, 0);
}

const limited_case limited_cases[] = {
    {"romweave",
     ROMWEAVE,
     {"1ktsp"},
     "romweave: out of memory reading 1ktsp.txt\n",
     1,
     "../src/fpga/define_memsize.v"},
    {"sampgen", SAMPGEN, {"1k"}, "sampgen: out of memory\n", 1, "1ktsp.txt"},
    {"pairgen", PAIRGEN, {"1k"}, "pairgen: out of memory\n", 1, "1ktgsp.txt"},
    {"wavtext", WAVTEXT, {"tone.wav", "tone"}, "wavtext: out of memory\n", 1, "tone.txt"},
    {"romdump", ROMDUMP, {"../megawizard1/altmem_rom1.mif"}, "romdump: out of memory\n", 1, ""},
    {"romplot", ROMPLOT, {"../megawizard1/altmem_rom1.mif"}, "romplot: out of memory\n", 1, ""},
    {"romcheck",
     ROMCHECK,
     {"../megawizard1/altmem_rom1.mif", "capture.txt"},
     "romcheck: out of memory\n",
     2,
     ""},
};

class limited : public testing::TestWithParam<limited_case> {};

TEST_P(limited, memory)
{
    if (sanitized)
        GTEST_SKIP() << "\nskipped: the sanitizers reserve more address space than any limit here leaves";
    const limited_case& c = GetParam();
    const converted_project project;
    if (c.program == WAVTEXT &&
        std::system(("sox -n -r 48000 -b 16 " + (project.work() / "tone.wav").string() +
                     " synth 1024s sine 1000 2>/dev/null")
                        .c_str()) != 0)
        GTEST_SKIP() << "\nskipped: sox is missing (Debian package sox)";
    const long least = least_to_start(project, c.program);
    ASSERT_LT(least, most) << "it never started";
    bool done = false;
    for (long limit = least; limit < least + kib * 1024 * 32 && !done; limit += step) {
        SCOPED_TRACE(std::to_string(limit / kib) + " KiB");
        const auto result = run_in(project.work(), c.program, c.args,
                                   {.memory_limit = limit, .errors_too = true, .time_limit = 60});
        EXPECT_EQ(result.signal, 0) << result.out;
        done = result.status == 0;
        // Where the mappings fall differs from run to run: the loader may fail again.
        if (done || (result.status == 127 &&
                     result.out.find("error while loading shared libraries") != std::string::npos))
            continue;
        const bool stream =
            !c.output.empty() && result.out == "Can't write " + c.output + ": Cannot allocate memory\n";
        EXPECT_TRUE(result.out == c.line || stream) << result.out;
        EXPECT_EQ(result.status, c.status) << result.out;
        // Nothing of its own left: no temporary file, no lock file.
        for (const fs::path& folder :
             {project.work(), project.root / "src/fpga", project.root / "megawizard1"})
            for (const std::string& name : testing_support::names_in(folder))
                EXPECT_FALSE(name.starts_with(".")) << folder / name;
    }
    EXPECT_TRUE(done) << "it never finished its job";
}

INSTANTIATE_TEST_SUITE_P(each, limited, testing::ValuesIn(limited_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
