/*
 * romdump: reads a ROM image of the design's shape (a MIF of 8192 words of 256 bits)
 * and writes its samples on standard output as a sample text file that romweave reads:
 * one sample a line in four hexadecimal digits, in the order romweave read them (word
 * r holds samples 16r to 16r+15, the lowest in its lowest 16 bits). With a define file,
 * as many samples as it says the ROM holds; without one, every word's.
 *
 * With --words, the ROM's words instead, as $readmemh reads them into
 * reg [255:0] rom [0:8191]: all 8192, one a line in 64 hexadecimal digits, the highest
 * first, no address or comment; with a define file, the words past the samples it
 * names as zeros.
 */
#include "command_line.hpp"
#include "exit_status.hpp"
#include "hex_digits.hpp"
#include "options.hpp"
#include "out_of_memory.hpp"
#include "rom_samples.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view what_it_does =
    "write the samples of the ROM image MIF, one a line, as many as DEFINE names (every "
    "word's without it); --words: its 8192 words for $readmemh, 64 digits a line, those past "
    "DEFINE's samples zeros";
constexpr command_line::program_help help{"romdump", "[--words] MIF [DEFINE]", what_it_does,
                                          "the formats, the messages and the exit status"};

viewers::rom_samples samples;

bool write_samples(std::int32_t count)
{
    viewers::begin_showing();
    for (std::int32_t i = 0; i < count; ++i)
        std::printf("%04x\n", viewers::sample_at(samples, i));
    return viewers::end_showing("romdump", "the samples");
}

// Every word, its highest byte first; those from the word that holds sample count on,
// zeros.
bool write_words(std::int32_t count)
{
    viewers::begin_showing();
    std::array<char, romtext::word_digits + 1> line{};
    line.back() = '\n';
    for (std::int32_t r = 0; r < romtext::rom_words; ++r) {
        const bool used = r * romtext::samples_per_word < count;
        const std::size_t row = static_cast<std::size_t>(r) * romtext::row_bytes;
        char* p = line.data();
        for (std::size_t b = romtext::row_bytes; b-- > 0;)
            p = romtext::put_byte_digits(p, used ? samples.store[row + b] : std::uint8_t{0});
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return viewers::end_showing("romdump", "the words");
}

}  // namespace

int main(int argc, char** argv)
{
    command_line::end_when_out_of_memory("romdump", stderr);
    // The usage on standard error, as every message: standard output holds the samples.
    std::array<command_line::option, 1> options{{{"--words"}}};
    const command_line::options_read read = command_line::read_options(argc, argv, options, help, stderr);
    if (read.answered)
        return *read.answered;
    const bool words = command_line::option_named(options, "--words").value != nullptr;
    char** args = argv + 1;
    const int arg_count = read.operands;
    if (arg_count < 1 || arg_count > 2) {
        command_line::print_usage(help, stderr);
        return command_line::wrong_use;
    }
    if (!viewers::read_rom_samples("romdump", args[0], samples, viewers::file_kind::rom_image))
        return command_line::failure;
    std::int32_t count = samples.count;
    if (arg_count > 1) {
        const std::optional<romtext::rom_size> size = viewers::read_define(args[1]);
        if (!size)
            return command_line::failure;
        count = size->samples;
    }
    const bool written = words ? write_words(count) : write_samples(count);
    return written ? command_line::success : command_line::failure;
}
