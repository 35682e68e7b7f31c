/*
 * romweave: reads the sample text file NAME.txt into the sample store and writes the
 * design's memory-size define file and its ROM image. Both outputs are written whole
 * to temporary files first and put in place only when both are complete.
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
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(reading.excerpt[i]);
        if (c >= 0x21 && c <= 0x7e) {
            std::putchar(c);
        } else {
            std::array<char, 4> escape{'\\', 'x'};
            romtext::put_byte_digits(escape.data() + 2, c);
            std::fwrite(escape.data(), 1, escape.size(), stdout);
        }
    }
    if (reading.excerpt_length > shown)
        std::fputs("...", stdout);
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
        std::putchar('\n');
        break;
    case romweave::reading_outcome::too_many_samples:
        std::printf("%s%s: more than %zu samples; the ROM holds %zu\n", name, text_suffix,
                    romweave::max_samples, romweave::max_samples);
        break;
    }
    return false;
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

    if (!make_define_file(rows))
        return cannot_write(romweave::memsize_define_path);
    if (!make_rom_image(rows))
        return cannot_write(romweave::rom_image_path);
    if (!romtext::install_output(define_file))
        return cannot_write(romweave::memsize_define_path);
    if (!romtext::install_output(rom_image))
        return cannot_write(romweave::rom_image_path);
    return romtext::success;
}
