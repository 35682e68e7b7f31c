/*
 * wavtext: reads a sound file (WAV, FLAC, AIFF, ... as libsndfile reads them) and writes
 * its samples as the sample text file NAME.txt that romweave reads, one sample a line in
 * four hexadecimal digits, in the ROM's offset binary. The file is replaced whole, or
 * not at all, as the generators' are.
 */
#include "command_line.hpp"
#include "exit_status.hpp"
#include "hex_digits.hpp"
#include "interruptions.hpp"
#include "links.hpp"
#include "out_of_memory.hpp"
#include "outputs.hpp"
#include "rom_shape.hpp"
#include "sample_reader.hpp"
#include "sound_samples.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sndfile.h>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 4> what_it_does{
    "write the samples of the sound file SOUND into NAME.txt,",
    "one a line in the ROM's offset binary; 16-bit samples",
    "exact, others rounded to the nearest; the first channel,", "or channel N (from 1)"};
constexpr command_line::program_help help{"wavtext", "[--channel N] SOUND NAME", what_it_does,
                                          "the rounding, the messages and the exit status"};

std::array<pair_writer::output_file, 1> text_file;

// One block of frames at a time, every channel's sample of each.
constexpr std::size_t block_values = 65536;
std::array<int, block_values> int_block;
std::array<double, block_values> float_block;
std::array<char, block_values * 5> text_block;

struct sound_input {
    const char* path;
    std::FILE* file = nullptr;
    SNDFILE* sound = nullptr;
    SF_INFO info{};
};

bool open_sound(sound_input& in)
{
    pair_writer::followed_path followed;
    in.file = pair_writer::open_input(in.path, followed);
    if (in.file == nullptr && errno == ENOMEM)
        command_line::end_out_of_memory();
    if (in.file == nullptr) {
        std::printf("Can't open %s\n", in.path);
        pair_writer::say_refused_input(stdout, followed);
        return false;
    }
    in.sound = sf_open_fd(fileno(in.file), SFM_READ, &in.info, SF_FALSE);
    if (in.sound == nullptr) {
        std::printf("%s: %s\n", in.path, sf_strerror(nullptr));
        return false;
    }
    return true;
}

void close_sound(sound_input& in)
{
    if (in.sound != nullptr)
        sf_close(in.sound);
    if (in.file != nullptr)
        std::fclose(in.file);
}

bool is_float(const SF_INFO& info)
{
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// "SOUND: warning: 1000 frames are no ROM size; the nearest are 512 and 1024".
void warn_of_size(const char* path, sf_count_t frames)
{
    const romtext::rom_size* above = nullptr;
    const romtext::rom_size* below = nullptr;
    for (const romtext::rom_size& size : romtext::rom_sizes) {
        if (size.samples == frames)
            return;
        if (size.samples < frames)
            below = &size;
        else if (above == nullptr)
            above = &size;
    }
    std::printf("%s: warning: %lld frames are no ROM size; the nearest ", path,
                static_cast<long long>(frames));
    if (below == nullptr)
        std::printf("is %d\n", above->samples);
    else
        std::printf("are %d and %d\n", below->samples, above->samples);
}

// Writes channel's samples, the whole sound, to out; returns how many were clipped, or
// -1 where the sound can't be read to its end.
long long write_samples(sound_input& in, int channel, std::FILE* out)
{
    const auto channels = static_cast<std::size_t>(in.info.channels);
    const auto frames_a_block = static_cast<sf_count_t>(block_values / channels);
    const bool floats = is_float(in.info);
    long long clipped = 0;
    sf_count_t left = in.info.frames;
    while (left > 0) {
        const sf_count_t wanted = std::min(left, frames_a_block);
        const sf_count_t got = floats ? sf_readf_double(in.sound, float_block.data(), wanted)
                                      : sf_readf_int(in.sound, int_block.data(), wanted);
        if (got <= 0)
            return -1;
        char* p = text_block.data();
        for (sf_count_t f = 0; f < got; ++f) {
            const std::size_t at = static_cast<std::size_t>(f) * channels + static_cast<std::size_t>(channel);
            const sound::rom_sample s =
                floats ? sound::from_float(float_block[at]) : sound::from_top_aligned(int_block[at]);
            clipped += s.clipped;
            p = romtext::put_byte_digits(p, static_cast<std::uint8_t>(s.value >> 8));
            p = romtext::put_byte_digits(p, static_cast<std::uint8_t>(s.value));
            *p++ = '\n';
        }
        std::fwrite(text_block.data(), 1, static_cast<std::size_t>(p - text_block.data()), out);
        left -= got;
    }
    return clipped;
}

// The channel --channel N names, from 1; 0 where N is no number from 1.
int channel_of(const char* text)
{
    int n = 0;
    const std::string_view s = text;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
    return error == std::errc{} && end == s.data() + s.size() && n > 0 ? n : 0;
}

int convert(sound_input& in, int channel, const char* name)
{
    if (!open_sound(in))
        return command_line::failure;
    if (channel > in.info.channels) {
        std::printf("%s has %d channel%s; there is no channel %d\n", in.path, in.info.channels,
                    in.info.channels == 1 ? "" : "s", channel);
        return command_line::wrong_use;
    }
    if (static_cast<std::size_t>(in.info.channels) > block_values) {
        std::printf("%s: %d channels; wavtext reads at most %zu\n", in.path, in.info.channels, block_values);
        return command_line::failure;
    }
    if (in.info.frames > romtext::rom_samples) {
        std::printf("%s: %lld frames; the ROM holds %d\n", in.path, static_cast<long long>(in.info.frames),
                    romtext::rom_samples);
        return command_line::failure;
    }
    if (channel == 0 && in.info.channels > 1)
        std::printf("%s: warning: %d channels; wavtext takes channel 1 (--channel N takes another)\n",
                    in.path, in.info.channels);
    warn_of_size(in.path, in.info.frames);

    pair_writer::path_name text_name;
    if (!pair_writer::name_followed_by(text_name, name, romtext::sample_text_suffix)) {
        std::printf("Can't write %s%s: the name is too long\n", name, romtext::sample_text_suffix);
        return command_line::failure;
    }
    const std::array<const char*, 1> names{text_name.data()};
    if (!pair_writer::open_outputs(text_file, names))
        return command_line::failure;
    const long long clipped = write_samples(in, channel == 0 ? 0 : channel - 1, text_file[0].file);
    if (clipped < 0) {
        std::printf("%s: %s\n", in.path, sf_strerror(in.sound));
        pair_writer::abandon_outputs(text_file);
        return command_line::failure;
    }
    if (clipped > 0)
        std::printf("%s: warning: %lld sample%s past full scale, clipped\n", in.path, clipped,
                    clipped == 1 ? "" : "s");
    return pair_writer::replace_outputs(text_file) ? command_line::success : command_line::failure;
}

}  // namespace

int main(int argc, char** argv)
{
    command_line::say_when_out_of_memory("wavtext", stderr, command_line::failure,
                                         pair_writer::remove_temporary_files);
    pair_writer::catch_interruptions();
    if (const auto answered = command_line::answer_common_use(argc, argv, help, stdout))
        return *answered;
    int channel = 0;
    int first = 1;
    if (std::strcmp(argv[1], "--channel") == 0) {
        channel = argc > 2 ? channel_of(argv[2]) : 0;
        if (channel == 0) {
            std::printf("wavtext: --channel takes a channel's number, from 1\n");
            return command_line::wrong_use;
        }
        first = 3;
    }
    if (argc - first != 2) {
        command_line::print_usage(help, stdout);
        return command_line::wrong_use;
    }
    sound_input in{argv[first]};
    const int status = convert(in, channel, argv[first + 1]);
    close_sound(in);
    return status;
}
