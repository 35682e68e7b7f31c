#include "sound_log.hpp"

#include <array>
#include <charconv>
#include <sndfile.h>

namespace sound {

namespace {

// A data length at or above this, or 0, is one a program writing to a pipe could not
// go back to fill in (sox leaves 0x7ffff000, others 0xffffffff).
constexpr long long placeholder_length = 0x7f000000;

struct sample_size {
    int subtype;
    int bytes;
};

// The bytes of one sample of a subtype of fixed size; the others (ADPCM, GSM, ...) pack
// frames in blocks, and their header gives frames in a chunk of its own.
constexpr std::array<sample_size, 9> sample_sizes{{{SF_FORMAT_PCM_S8, 1},
                                                   {SF_FORMAT_PCM_U8, 1},
                                                   {SF_FORMAT_ULAW, 1},
                                                   {SF_FORMAT_ALAW, 1},
                                                   {SF_FORMAT_PCM_16, 2},
                                                   {SF_FORMAT_PCM_24, 3},
                                                   {SF_FORMAT_PCM_32, 4},
                                                   {SF_FORMAT_FLOAT, 4},
                                                   {SF_FORMAT_DOUBLE, 8}}};

std::string_view without_leading_spaces(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : line.substr(first);
}

// The number at the start of text, after any spaces; none where there is none.
std::optional<long long> number_at(std::string_view text)
{
    text = without_leading_spaces(text);
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc{})
        return std::nullopt;
    return n;
}

// The number after the first ":" of a line.
std::optional<long long> value_of(std::string_view line)
{
    const std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::nullopt : number_at(line.substr(colon + 1));
}

// The number after "marker" in a line.
std::optional<long long> number_after(std::string_view line, std::string_view marker)
{
    const std::size_t at = line.find(marker);
    return at == std::string_view::npos ? std::nullopt : number_at(line.substr(at + marker.size()));
}

// Calls look(line) on each line of the log, without its leading spaces.
template <typename Look>
void each_line(std::string_view log, Look look)
{
    while (!log.empty()) {
        const std::size_t end = log.find('\n');
        look(without_leading_spaces(log.substr(0, end)));
        if (end == std::string_view::npos)
            return;
        log.remove_prefix(end + 1);
    }
}

bool is_data_chunk_line(std::string_view line)
{
    return line.starts_with("data :") || line.starts_with("Data Size ") || line.starts_with("SSND :");
}

std::optional<long long> bytes_a_frame(int format, int channels)
{
    for (const sample_size& s : sample_sizes)
        if (s.subtype == (format & SF_FORMAT_SUBMASK))
            return static_cast<long long>(s.bytes) * channels;
    return std::nullopt;
}

}  // namespace

std::optional<header_length> length_cut_short(std::string_view log, int format, int channels)
{
    header_length found;
    bool cut_short = false;
    bool aiff = false;
    std::optional<long long> frames_given;
    each_line(log, [&](std::string_view line) {
        if (!cut_short && is_data_chunk_line(line)) {
            const auto bytes = value_of(line);
            const auto held = number_after(line, "(should be ");
            if (bytes && held && *held < *bytes && *bytes < placeholder_length && *held >= 0) {
                cut_short = true;
                aiff = line.starts_with("SSND");
                found.bytes = *bytes;
                found.bytes_held = *held;
            }
        } else if (line.starts_with("*** Frame count read from 'COMM' chunk (")) {
            frames_given = number_after(line, "(");
        } else if (line.starts_with("frames  :")) {
            frames_given = value_of(line);
        }
    });
    if (!cut_short)
        return std::nullopt;
    const auto frame_bytes = bytes_a_frame(format, channels);
    if (frames_given)
        found.frames = *frames_given;
    else if (aiff)
        return std::nullopt;  // its chunk's bytes are not the sound's alone
    else if (frame_bytes)
        found.frames = found.bytes / *frame_bytes;
    return found;
}

const char* why_header_refused(std::string_view log)
{
    int data_chunks = 0;
    bool rate_zero = false;
    each_line(log, [&](std::string_view line) {
        if (line.starts_with("data :"))
            ++data_chunks;
        else if (line.starts_with("Sample rate :"))
            rate_zero = value_of(line) == 0;
    });
    if (rate_zero)
        return "the header gives a sample rate of 0";
    if (data_chunks > 1)
        return "two data chunks; a WAV file holds one";
    return nullptr;
}

}  // namespace sound
