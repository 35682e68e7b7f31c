/*
 * romweave: converts a sample text file into the ROM image of the FPGA project and the
 * define file that tells the design the ROM's size. Run from a folder beside the
 * project's src/fpga and megawizard1 folders. Either both outputs are replaced whole,
 * define file first, or neither changes.
 */
#include "exit_status.hpp"
#include "hex_digits.hpp"
#include "memsize_define.hpp"
#include "rom_image.hpp"
#include "sample_reader.hpp"
#include "staged_output.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// A refused text as the message shows it: bytes outside printable ASCII as \xHH.
void print_excerpt(const romweave::sample_reading& reading)
{
    const std::size_t shown = std::min(reading.excerpt_length, romweave::excerpt_limit);
    std::array<char, romweave::excerpt_limit * 4 + 1> text;
    char* p = text.data();
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(reading.excerpt[i]);
        if (c >= 0x21 && c <= 0x7e) {
            *p++ = static_cast<char>(c);
        } else {
            *p++ = '\\';
            *p++ = 'x';
            p = romtext::put_byte_digits(p, c);
        }
    }
    *p = '\0';
    std::printf("%s%s", text.data(), reading.excerpt_length > shown ? "..." : "");
}

void say_cannot_open(const char* name)
{
    std::printf("Can't open %s%s\n", name, text_suffix);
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
        std::printf("%s%s:%ld: not a hexadecimal number: ", name, text_suffix, reading.line);
        print_excerpt(reading);
        std::printf("\n");
        break;
    case romweave::reading_outcome::too_many_samples:
        std::printf("%s%s: more than 131072 samples; the ROM holds 131072\n", name, text_suffix);
        break;
    }
    return false;
}

int cannot_write(const char* path)
{
    romtext::discard_output(define_file);
    romtext::discard_output(rom_image);
    std::printf("Can't write %s\n", path);
    return romtext::failure;
}

}  // namespace

int main(int argc, char** argv)
{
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

    if (!romweave::write_memsize_define(rows, define_file))
        return cannot_write(romweave::memsize_define_path);
    if (!romweave::write_rom_image(store, rows, rom_image))
        return cannot_write(romweave::rom_image_path);
    if (!romtext::install_output(define_file))
        return cannot_write(romweave::memsize_define_path);
    if (!romtext::install_output(rom_image))
        return cannot_write(romweave::rom_image_path);
    return romtext::success;
}
