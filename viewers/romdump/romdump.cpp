/*
 * romdump: reads a ROM image of the design's shape (a MIF of 8192 words of 256 bits)
 * and writes its samples on standard output as a sample text file that romweave reads:
 * one sample a line in four hexadecimal digits, in the order romweave read them (word
 * r holds samples 16r to 16r+15, the lowest in its lowest 16 bits). With a define file,
 * as many samples as it says the ROM holds; without one, every word's.
 */
#include "command_line.hpp"
#include "exit_status.hpp"
#include "rom_samples.hpp"

#include <array>
#include <cstdio>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 2> what_it_does{"write the samples of the ROM image MIF, one a line,",
                                                       "as many as DEFINE names (every word's without it)"};
constexpr command_line::program_help help{"romdump", "MIF [DEFINE]", what_it_does,
                                          "the formats, the messages and the exit status"};

viewers::rom_samples samples;

bool write_samples(std::int32_t count)
{
    viewers::begin_showing();
    for (std::int32_t i = 0; i < count; ++i)
        std::printf("%04x\n", viewers::sample_at(samples, i));
    return viewers::end_showing("romdump", "the samples");
}

}  // namespace

int main(int argc, char** argv)
{
    // The usage on standard error, as every message: standard output holds the samples.
    if (const auto answered = command_line::answer_common_use(argc, argv, help, stderr))
        return *answered;
    if (!viewers::read_rom_samples("romdump", argv[1], samples, viewers::file_kind::rom_image))
        return command_line::failure;
    std::int32_t count = samples.count;
    if (argc > 2) {
        const std::optional<romtext::rom_size> size = viewers::read_define(argv[2]);
        if (!size)
            return command_line::failure;
        count = size->samples;
    }
    return write_samples(count) ? command_line::success : command_line::failure;
}
