// A throw-away FPGA project for running the programs as a user does: a folder with
// src/fpga and megawizard1, and the working folder "work" beside them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct scratch_project {
    scratch_project();
    ~scratch_project();
    scratch_project(const scratch_project&) = delete;
    scratch_project& operator=(const scratch_project&) = delete;

    std::filesystem::path root;
    std::filesystem::path work() const { return root / "work"; }
    std::filesystem::path define_file() const { return root / "src/fpga/define_memsize.v"; }
    std::filesystem::path rom_image() const { return root / "megawizard1/altmem_rom1.mif"; }
};

struct run_result {
    std::string out;  // all that the program printed on standard output
    int status = -1;  // exit status, or -1 when it did not exit normally
    int signal = 0;   // the signal that ended it, if one did
};

struct run_options {
    long file_size_limit = -1;  // bytes; a write past it fails, as on a full disk
    long memory_limit = -1;     // bytes of address space, as ulimit -v sets it
    unsigned umask = 022;
    bool ignore_interruptions = false;       // started as nohup or a shell's trap '' starts it
    std::vector<std::string> environment{};  // NAME=VALUE added to the program's
    bool errors_too = false;                 // standard error goes where standard output goes
    unsigned time_limit = 0;                 // seconds: past them SIGALRM ends the program
    uid_t user = 0;                          // with group, run as this user where not 0
    gid_t group = 0;
};

// Runs program with args in folder, as from a shell there.
run_result run_in(const std::filesystem::path& folder, const std::string& program,
                  const std::vector<std::string>& args, const run_options& options = {});

// The same, started and left running; its standard output goes to out, or nowhere.
pid_t start_in(const std::filesystem::path& folder, const std::string& program,
               const std::vector<std::string>& args, const run_options& options = {}, int out = -1);
run_result wait_for(pid_t child);

// Reads from fd until a line holding text has come, or seconds have passed: what came.
std::string read_until(int fd, std::string_view text, int seconds);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);

// A pair's record, in either of its forms: the text of the link, or of the file.
std::string record_text(const std::filesystem::path& record);

// The record replaced by one holding text, in the form it had: for a file, one only its
// owner may write.
void rewrite_record(const std::filesystem::path& record, const std::string& text);

// What a program's run adds to its environment to keep a pair's record as a file, as it
// does on btrfs.
std::vector<std::string> record_as_file();

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

// The names in a folder, sorted: shows a temporary file left behind.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// A file of tests/fixtures.
std::string fixture(std::string_view name);

// count hexadecimal numbers from first, one space between them, nothing after the last.
std::string ramp_text(unsigned first, unsigned count);

// A mono WAV file of 16-bit samples at rate, of the data chunks given, as written.
std::string wav_file(unsigned rate, const std::vector<std::string>& data_chunks);

// The text of a sine of amplitude over samples, cycles periods of it, one sample a line
// in offset binary.
std::string sine_text(int samples, double amplitude, double cycles);

// The low 16 bits of v in the reverse order, reversed as a string of bits.
unsigned bits_reversed(unsigned v);

// Nothing beside the two outputs in their folders: no temporary file left.
void expect_only_outputs(const scratch_project& project);

}  // namespace testing_support
