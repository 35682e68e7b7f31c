/*
 * romweave: reads the sample text file NAME.txt into the sample store and writes the
 * design's memory-size define file and its ROM image. The design takes the two as a
 * pair, so they change together or not at all: both are written whole to temporary
 * files first and put in place only when both are complete, and a define file put in
 * place before a ROM image that can't be is put back. Runs in one FPGA project take
 * turns, by a lock on the define file's folder.
 */
#include "exit_status.hpp"
#include "interruptions.hpp"
#include "memsize_define.hpp"
#include "messages.hpp"
#include "rom_image.hpp"
#include "sample_reader.hpp"
#include "staged_output.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr const char* usage =
    "Please enter data file name followed by command:  romweave <file_name>\n"
    "The valid full name of file should be <file_name>.txt and .txt have to be omitted\n";

romweave::sample_store store;
romtext::staged_output define_file;
romtext::staged_output rom_image;

// name followed by ".txt"; -1 when it can't be opened, also when it is too long to be a path.
int open_sample_text(const char* name)
{
    std::array<char, PATH_MAX> path;
    const std::size_t length = std::strlen(name);
    if (length + std::strlen(romweave::sample_text_suffix) >= path.size())
        return -1;
    std::memcpy(path.data(), name, length);
    std::strcpy(path.data() + length, romweave::sample_text_suffix);
    return open(path.data(), O_RDONLY | O_CLOEXEC);
}

// Waits for any other run in this FPGA project to end; the lock is held until exit.
int lock_project()
{
    const int folder = open(romweave::memsize_define_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return errno;
    while (flock(folder, LOCK_EX) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

bool make_define_file(std::int32_t rows)
{
    if (!romtext::stage_output(define_file, romweave::memsize_define_path))
        return false;
    romweave::write_memsize_define(define_file.file, rows);
    return romtext::finish_output(define_file);
}

bool make_rom_image(std::int32_t rows)
{
    if (!romtext::stage_output(rom_image, romweave::rom_image_path))
        return false;
    romweave::write_rom_image(rom_image.file, store, rows);
    return romtext::finish_output(rom_image);
}

// Both in place, or neither: when the ROM image can't be put in place, the old define
// file goes back. Returns the output that failed, or none.
const romtext::staged_output* install_pair()
{
    if (!romtext::install_output(define_file))
        return &define_file;
    if (!romtext::install_output(rom_image)) {
        romtext::restore_replaced(define_file);
        return &rom_image;
    }
    romtext::drop_replaced(define_file);
    romtext::drop_replaced(rom_image);
    return nullptr;
}

int cannot_write(const char* name, int error)
{
    romtext::hold_interruptions();
    romtext::discard_output(define_file);
    romtext::discard_output(rom_image);
    std::printf("Can't write %s: %s\n", name, std::strerror(error));
    romtext::release_interruptions();
    return romtext::failure;
}

int cannot_write(const romtext::staged_output& out)
{
    return cannot_write(out.name, out.error);
}

}  // namespace

int main(int argc, char** argv)
{
    romtext::catch_interruptions();
    if (argc < 2) {
        std::fputs(usage, stdout);
        return romtext::wrong_use;
    }
    const char* name = argv[1];

    const int input = open_sample_text(name);
    if (input < 0) {
        romweave::say_cannot_open(name);
        return romtext::failure;
    }
    const romweave::sample_reading reading = romweave::read_samples(input, store);
    close(input);
    if (!romweave::accept_reading(reading, name))
        return romtext::failure;
    const std::int32_t rows = reading.byte_count / romweave::row_bytes;
    romweave::warn_of_rom_size(name, reading.byte_count);

    if (const int error = lock_project(); error != 0)
        return cannot_write(romweave::memsize_define_path, error);
    if (!make_define_file(rows))
        return cannot_write(define_file);
    if (!make_rom_image(rows))
        return cannot_write(rom_image);
    romtext::hold_interruptions();
    const romtext::staged_output* failed = install_pair();
    romtext::release_interruptions();
    return failed == nullptr ? romtext::success : cannot_write(*failed);
}
