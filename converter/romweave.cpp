/*
 * romweave: reads the sample text file NAME.txt into the sample store and writes the
 * design's memory-size define file and its ROM image. The design takes the two as a
 * pair, so they change together or not at all: both are written whole to temporary
 * files first and put in place only when both are complete, and a define file put in
 * place before a ROM image that can't be is put back. Runs in one FPGA project take
 * turns, by a lock on the define file's folder.
 */
#include "exit_status.hpp"
#include "hex_digits.hpp"
#include "interruptions.hpp"
#include "memsize_define.hpp"
#include "rom_image.hpp"
#include "sample_reader.hpp"
#include "staged_output.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr const char* usage =
    "Please enter data file name followed by command:  romweave <file_name>\n"
    "The valid full name of file should be <file_name>.txt and .txt have to be omitted\n";
constexpr const char* text_suffix = ".txt";

romweave::sample_store store;
romtext::staged_output define_file;
romtext::staged_output rom_image;

// name followed by ".txt"; -1 when it can't be opened, also when it is too long to be a path.
int open_sample_text(const char* name)
{
    std::array<char, PATH_MAX> path;
    const std::size_t length = std::strlen(name);
    if (length + std::strlen(text_suffix) >= path.size())
        return -1;
    std::memcpy(path.data(), name, length);
    std::strcpy(path.data() + length, text_suffix);
    return open(path.data(), O_RDONLY | O_CLOEXEC);
}

void print_escape(unsigned char c)
{
    std::array<char, 4> escape{'\\', 'x'};
    romtext::put_byte_digits(escape.data() + 2, c);
    std::fwrite(escape.data(), 1, escape.size(), stdout);
}

// The input's name as typed, but a control byte as \xHH: a name can't send control
// sequences to the terminal.
void print_input_name(const char* name)
{
    for (const char* p = name; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f)
            print_escape(c);
        else
            std::putchar(c);
    }
    std::fputs(text_suffix, stdout);
}

// A refused text as the message shows it: bytes outside printable ASCII as \xHH.
void print_excerpt(const romweave::sample_reading& reading)
{
    const std::size_t shown = std::min(reading.excerpt_length, romweave::excerpt_limit);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(reading.excerpt[i]);
        if (c >= 0x21 && c <= 0x7e)
            std::putchar(c);
        else
            print_escape(c);
    }
    if (reading.excerpt_length > shown)
        std::fputs("...", stdout);
}

void say_cannot_open(const char* name)
{
    std::fputs("Can't open ", stdout);
    print_input_name(name);
    std::putchar('\n');
}

// Prints why the reading is refused; false when it is.
bool accept_reading(const romweave::sample_reading& reading, const char* name)
{
    switch (reading.outcome) {
    case romweave::reading_outcome::samples_read:
        return true;
    case romweave::reading_outcome::unreadable:
        say_cannot_open(name);
        break;
    case romweave::reading_outcome::not_a_number:
        print_input_name(name);
        std::printf(":%ld: not a hexadecimal number: ", reading.line);
        print_excerpt(reading);
        std::putchar('\n');
        break;
    case romweave::reading_outcome::too_many_samples:
        print_input_name(name);
        std::printf(": more than %zu samples; the ROM holds %zu\n", romweave::max_samples,
                    romweave::max_samples);
        break;
    }
    return false;
}

// What the outputs will hold, where it is not what the text asked for: the numbers after
// the last whole word are left out, and a ROM size between the design's builds as the
// smallest design. The outputs stay as they are; the warnings say so.
void warn_of_rom_size(const char* name, std::int32_t byte_count)
{
    const std::int32_t rows = byte_count / romweave::row_bytes;
    const std::int32_t left_out = (byte_count % romweave::row_bytes) / 2;
    if (left_out != 0) {
        print_input_name(name);
        std::printf(": warning: %d %s after the last whole word of 16 samples %s left out\n",
                    static_cast<int>(left_out), left_out == 1 ? "number" : "numbers",
                    left_out == 1 ? "is" : "are");
    }
    if (!romweave::is_design_size(rows)) {
        print_input_name(name);
        const std::string_view macro = romweave::memsize_macro(rows);
        std::printf(": warning: %d samples are not a ROM size of the design; the define file says %.*s\n",
                    static_cast<int>(rows * 16), static_cast<int>(macro.size()), macro.data());
    }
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
        say_cannot_open(name);
        return romtext::failure;
    }
    const romweave::sample_reading reading = romweave::read_samples(input, store);
    close(input);
    if (!accept_reading(reading, name))
        return romtext::failure;
    const std::int32_t rows = reading.byte_count / romweave::row_bytes;
    warn_of_rom_size(name, reading.byte_count);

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
