/*
 * wavtext: reads a sound file (WAV, FLAC, AIFF, Ogg, ... as libsndfile reads them) and
 * writes its samples as the sample text file NAME.txt that romweave reads, one sample a
 * line in four hexadecimal digits, in the ROM's offset binary. The file is replaced
 * whole, or not at all, as the generators' are; a sound that can't be read to its end
 * replaces nothing.
 */
#include "command_line.hpp"
#include "exit_status.hpp"
#include "hex_digits.hpp"
#include "interruptions.hpp"
#include "options.hpp"
#include "out_of_memory.hpp"
#include "outputs.hpp"
#include "path_walk.hpp"
#include "rom_shape.hpp"
#include "sample_reader.hpp"
#include "say.hpp"
#include "sound_file.hpp"
#include "sound_log.hpp"
#include "sound_samples.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

namespace {

constexpr std::string_view what_it_does =
    "write the samples of the sound file SOUND into NAME.txt, one a line in the ROM's offset binary; "
    "16-bit samples exact, others rounded to the nearest; the first channel, or channel N (from 1); "
    "--fit up pads a sound of no ROM size with mid-scale (8000) to the next size, --fit down cuts "
    "it to the size below";
constexpr command_line::program_help help{"wavtext", "[--channel N] [--fit up|down] SOUND NAME", what_it_does,
                                          "the rounding, the messages and the exit status"};

std::array<pair_writer::output_file, 1> text_file;

// One block of frames at a time, every channel's sample of each, made the ROM's samples
// (up to one past what the ROM holds, and whether each was clipped) before any is
// written, so that the text can be fitted to a ROM size.
constexpr std::size_t block_values = 65536;
std::array<double, block_values> sound_block;
std::array<std::uint16_t, romtext::rom_samples + 1> rom_block;
std::array<bool, romtext::rom_samples + 1> clipped_block;
std::array<char, block_values * 5> text_block;

// What a reading of the sound found.
struct sound_reading {
    long long frames = 0;
};

// How a sound of no ROM size is made one: not at all, padded with mid-scale to the next
// size, or cut to the size below.
enum class rom_fit { none, up, down };

constexpr std::uint16_t mid_scale = 0x8000;

// The samples the text holds: the first kept of those read, then padding of mid-scale.
struct fitted_text {
    std::int32_t kept = 0;
    std::int32_t padding = 0;
};

// The ending of a count's noun: "1 frame", "2 frames".
const char* plural(long long n)
{
    return n == 1 ? "" : "s";
}

// The ROM sizes either side of frames (none where there is none); above is frames
// itself where frames is a ROM size.
struct nearest_sizes {
    const romtext::rom_size* below = nullptr;
    const romtext::rom_size* above = nullptr;
};

nearest_sizes sizes_near(long long frames)
{
    nearest_sizes near;
    for (const romtext::rom_size& size : romtext::rom_sizes) {
        if (size.samples < frames)
            near.below = &size;
        else if (near.above == nullptr)
            near.above = &size;
    }
    return near;
}

// "SOUND: warning: 1000 frames are no ROM size; the nearest are 512 and 1024", and the
// next line the two fits; or, fitted, what the fit did in place of the nearest. frames
// is -1 for a sound cut down whose length is not known.
void warn_of_size(const char* path, long long frames, rom_fit fit, const fitted_text& text)
{
    const nearest_sizes near = sizes_near(frames);
    if (near.above != nullptr && near.above->samples == frames)
        return;
    const char* shown = command_line::shown_name(path);
    if (fit == rom_fit::up) {
        std::printf(
            "%s: warning: %lld frame%s %s no ROM size; padded with %d samples of 8000 to %d (--fit up)\n",
            shown, frames, plural(frames), frames == 1 ? "is" : "are", text.padding,
            text.kept + text.padding);
        return;
    }
    if (fit == rom_fit::down) {
        if (frames < 0)
            std::printf("%s: warning: more than %d frames; cut to %d (--fit down)\n", shown,
                        romtext::rom_samples, text.kept);
        else if (frames > romtext::rom_samples)
            std::printf(
                "%s: warning: %lld frames are more than the ROM holds; cut to %d, the last %lld left out "
                "(--fit down)\n",
                shown, frames, text.kept, frames - text.kept);
        else
            std::printf(
                "%s: warning: %lld frames are no ROM size; cut to %d, the last %lld left out (--fit down)\n",
                shown, frames, text.kept, frames - text.kept);
        return;
    }
    std::printf("%s: warning: %lld frame%s %s no ROM size; the nearest ", shown, frames, plural(frames),
                frames == 1 ? "is" : "are");
    if (near.below == nullptr)
        std::printf("is %d\n", near.above->samples);
    else
        std::printf("are %d and %d\n", near.below->samples, near.above->samples);
    std::printf("%s: --fit up pads it with 8000 to %d", shown, near.above->samples);
    if (near.below != nullptr)
        std::printf(", --fit down cuts it to %d", near.below->samples);
    std::printf("\n");
}

// The text a reading of frames makes under fit; kept 0 where --fit down finds no size
// below, after saying so.
fitted_text fit_text(const char* path, long long frames, rom_fit fit)
{
    const nearest_sizes near = sizes_near(frames);
    const auto all = static_cast<std::int32_t>(std::min<long long>(frames, romtext::rom_samples));
    if (fit == rom_fit::up && near.above != nullptr)
        return {all, near.above->samples - all};
    if (fit != rom_fit::down || (near.above != nullptr && near.above->samples == frames))
        return {all, 0};
    if (near.below == nullptr) {
        std::printf("%s: %lld frame%s, fewer than the smallest ROM size, %d: --fit up pads it to that\n",
                    command_line::shown_name(path), frames, plural(frames), romtext::rom_sizes[0].samples);
        return {};
    }
    return {near.below->samples, 0};
}

// Writes the text: its kept samples, then its padding, one a line.
void write_text(std::FILE* out, const fitted_text& text)
{
    const std::size_t total = static_cast<std::size_t>(text.kept) + static_cast<std::size_t>(text.padding);
    const std::size_t a_block = text_block.size() / 5;
    for (std::size_t first = 0; first < total; first += a_block) {
        char* p = text_block.data();
        for (std::size_t i = first; i < std::min(total, first + a_block); ++i) {
            const std::uint16_t value = i < static_cast<std::size_t>(text.kept) ? rom_block[i] : mid_scale;
            p = romtext::put_byte_digits(p, static_cast<std::uint8_t>(value >> 8));
            p = romtext::put_byte_digits(p, static_cast<std::uint8_t>(value));
            *p++ = '\n';
        }
        std::fwrite(text_block.data(), 1, static_cast<std::size_t>(p - text_block.data()), out);
    }
}

// Where the sound gave fewer frames than its header names: "SOUND: warning: 1978 frames
// read; the header gives 4096".
void warn_of_cut(const sound::sound_file& in, long long frames)
{
    const char* path = in.path;
    if (in.info.frames != SF_COUNT_MAX && frames < in.info.frames) {
        std::printf("%s: warning: %lld frame%s read; the header gives %lld\n", command_line::shown_name(path),
                    frames, plural(frames), static_cast<long long>(in.info.frames));
        return;
    }
    const auto cut = sound::length_cut_short(sound::log_of(in.sound), in.info.format, in.info.channels);
    if (!cut)
        return;
    if (cut->frames > frames)
        std::printf("%s: warning: %lld frame%s read; the header gives %lld\n", command_line::shown_name(path),
                    frames, plural(frames), cut->frames);
    else if (cut->frames < 0)
        std::printf(
            "%s: warning: %lld frame%s read; the header gives %lld bytes of sound, the file holds %lld\n",
            command_line::shown_name(path), frames, plural(frames), cut->bytes, cut->bytes_held);
}

// A sample that is no number ends the reading: the sound is damaged. Samples are
// numbered from 0, as the ROM's addresses are.
bool say_not_finite(const char* path, long long sample, double x)
{
    std::printf("%s: sample %lld is %s; the sound is damaged\n", command_line::shown_name(path), sample,
                std::isnan(x) ? "not a number (NaN)" : "infinite");
    return false;
}

// Reads channel's samples into rom_block, to the end of what the sound holds or to one
// frame past what the ROM holds; false where the sound can't be read so far, after
// saying why.
bool read_samples(sound::sound_file& in, int channel, sound_reading& read)
{
    const auto channels = static_cast<std::size_t>(in.info.channels);
    const long long frames_a_block = static_cast<long long>(block_values / channels);
    while (read.frames <= romtext::rom_samples) {
        const long long wanted = std::min(frames_a_block, romtext::rom_samples + 1 - read.frames);
        const sf_count_t got =
            sound::read_frames(in, std::span{sound_block}.first(static_cast<std::size_t>(wanted) * channels));
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (sf_count_t f = 0; f < got; ++f) {
            const double x =
                sound_block[static_cast<std::size_t>(f) * channels + static_cast<std::size_t>(channel)];
            if (!std::isfinite(x))
                return say_not_finite(in.path, read.frames + f, x);
            const sound::rom_sample s = sound::from_float(x);
            rom_block[static_cast<std::size_t>(read.frames + f)] = s.value;
            clipped_block[static_cast<std::size_t>(read.frames + f)] = s.clipped;
        }
        read.frames += got;
    }
    return true;
}

// The channel --channel N names, from 1; 0 where N is no number from 1.
int channel_of(const char* text)
{
    const std::optional<int> n = command_line::whole_number<int>(text);
    return n && *n > 0 ? *n : 0;
}

// Refuses the sound before any output is opened: a channel it lacks, or more frames
// than the ROM holds by its header, unless it is to be cut.
int check_sound(const sound::sound_file& in, int channel, rom_fit fit)
{
    const SF_INFO& info = in.info;
    if (channel > info.channels) {
        std::printf("%s has %d channel%s; there is no channel %d\n", command_line::shown_name(in.path),
                    info.channels, plural(info.channels), channel);
        return command_line::wrong_use;
    }
    if (static_cast<std::size_t>(info.channels) > block_values) {
        std::printf("%s: %d channels; wavtext reads at most %zu\n", command_line::shown_name(in.path),
                    info.channels, block_values);
        return command_line::failure;
    }
    if (fit != rom_fit::down && info.frames != SF_COUNT_MAX && info.frames > romtext::rom_samples) {
        std::printf("%s: %lld frames; the ROM holds %d\n", command_line::shown_name(in.path),
                    static_cast<long long>(info.frames), romtext::rom_samples);
        return command_line::failure;
    }
    return command_line::success;
}

// Refuses what was read where it can't go into the ROM: nothing, or too much to be
// cut.
bool check_reading(const char* path, const sound_reading& read, rom_fit fit)
{
    if (read.frames == 0)
        std::printf("%s: no frame of sound could be read from it\n", command_line::shown_name(path));
    else if (read.frames > romtext::rom_samples && fit != rom_fit::down)
        std::printf("%s: more than %d frames; the ROM holds %d\n", command_line::shown_name(path),
                    romtext::rom_samples, romtext::rom_samples);
    return read.frames > 0 && (read.frames <= romtext::rom_samples || fit == rom_fit::down);
}

// Where the sound can't be opened but the name is a file, the two came the wrong way
// round, as "wavtext tone tone.wav" has them.
void hint_order(const char* sound, const char* name)
{
    struct stat status {};
    if (stat(name, &status) == 0 && S_ISREG(status.st_mode))
        std::printf("%s is a file: the sound comes first, as in wavtext %s %s\n",
                    command_line::shown_name(name), command_line::shown_name(name),
                    command_line::shown_name(sound));
}

int convert(sound::sound_file& in, int channel, rom_fit fit, const char* name)
{
    if (!sound::open_sound(in)) {
        if (in.file == nullptr)  // not opened at all: no sound of another form
            hint_order(in.path, name);
        return command_line::failure;
    }
    if (const int refused = check_sound(in, channel, fit); refused != command_line::success)
        return refused;
    if (channel == 0 && in.info.channels > 1)
        std::printf("%s: warning: %d channels; wavtext takes channel 1 (--channel N takes another)\n",
                    command_line::shown_name(in.path), in.info.channels);

    paths::path_name text_name;
    if (!paths::name_followed_by(text_name, name, romtext::sample_text_suffix)) {
        std::printf("Can't write %s%s: the name is too long\n", command_line::shown_name(name),
                    romtext::sample_text_suffix);
        return command_line::failure;
    }
    const std::array<const char*, 1> names{text_name.data()};
    if (!pair_writer::open_outputs(text_file, names))
        return command_line::failure;
    sound_reading read;
    if (!read_samples(in, channel == 0 ? 0 : channel - 1, read) || !check_reading(in.path, read, fit)) {
        pair_writer::abandon_outputs(text_file);
        return command_line::failure;
    }
    const fitted_text text = fit_text(in.path, read.frames, fit);
    if (text.kept == 0) {
        pair_writer::abandon_outputs(text_file);
        return command_line::failure;
    }
    write_text(text_file[0].file, text);
    // Cut down, the reading stopped one frame past the ROM: the header tells how long
    // the sound is, where it does.
    const bool stopped = read.frames > romtext::rom_samples;
    if (!stopped)
        warn_of_cut(in, read.frames);
    const long long frames = !stopped ? read.frames : in.info.frames != SF_COUNT_MAX ? in.info.frames : -1;
    warn_of_size(in.path, frames, fit, text);
    const auto clipped = std::count(clipped_block.begin(), clipped_block.begin() + text.kept, true);
    if (clipped > 0)
        std::printf("%s: warning: %td sample%s past full scale, clipped\n", command_line::shown_name(in.path),
                    clipped, plural(clipped));
    return pair_writer::replace_outputs(text_file) ? command_line::success : command_line::failure;
}

// The fit --fit names: none without it; nothing where it names none.
std::optional<rom_fit> fit_of(const char* text)
{
    if (text == nullptr)
        return rom_fit::none;
    if (std::strcmp(text, "up") == 0)
        return rom_fit::up;
    if (std::strcmp(text, "down") == 0)
        return rom_fit::down;
    return std::nullopt;
}

// "wavtext tone.wav tone.txt" would write tone.txt.txt: refused, with the command meant.
bool refuse_name_with_suffix(const char* channel, const char* fit, const char* sound, const char* name)
{
    std::string_view stem = name;
    if (!stem.ends_with(romtext::sample_text_suffix))
        return false;
    stem.remove_suffix(std::strlen(romtext::sample_text_suffix));
    std::printf("wavtext: %s ends in %s; the text would be %s%s\n", command_line::shown_name(name),
                romtext::sample_text_suffix, command_line::shown_name(name), romtext::sample_text_suffix);
    std::printf("%swavtext%s%s%s%s %s %s\n", romtext::name_goes_without_suffix,
                channel != nullptr ? " --channel " : "", channel != nullptr ? channel : "",
                fit != nullptr ? " --fit " : "", fit != nullptr ? fit : "", command_line::shown_name(sound),
                command_line::shown_name(stem));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    command_line::say_when_out_of_memory("wavtext", stderr, command_line::failure,
                                         pair_writer::remove_temporary_files);
    pair_writer::catch_interruptions();
    std::array<command_line::option, 2> options{{{"--channel", true}, {"--fit", true}}};
    const command_line::options_read read = command_line::read_options(argc, argv, options, help, stdout);
    if (read.answered)
        return *read.answered;
    const char* channel_text = command_line::option_named(options, "--channel").value;
    const int channel = channel_text != nullptr ? channel_of(channel_text) : 0;
    if (channel_text != nullptr && channel == 0) {
        std::printf("wavtext: --channel takes a channel's number, from 1\n");
        return command_line::wrong_use;
    }
    const char* fit_name = command_line::option_named(options, "--fit").value;
    const std::optional<rom_fit> fit = fit_of(fit_name);
    if (!fit) {
        std::printf("wavtext: --fit takes up (pad to the next ROM size) or down (cut to the one below)\n");
        return command_line::wrong_use;
    }
    if (read.operands != 2) {
        command_line::print_usage(help, stdout);
        return command_line::wrong_use;
    }
    if (refuse_name_with_suffix(channel_text, fit_name, argv[1], argv[2]))
        return command_line::wrong_use;
    sound::sound_file in{argv[1]};
    const int status = convert(in, channel, *fit, argv[2]);
    sound::close_sound(in);
    return status;
}
