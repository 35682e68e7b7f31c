/*
 * romdump: reads a ROM image (a MIF of the design's shape, 8192 words of 256 bits, or
 * any table of samples the viewers read) and writes its samples on standard output as
 * a sample text file that romweave reads: one sample a line in four hexadecimal digits
 * (as many as a narrower table's WIDTH needs), in the order romweave read them (word r
 * holds samples 16r to 16r+15, the lowest in its lowest 16 bits). With a define file,
 * as many samples as it says the ROM holds, or as the table has; without one, every
 * word's.
 *
 * With --words, the ROM's words instead, as $readmemh reads them into
 * reg [255:0] rom [0:8191] (or the table's own shape): one a line, the highest digit
 * first, no address or comment; with a define file, the words past the samples it
 * names as zeros.
 */
#include "command_line.hpp"
#include "exit_status.hpp"
#include "hex_digits.hpp"
#include "options.hpp"
#include "out_of_memory.hpp"
#include "rom_samples.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view what_it_does =
    "write the samples of the ROM image MIF, one a line, as many as DEFINE names (every "
    "word's without it); --words: its words for $readmemh (the design's 8192 of 64 digits), "
    "one a line, those past DEFINE's samples zeros";
constexpr command_line::program_help help{"romdump", "[--words] MIF [DEFINE]", what_it_does,
                                          "the formats, the messages and the exit status"};

viewers::rom_samples samples;

// The hexadecimal digits of a value of bits bits.
int digits_of(std::int32_t bits)
{
    return (bits + 3) / 4;
}

bool write_samples(std::int32_t count)
{
    viewers::begin_showing();
    const int digits = digits_of(samples.sample_bits);
    for (std::int32_t i = 0; i < count; ++i)
        std::printf("%0*x\n", digits, viewers::sample_at(samples, i));
    return viewers::end_showing("romdump", "the samples");
}

// Every word, its highest byte first; those from the word that holds sample count on,
// zeros. A word of lanes is its row of the store; a word of one sample, that sample.
bool write_words(std::int32_t count)
{
    viewers::begin_showing();
    const std::int32_t lanes = std::max(samples.word_bits / romtext::sample_bits, 1);
    const auto row_bytes = static_cast<std::size_t>(lanes) * 2;
    std::array<char, romtext::word_digits + 1> line{};
    for (std::int32_t r = 0; r < samples.words; ++r) {
        const bool used = r * lanes < count;
        if (lanes == 1) {
            std::printf("%0*x\n", digits_of(samples.word_bits), used ? viewers::sample_at(samples, r) : 0);
            continue;
        }
        const std::size_t row = static_cast<std::size_t>(r) * row_bytes;
        char* p = line.data();
        for (std::size_t b = row_bytes; b-- > 0;)
            p = romtext::put_byte_digits(p, used ? samples.store[row + b] : std::uint8_t{0});
        *p++ = '\n';
        std::fwrite(line.data(), 1, static_cast<std::size_t>(p - line.data()), stdout);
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
        count = std::min(size->samples, samples.count);
    }
    const bool written = words ? write_words(count) : write_samples(count);
    return written ? command_line::success : command_line::failure;
}
