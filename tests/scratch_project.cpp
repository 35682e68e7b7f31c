/*
 * Gives tests a temporary project folder, runs programs as child processes under chosen limits,
 * and makes or reads the files and texts that tests compare. A full run goes through run_in, which
 * opens a pipe, has start_in fork and set up the child, drains the output and then calls wait_for
 * for the exit status. Tests that need to act on a running program can use start_in, read_until
 * and wait_for separately. The child's setup steps depend on their order, above all where it gives
 * up its user rights.
 */
#include "scratch_project.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace fs = std::filesystem;

scratch_project::scratch_project()
{
    // mkdtemp writes the unique name over the six X characters, so it needs a buffer of its own
    // that can be changed.
    std::string pattern = (fs::temp_directory_path() / "romweave-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    root = pattern;
    fs::create_directories(root / "src/fpga");
    fs::create_directories(root / "megawizard1");
    fs::create_directories(root / "work");
}

// Gives the owner full rights on the root again first, since a folder without write permission
// cannot be emptied. The error_code overloads report file errors without throwing, which a
// destructor must not do.
scratch_project::~scratch_project()
{
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

// Returns the child's pid, which the caller must pass to wait_for. The child changes folder before
// execv, so a relative program path counts from the given folder, and PATH is not searched. A
// negative out discards the output.
pid_t start_in(const fs::path& folder, const std::string& program, const std::vector<std::string>& args,
               const run_options& options, int out)
{
    // The child's end closes on exec: the read below returns once the program runs, so
    // that a signal sent next reaches the program, not the child still setting it up.
    std::array<int, 2> exec_seen{};
    if (pipe2(exec_seen.data(), O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child != 0) {
        // While the parent held this end too, the read below would never see the end of the pipe.
        close(exec_seen[1]);
        char ignored = 0;
        // Nothing is ever written: read returns 0 once exec or _exit closes the child's end, so a
        // failed start does not block the parent either. Only an interrupted read is repeated.
        while (read(exec_seen[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        close(exec_seen[0]);
        return child;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (out < 0)
        out = open("/dev/null", O_WRONLY);
    // The duplicate does not inherit close-on-exec, so standard output stays open in the program
    // while a pipe end made with that flag closes.
    dup2(out, STDOUT_FILENO);
    if (options.errors_too)
        dup2(out, STDERR_FILENO);
    umask(options.umask);
    // putenv keeps the pointer it is given, hence a copy that is left allocated until exec
    // replaces the memory.
    for (const std::string& variable : options.environment)
        putenv(strdup(variable.c_str()));
    // Ignored signals stay ignored across exec, whereas handlers would be reset.
    if (options.ignore_interruptions)
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(s, SIG_IGN);
    // No core files from a SIGQUIT sent to a run.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // A negative value means no limit, while 0 is a real limit. The hard limit is set as well, so
    // an unprivileged program cannot raise it again.
    if (options.file_size_limit >= 0) {
        const auto bytes = static_cast<rlim_t>(options.file_size_limit);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.memory_limit >= 0) {
        const auto bytes = static_cast<rlim_t>(options.memory_limit);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
    }
    // The groups go before the user, because after setuid the process may no longer change them.
    // If a step fails, the child leaves with 126 rather than run the program under the wrong
    // identity.
    if (options.user != 0 &&
        (setgroups(0, nullptr) != 0 || setgid(options.group) != 0 || setuid(options.user) != 0))
        _exit(126);
    if (options.time_limit != 0)
        alarm(options.time_limit);  // kept across exec: a program that hangs is ended
    if (chdir(folder.c_str()) == 0)
        execv(program.c_str(), argv.data());
    // Reached when chdir or execv fails. _exit skips the exit handlers and stream buffers copied
    // from the test process.
    _exit(127);
}

// Sets either status or signal and leaves the other at its default; both keep their defaults if
// waitpid fails. A program ended by the alarm shows SIGALRM as its signal.
run_result wait_for(pid_t child)
{
    int wait_status = 0;
    run_result result;
    if (waitpid(child, &wait_status, 0) != child)
        return result;
    if (WIFEXITED(wait_status))
        result.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status))
        result.signal = WTERMSIG(wait_status);
    return result;
}

// Returns what has arrived once the text is in it, the stream ends or the turns run out, so the
// caller must check for the text itself. Searching all that was received finds a text split
// between two reads.
std::string read_until(int fd, std::string_view text, int seconds)
{
    std::string got;
    std::array<char, 4096> chunk{};
    // Each turn waits at most 10 ms, so 2 seconds allow 200 turns; turns that read data count as
    // well.
    for (int waited = 0; got.find(text) == std::string::npos && waited < seconds * 100; ++waited) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 10) <= 0)
            continue;
        const ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n <= 0)
            break;
        got.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return got;
}

run_result run_in(const fs::path& folder, const std::string& program, const std::vector<std::string>& args,
                  const run_options& options)
{
    std::array<int, 2> pipe_ends{};
    if (pipe2(pipe_ends.data(), O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = start_in(folder, program, args, options, pipe_ends[1]);
    // The read loop ends only when every copy of the write end is closed, this one included.
    close(pipe_ends[1]);
    std::string out;
    std::array<char, 4096> chunk{};
    ssize_t n = 0;
    // The output is drained before waiting, since a program that filled the pipe would block and
    // never exit.
    while ((n = read(pipe_ends[0], chunk.data(), chunk.size())) > 0)
        out.append(chunk.data(), static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    run_result result = wait_for(child);
    result.out = out;
    return result;
}

// The marker for a file that cannot be opened keeps it distinct from an empty one, which gives an
// empty string.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// For a symbolic link the text is its target, which need not exist.
std::string record_text(const fs::path& record)
{
    return fs::is_symlink(record) ? fs::read_symlink(record).string() : read_file(record);
}

// Keeps the kind of record, link or file. The old one is removed first because create_symlink
// fails on an existing path.
void rewrite_record(const fs::path& record, const std::string& text)
{
    const bool as_link = fs::is_symlink(record);
    fs::remove(record);
    if (as_link) {
        fs::create_symlink(text, record);
        return;
    }
    write_file(record, text);
    fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write);
}

// Entries have the NAME=value form that start_in hands to putenv. The last one lets a program
// built with AddressSanitizer start although another library is loaded before its runtime.
std::vector<std::string> record_as_file()
{
    return {std::string{"LD_PRELOAD="} + AS_BTRFS, "AS_BTRFS=1", "ASAN_OPTIONS=verify_asan_link_order=0"};
}

void write_file(const fs::path& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string fixture(std::string_view name)
{
    return read_file(fs::path{FIXTURES} / name);
}

// A final line feed adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
// three.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Sorted because directory iteration has no specified order.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Mirrors the low 16 bits and drops higher ones: 0x0001 becomes 0x8000.
unsigned bits_reversed(unsigned v)
{
    std::string bits = std::bitset<16>(v).to_string();
    std::reverse(bits.begin(), bits.end());
    return static_cast<unsigned>(std::bitset<16>(bits).to_ulong());
}

// Compares whole listings, so a leftover temporary file fails as much as a missing output.
void expect_only_outputs(const scratch_project& project)
{
    EXPECT_EQ(names_in(project.root / "src/fpga"), std::vector<std::string>{"define_memsize.v"});
    EXPECT_EQ(names_in(project.root / "megawizard1"), std::vector<std::string>{"altmem_rom1.mif"});
}

// Builds a RIFF file of 16-bit mono PCM with one data chunk per string; an empty list gives a file
// without data.
std::string wav_file(unsigned rate, const std::vector<std::string>& data_chunks)
{
    // Lowest byte first, as RIFF requires: 0x1234 in 2 bytes becomes 34 12.
    const auto little = [](unsigned value, int bytes) {
        std::string text;
        for (int i = 0; i < bytes; ++i)
            text += static_cast<char>(value >> (8 * i) & 0xff);
        return text;
    };
    std::string body = "WAVEfmt " + little(16, 4) + little(1, 2) + little(1, 2) + little(rate, 4) +
                       little(rate * 2, 4) + little(2, 2) + little(16, 2);
    for (const std::string& chunk : data_chunks)
        body += "data" + little(static_cast<unsigned>(chunk.size()), 4) + chunk;
    // The size leaves out the 8 bytes of "RIFF" and the size field: 28 bytes of format and one
    // chunk of 4 data bytes give 40.
    return "RIFF" + little(static_cast<unsigned>(body.size()), 4) + body;
}

// Centres the wave on 0x8000, so an amplitude up to 0x7fff keeps within four digits. With 4
// samples, amplitude 0x7fff and one cycle, the lines are 8000, ffff, 8000 and 0001.
std::string sine_text(int samples, double amplitude, double cycles)
{
    std::string text;
    for (int i = 0; i < samples; ++i) {
        char line[8];
        std::snprintf(line, sizeof line, "%04x\n",
                      static_cast<unsigned>(
                          std::lround(amplitude * std::sin(2 * M_PI * cycles * i / samples)) + 0x8000));
        text += line;
    }
    return text;
}

// Separates numbers by one space, with none at the end: 0x8000 and 3 give "8000 8001 8002". Values
// past ffff are written with five digits, not wrapped.
std::string ramp_text(unsigned first, unsigned count)
{
    std::string text;
    std::array<char, 16> number{};
    for (unsigned i = 0; i < count; ++i) {
        std::snprintf(number.data(), number.size(), i == 0 ? "%x" : " %x", first + i);
        text += number.data();
    }
    return text;
}

}  // namespace testing_support
