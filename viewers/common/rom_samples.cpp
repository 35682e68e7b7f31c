/*
 * Loads a viewer's input into a store of two-byte samples and frames the viewer's output.
 * read_rom_samples opens the file through open_viewed, then chooses between the MIF path and the
 * sample text path; both fill the same rom_samples, so callers need not know which file they had.
 * Failures are told on standard error and come back as false, null or an empty optional. The only
 * state kept between calls is the output buffer, which begin_showing hands to stdout and
 * end_showing flushes.
 */
#include "rom_samples.hpp"

#include "other_inputs.hpp"

#include "out_of_memory.hpp"
#include "path_walk.hpp"
#include "sample_reader.hpp"
#include "say.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace viewers {

namespace {

// Has static storage because stdout goes on using it after begin_showing returns, up to the flush
// at exit.
std::array<char, std::size_t{64} * 1024> shown_buffer;

bool ends_with(std::string_view text, std::string_view end)
{
    // The size test comes first: without it a text shorter than end would wrap the unsigned
    // subtraction, and substr would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// On a refusal samples is left untouched. The stream stays open either way; read_rom_samples
// closes it.
bool read_rom_image(const char* program, const char* path, std::FILE* in, rom_samples& samples)
{
    // The shape keeps only a pointer to this text, so the array has to outlive the read_mif call.
    // A long program name is cut to 63 characters.
    std::array<char, 64> whose;
    std::snprintf(whose.data(), whose.size(), "%s's", program);
    const romtext::mif_shape shape{.width = romtext::word_bits,
                                   .depth = romtext::rom_samples,
                                   .whose = whose.data(),
                                   .lane_bits = romtext::sample_bits};
    romtext::mif_image image;
    romtext::mif_refusal refusal;
    if (!romtext::read_mif(in, image, refusal, &shape)) {
        command_line::say_at(stderr, path, refusal.line, refusal.what.data());
        return false;
    }
    // Lanes of 16 bits: a word's bytes, lowest first, are its samples, lowest first, as
    // a row of the store. A sample a word: its one or two bytes, the second 0 for one.
    const std::int32_t lanes = std::max(image.width / romtext::sample_bits, 1);
    // At 16 bits or in lanes the image's bytes already lie as the store wants them, so they are
    // copied whole. A width of 8 gives 8 / 16 = 0, raised to 1 lane, and goes to the loop instead.
    if (lanes > 1 || image.width == romtext::sample_bits) {
        std::copy(image.words.begin(), image.words.end(), samples.store.begin());
    } else {
        // Each word gets a stride of two bytes: word 3 goes to bytes 6 and 7. With one byte a
        // word, byte 7 is not written, so the store must already hold 0 there.
        for (std::int32_t a = 0; a < image.depth; ++a)
            for (std::size_t b = 0; b < image.word_bytes; ++b)
                samples.store[static_cast<std::size_t>(a) * 2 + b] = image.word(a)[b];
    }
    // For the full ROM, 8192 words of 16 lanes make 131072 samples.
    samples.count = image.depth * lanes;
    samples.sample_bits = std::min(image.width, romtext::sample_bits);
    samples.word_bits = image.width;
    samples.words = image.depth;
    // Searching from the back finds the last flagged word, and rend() - last is its index plus
    // one. If that is word 9 of 16 lanes, the result is 10 * 16 = 160 samples; with no word
    // flagged it is 0.
    const auto last = std::find(image.from_data_line.rbegin(), image.from_data_line.rend(), 1);
    samples.data_line_samples = static_cast<std::int32_t>(image.from_data_line.rend() - last) * lanes;
    return true;
}

}  // namespace

std::FILE* open_viewed(const char* path)
{
    paths::followed_path followed;
    std::FILE* in = paths::open_input(path, followed);
    // errno is tested straight after the open, before another library call can change it.
    if (in == nullptr && errno == ENOMEM)
        command_line::end_out_of_memory();
    if (in == nullptr) {
        std::fprintf(stderr, "Can't open %s\n", command_line::shown_name(path));
        paths::say_refused_input(stderr, followed);
    }
    return in;
}

// The comparison is case-sensitive: a name ending in ".MIF" is read as sample text unless the
// caller passes file_kind::rom_image.
bool names_a_rom_image(const char* path)
{
    return ends_with(path, ".mif");
}

namespace {

bool is_regular_file(const std::string& name)
{
    struct stat status {};
    // stat follows links, so a link to a regular file counts, while a directory does not.
    return stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Where a name opens nothing: the sample text named without its ".txt", as romweave is
// given it, and the ROM image romweave made, where the layout has one.
void hint_unopened(const char* program, const char* path)
{
    const std::string text = std::string{path} + romtext::sample_text_suffix;
    // Stays silent unless adding the suffix leads to a real file, so the hint never suggests a
    // name that is not there.
    if (std::string_view{path}.ends_with(romtext::sample_text_suffix) || !is_regular_file(text))
        return;
    std::fprintf(stderr, "%s reads the sample text by its whole name: %s %s\n", program, program,
                 command_line::shown_name(text));
    if (is_regular_file(std::string{romtext::rom_image_path}))
        std::fprintf(stderr, "or the ROM image romweave made of it: %s %.*s\n", program,
                     static_cast<int>(romtext::rom_image_path.size()), romtext::rom_image_path.data());
}

// Where a file read as sample text is not: a sound, or a VCD, named for what it is.
void hint_other_input(const char* program, const char* path)
{
    const std::string_view name = path;
    // The value is the length of the ending, 0 for none: an ending of 4 on a name of 10 characters
    // leaves a stem of 6.
    if (const std::size_t ending = romtext::sound_ending(name); ending > 0) {
        const std::string stem{name.substr(0, name.size() - ending)};
        std::fprintf(stderr, "%s is a sound file: first wavtext %s %s, then %s %s%s\n",
                     command_line::shown_name(path), command_line::shown_name(path),
                     command_line::shown_name(stem), program, command_line::shown_name(stem),
                     romtext::sample_text_suffix);
    } else if (romtext::names_a_vcd(name)) {
        std::fprintf(stderr, "%s is a VCD: romcheck reads it, as a capture of what reached the DAC\n",
                     command_line::shown_name(path));
    }
}

}  // namespace

bool read_rom_samples(const char* program, const char* path, rom_samples& samples, file_kind kind)
{
    std::FILE* in = open_viewed(path);
    if (in == nullptr) {
        hint_unopened(program, path);
        return false;
    }
    const bool image = kind == file_kind::rom_image || names_a_rom_image(path);
    const std::string holds = "the ROM holds " + std::to_string(romtext::rom_samples);
    const bool read = image ? read_rom_image(program, path, in, samples)
                            : read_sample_text(path, in, samples.store, samples.count, holds.c_str());
    if (read && !image)
        samples.data_line_samples = samples.count;
    // Only a failed text read gets this hint, since a MIF is refused with its own line and reason.
    if (!read && !image)
        hint_other_input(program, path);
    std::fclose(in);
    return read;
}

bool read_sample_text(const char* path, std::FILE* in, std::span<std::uint8_t> store, std::int32_t& count,
                      const char* holds)
{
    const romtext::sample_reading reading = romtext::read_samples(in, store);
    switch (reading.outcome) {
    case romtext::reading_outcome::samples_read:
        // Two bytes make a sample, so 10 bytes count as 5. The other outcomes leave count as it
        // was.
        count = reading.byte_count / 2;
        return true;
    case romtext::reading_outcome::not_a_number:
        command_line::say_at(stderr, path, reading.line, "not a hexadecimal number");
        return false;
    case romtext::reading_outcome::too_many_samples:
        std::fprintf(stderr, "%s: more than %zu samples; %s\n", command_line::shown_name(path),
                     store.size() / 2, holds);
        return false;
    case romtext::reading_outcome::unreadable:
        break;
    }
    std::fprintf(stderr, "Can't read %s\n", command_line::shown_name(path));
    return false;
}

void begin_showing()
{
    // Must run before any output, as setvbuf is only valid on a stream not yet used.
    std::setvbuf(stdout, shown_buffer.data(), _IOFBF, shown_buffer.size());
}

bool end_showing(const char* program, const char* what)
{
    // Both tests are needed: a write that failed earlier, when the buffer filled, leaves the error
    // flag set even if this last flush succeeds.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return true;
    std::fprintf(stderr, "%s: can't write %s: %s\n", program, what, std::strerror(errno));
    return false;
}

std::optional<romtext::rom_size> read_define(const char* path)
{
    std::FILE* in = open_viewed(path);
    if (in == nullptr)
        return std::nullopt;
    // romweave's line, and room to tell a longer one.
    std::array<char, 64> line{};
    // At most 63 bytes are taken, and length bounds the view, since fread adds no terminator.
    const std::size_t length = std::fread(line.data(), 1, line.size() - 1, in);
    std::fclose(in);
    std::string_view text{line.data(), length};
    constexpr std::string_view directive = "`define ";
    if (text.starts_with(directive)) {
        text.remove_prefix(directive.size());
        // Trailing line ends and spaces go, so a file with CRLF endings matches too. What remains
        // has to equal a macro exactly; a comment after the name makes the file refused.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.remove_suffix(1);
        for (const romtext::rom_size& size : romtext::rom_sizes)
            if (text == size.macro)
                return size;
    }
    std::fprintf(stderr,
                 "%s: not a memory-size define file (`define MEMSIZE_128SPS to `define MEMSIZE_128KSPS)\n",
                 path);
    return std::nullopt;
}

}  // namespace viewers
