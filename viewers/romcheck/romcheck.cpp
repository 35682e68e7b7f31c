/*
 * romcheck: compares a capture of what reached the DAC with the ROM that played it, and
 * says what the data path did to the samples: where in the ROM's loop the capture
 * starts, which ROM bit each capture bit carries (inverted, or stuck), the order a
 * word's samples arrive in, samples missing or repeated, and the first sample none of
 * that explains. The ROM is a ROM image with its define file, or a sample text file;
 * the capture a sample text file, or a VCD of the DAC's bus. Exit 0 where the capture
 * is the ROM in order, 1 where it is not, 2 where it can't tell, as diff does.
 */
#include "command_line.hpp"
#include "data_path.hpp"
#include "options.hpp"
#include "out_of_memory.hpp"
#include "report.hpp"
#include "rom_samples.hpp"
#include "say.hpp"
#include "vcd_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view what_it_does =
    "say what the data path did to the ROM's samples on their way to CAPTURE (- for standard "
    "input): a sample text file, or a VCD (a name ending in .vcd, or any with --vcd) with "
    "--signal (a vector, or 1-bit signals bit 0 first, comma-separated) sampled on the rising "
    "edges of --clock or each N time units, from time TIME on; --bits for a capture of ROM bits "
    "HI down to LO only; ROM is a ROM image (with DEFINE) or a sample text file; --json for a "
    "script";
constexpr command_line::program_help help{
    "romcheck",
    "[--json] [--vcd] [--signal NAMES (--clock NAME | --every N) [--from TIME]] [--bits HI:LO] ROM "
    "CAPTURE [DEFINE]",
    what_it_does, "the findings, the JSON keys, the messages and the exit status"};

// 0 where the capture is the ROM in order, 1 where it is not, 2 where romcheck can't tell.
constexpr int same = 0;
constexpr int differs = 1;
constexpr int trouble = 2;

struct check_options {
    bool json = false;
    bool vcd = false;  // the capture is a VCD, whatever its name
    const char* signal = nullptr;
    const char* clock = nullptr;
    const char* every = nullptr;
    const char* from = nullptr;
    const char* bits = nullptr;
    std::uint64_t period = 0;                 // every's time units, where given
    std::uint64_t first_time = 0;             // from's, where given
    int top_bit = romcheck::sample_bits - 1;  // the ROM bits the capture holds, bits's
    int low_bit = 0;
};

// How many bits the capture holds: 16, or fewer with --bits.
int capture_width(const check_options& options)
{
    return options.top_bit - options.low_bit + 1;
}

// The capture's name in messages: standard input is named as grep names it.
constexpr const char* standard_input = "(standard input)";

viewers::rom_samples rom;
std::array<std::uint16_t, romtext::rom_samples> rom_values;
// Made as large as the capture may need once it is opened, so that romcheck starts small.
std::vector<std::uint8_t> capture_text;
std::vector<std::uint16_t> capture;
std::array<romcheck::explanation, 8> found;

bool ends_with(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A ROM image given as the capture: the two swapped, or the capture forgotten.
bool capture_is_no_rom_image(const char* rom_path, const char* capture_path)
{
    if (!viewers::names_a_rom_image(capture_path))
        return true;
    if (viewers::names_a_rom_image(rom_path))
        std::fprintf(stderr, "romcheck: %s is a ROM image, not a capture (a sample text file or a VCD)\n",
                     capture_path);
    else
        std::fprintf(stderr, "romcheck: %s is a ROM image, and the ROM comes first: romcheck %s %s\n",
                     capture_path, capture_path, rom_path);
    return false;
}

// The names of a comma-separated list, at most romtext::bus_most_bits of them.
std::size_t split_names(std::string_view list, std::array<std::string_view, romtext::bus_most_bits>& names)
{
    std::size_t count = 0;
    for (;;) {
        const std::size_t comma = list.find(',');
        if (count == names.size() || list.substr(0, comma).empty())
            return 0;
        names[count++] = list.substr(0, comma);
        if (comma == std::string_view::npos)
            return count;
        list.remove_prefix(comma + 1);
    }
}

// Reads the ROM, and takes a narrower table's samples as the capture's full width: all
// of them where --bits is not given, and no bit past them where it is.
bool read_rom(const char* path, const char* define, check_options& options, std::int32_t& count)
{
    if (!viewers::read_rom_samples("romcheck", path, rom, viewers::file_kind::by_name))
        return false;
    if (options.bits == nullptr) {
        options.top_bit = rom.sample_bits - 1;
    } else if (options.top_bit >= rom.sample_bits) {
        std::fprintf(stderr, "romcheck: %s's samples are %d bits; --bits takes %d down to 0\n",
                     command_line::shown_name(path), rom.sample_bits, rom.sample_bits - 1);
        return false;
    }
    count = rom.count;
    if (define != nullptr) {
        const std::optional<romtext::rom_size> size = viewers::read_define(define);
        if (!size)
            return false;
        count = size->samples;
    }
    if (count == 0) {
        std::fprintf(stderr, "%s: no samples\n", command_line::shown_name(path));
        return false;
    }
    return true;
}

// The ROM's samples as a capture of the bits it holds sees them.
void take_rom_bits(std::int32_t count, const check_options& options)
{
    const unsigned mask = (1U << capture_width(options)) - 1;
    for (std::int32_t i = 0; i < count; ++i)
        rom_values[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>(viewers::sample_at(rom, i) >> options.low_bit & mask);
}

bool read_vcd_capture(const char* path, std::FILE* in, const check_options& options,
                      romcheck::capture_extent& extent)
{
    std::array<std::string_view, romtext::bus_most_bits> names;
    const std::size_t name_count = split_names(options.signal, names);
    if (name_count == 0) {
        std::fprintf(stderr, "romcheck: --signal names 1 to %zu signals, separated by commas\n",
                     romtext::bus_most_bits);
        return false;
    }
    const int width = capture_width(options);
    if (options.bits != nullptr && name_count > 1 && std::cmp_not_equal(name_count, width)) {
        std::fprintf(stderr, "romcheck: --signal names %zu pins, and --bits %s holds %d\n", name_count,
                     options.bits, width);
        return false;
    }
    romtext::vcd_sampling sampling{.bus = std::span{names.data(), name_count},
                                   .every = options.period,
                                   .from = options.first_time,
                                   .bits = options.bits != nullptr ? width : 0};
    if (options.clock != nullptr)
        sampling.clock = options.clock;
    romtext::vcd_refusal refusal;
    romtext::vcd_passed_over passed;
    const romtext::vcd_capture read = romtext::read_vcd(in, sampling, capture, refusal, passed);
    // The dump's own bytes, in a line passed over or a word refused, escaped as a name is.
    if (passed.lines > 0)
        std::fprintf(stderr, "%s:%ld: warning: %ld line%s before the VCD passed over, the first: %s\n",
                     command_line::shown_name(path), passed.first_line, passed.lines,
                     passed.lines == 1 ? "" : "s", command_line::shown_name(passed.first.data()));
    if (read.samples >= 0) {
        extent.samples = read.samples;
        extent.passed_over = passed.points;
        // A bus narrower than the ROM's samples, where --bits does not say which bits it
        // holds, holds the top ones, as a narrower DAC is wired; one wider than a narrower
        // table's samples holds bits the ROM has not.
        if (options.bits == nullptr && read.bus_bits > rom.sample_bits) {
            std::fprintf(stderr, "%s: the bus is %d bits, the ROM's samples %d\n",
                         command_line::shown_name(path), read.bus_bits, rom.sample_bits);
            return false;
        }
        if (options.bits == nullptr && read.bus_bits < rom.sample_bits)
            extent.declared_bits = read.bus_bits;
        return true;
    }
    command_line::say_at(stderr, path, refusal.line, command_line::shown_name(refusal.what.data()));
    return false;
}

// A dump of another form, known by its first bytes where they can be looked at without
// reading them (a file, not a pipe): said with the tool that writes a VCD of it, of FILE
// where it comes on standard input.
bool is_no_other_dump(const char* path, bool from_input, std::FILE* in)
{
    std::array<char, romtext::dump_head_bytes> head{};
    const ssize_t n = pread(fileno(in), head.data(), head.size(), 0);
    const romtext::foreign_dump* other =
        n > 0 ? romtext::foreign_dump_of({head.data(), static_cast<std::size_t>(n)}) : nullptr;
    if (other == nullptr)
        return true;
    std::fprintf(stderr, "romcheck: %s is %s, not a VCD: %s", command_line::shown_name(path), other->what,
                 other->tool_before_name);
    if (other->tool_after_name != nullptr)
        std::fprintf(stderr, "%s%s", from_input ? "FILE" : command_line::shown_name(path),
                     other->tool_after_name);
    std::fputc('\n', stderr);
    return false;
}

// A sample text capture of fewer bits (--bits's, or a narrower table's) holds no number
// past them.
bool capture_fits_bits(const char* path, std::int32_t samples, const check_options& options)
{
    const int width = capture_width(options);
    for (std::int32_t i = 0; i < samples; ++i) {
        if (capture[static_cast<std::size_t>(i)] >> width == 0)
            continue;
        std::fprintf(stderr, "%s: sample %d is %x, more than the %d bits of ", command_line::shown_name(path),
                     i, capture[static_cast<std::size_t>(i)], width);
        if (options.bits != nullptr)
            std::fprintf(stderr, "--bits %s\n", options.bits);
        else
            std::fprintf(stderr, "the ROM's samples\n");
        return false;
    }
    return true;
}

// The most samples a capture in in may hold: a sample text file's, two bytes a sample at
// least ("0 "); a VCD's or a stream's, romcheck's most.
std::size_t capture_room(std::FILE* in, bool vcd)
{
    struct stat status {};
    if (vcd || fstat(fileno(in), &status) != 0 || !S_ISREG(status.st_mode))
        return romcheck::capture_limit;
    return std::min(static_cast<std::size_t>(status.st_size) / 2 + 1, std::size_t{romcheck::capture_limit});
}

// The capture opened, standard input for "-", and refused where it is a dump of another
// form; nullptr where it can't be read.
std::FILE* open_capture(const char* capture_path)
{
    const bool from_input = std::strcmp(capture_path, "-") == 0;
    const char* path = from_input ? standard_input : capture_path;
    std::FILE* in = from_input ? stdin : viewers::open_viewed(path);
    if (in == nullptr || is_no_other_dump(path, from_input, in))
        return in;
    if (!from_input)
        std::fclose(in);
    return nullptr;
}

// Reads the open capture, and closes it.
bool read_capture(const char* capture_path, std::FILE* in, const check_options& options,
                  romcheck::capture_extent& extent)
{
    const bool from_input = in == stdin;
    const char* path = from_input ? standard_input : capture_path;
    bool read = false;
    capture.resize(capture_room(in, options.vcd));
    if (options.vcd) {
        read = read_vcd_capture(path, in, options, extent);
    } else {
        capture_text.resize(capture.size() * 2);
        const std::string holds = "romcheck compares at most " + std::to_string(romcheck::capture_limit);
        std::int32_t samples = 0;
        read = viewers::read_sample_text(path, in, capture_text, samples, holds.c_str());
        for (std::int32_t i = 0; read && i < samples; ++i)
            capture[static_cast<std::size_t>(i)] =
                static_cast<std::uint16_t>(capture_text[static_cast<std::size_t>(i) * 2] |
                                           capture_text[static_cast<std::size_t>(i) * 2 + 1] << 8);
        extent.samples = samples;
        read = read && capture_fits_bits(path, samples, options);
    }
    if (!from_input)
        std::fclose(in);
    if (read && extent.samples == 0) {
        std::fprintf(stderr, "%s: no samples\n", command_line::shown_name(path));
        return false;
    }
    return read;
}

// A whole number of the dump's time units, at least least.
bool read_time(const char* option, const char* value, std::uint64_t least, std::uint64_t& time)
{
    const std::optional<std::uint64_t> read = command_line::whole_number<std::uint64_t>(value);
    if (read && *read >= least) {
        time = *read;
        return true;
    }
    std::fprintf(stderr, "romcheck: %s takes a whole number of time units, %llu or more\n", option,
                 static_cast<unsigned long long>(least));
    return false;
}

// The diagnosis, into found. Without a define file, a ROM image plays all its words:
// where the capture is better explained by a loop of its data lines alone, it runs past
// them into the range's fill, which the define file would have left out.
std::size_t explain_capture(std::int32_t rom_count, bool whole_image, const check_options& options,
                            romcheck::capture_extent& extent)
{
    static std::array<romcheck::explanation, found.size()> looped;
    const std::span<const std::uint16_t> rom_span{rom_values.data(), static_cast<std::size_t>(rom_count)};
    const std::span<const std::uint16_t> capture_span{capture.data(),
                                                      static_cast<std::size_t>(extent.samples)};
    const int width = capture_width(options);
    const std::size_t explained = romcheck::explain(rom_span, capture_span, width, found);
    const std::int32_t data = rom.data_line_samples;
    if (!whole_image || data == 0 || data >= rom_count || romcheck::is_match(found[0]))
        return explained;
    const std::size_t in_loop =
        romcheck::explain(rom_span.first(static_cast<std::size_t>(data)), capture_span, width, looped);
    if (!romcheck::explains_better(looped[0], found[0]))
        return explained;
    std::copy_n(looped.begin(), in_loop, found.begin());
    extent.past_data_lines = data;
    return in_loop;
}

// The diagnosis on the ROM bits from low_bit up, as wide as the capture.
std::size_t explain_window(std::int32_t rom_count, bool whole_image, int low_bit, check_options& options,
                           romcheck::capture_extent& extent)
{
    options.low_bit = low_bit;
    options.top_bit = low_bit + extent.declared_bits - 1;
    extent.lowest_rom_bit = low_bit;
    extent.past_data_lines = 0;
    take_rom_bits(rom_count, options);
    return explain_capture(rom_count, whole_image, options, extent);
}

// A bus the dump declares narrower than the ROM's samples: on the top bits first, and
// where they leave it unexplained, on each lower window of bits, the one that explains
// it best kept, and named as moved.
std::size_t explain_declared_bus(std::int32_t rom_count, bool whole_image, check_options& options,
                                 romcheck::capture_extent& extent)
{
    static std::array<romcheck::explanation, found.size()> best;
    const int top_window = rom.sample_bits - extent.declared_bits;
    std::size_t kept = explain_window(rom_count, whole_image, top_window, options, extent);
    if (romcheck::is_match(found[0]) && extent.past_data_lines == 0)
        return kept;
    std::copy_n(found.begin(), kept, best.begin());
    romcheck::capture_extent best_extent = extent;
    for (int low = top_window - 1; low >= 0; --low) {
        romcheck::capture_extent tried = extent;
        const std::size_t n = explain_window(rom_count, whole_image, low, options, tried);
        if (romcheck::explains_better(found[0], best[0])) {
            std::copy_n(found.begin(), n, best.begin());
            kept = n;
            best_extent = tried;
            best_extent.window_moved = true;
        }
    }
    std::copy_n(best.begin(), kept, found.begin());
    extent = best_extent;
    return kept;
}

// HI:LO, the ROM bits a capture holds: 15 down to 0 at most.
bool read_bits(check_options& options)
{
    if (options.bits == nullptr)
        return true;
    const std::string_view text = options.bits;
    const std::size_t colon = text.find(':');
    const auto read_bit = [](std::string_view digits, int& bit) {
        const std::optional<int> n = command_line::whole_number<int>(digits);
        bit = n.value_or(-1);
        return bit >= 0 && bit < romcheck::sample_bits;
    };
    if (colon != std::string_view::npos && read_bit(text.substr(0, colon), options.top_bit) &&
        read_bit(text.substr(colon + 1), options.low_bit) && options.top_bit >= options.low_bit)
        return true;
    std::fprintf(
        stderr,
        "romcheck: --bits takes HI:LO, the ROM bits the capture holds, from 15 down to 0 (as 15:4)\n");
    return false;
}

// The options that sample a VCD, and their numbers.
bool check_sampling_options(check_options& options)
{
    if (options.clock != nullptr && options.every != nullptr) {
        std::fprintf(stderr, "romcheck: --clock NAME or --every N, not both\n");
        return false;
    }
    return (options.every == nullptr || read_time("--every", options.every, 1, options.period)) &&
           (options.from == nullptr || read_time("--from", options.from, 0, options.first_time));
}

// The options that read a VCD, given with a capture that is one.
bool check_vcd_options(const char* capture_path, check_options& options)
{
    const bool sampled = options.signal != nullptr || options.clock != nullptr || options.every != nullptr ||
                         options.from != nullptr;
    options.vcd = options.vcd || ends_with(capture_path, ".vcd");
    if (!options.vcd && sampled) {
        std::fprintf(stderr,
                     "romcheck: --signal, --clock, --every and --from read a VCD: a capture whose name "
                     "ends in .vcd, or any with --vcd\n");
        return false;
    }
    if (options.vcd &&
        (options.signal == nullptr || (options.clock == nullptr && options.every == nullptr))) {
        std::fprintf(stderr,
                     "romcheck: a VCD capture needs --signal NAMES and one of --clock NAME or --every N\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Out of memory is no finding: it is said with the status of what can't be read.
    command_line::end_when_out_of_memory("romcheck", stderr, trouble);
    std::array<command_line::option, 7> given{{{"--json"},
                                               {"--bits", true},
                                               {"--vcd"},
                                               {"--signal", true},
                                               {"--clock", true},
                                               {"--every", true},
                                               {"--from", true}}};
    const command_line::options_read read = command_line::read_options(argc, argv, given, help, stderr);
    if (read.answered)
        return *read.answered;
    check_options options{.json = command_line::option_named(given, "--json").value != nullptr,
                          .vcd = command_line::option_named(given, "--vcd").value != nullptr,
                          .signal = command_line::option_named(given, "--signal").value,
                          .clock = command_line::option_named(given, "--clock").value,
                          .every = command_line::option_named(given, "--every").value,
                          .from = command_line::option_named(given, "--from").value,
                          .bits = command_line::option_named(given, "--bits").value};
    if (read.operands < 2 || read.operands > 3) {
        command_line::print_usage(help, stderr);
        return trouble;
    }
    const char* rom_path = argv[1];
    const char* capture_path = argv[2];
    const char* define_path = read.operands == 3 ? argv[3] : nullptr;
    if (!capture_is_no_rom_image(rom_path, capture_path) || !check_sampling_options(options) ||
        !read_bits(options))
        return trouble;
    std::int32_t rom_count = 0;
    romcheck::capture_extent extent{.lowest_rom_bit = options.low_bit};
    if (!read_rom(rom_path, define_path, options, rom_count))
        return trouble;
    // Another form of dump is said before what the options would need of a VCD.
    std::FILE* const in = open_capture(capture_path);
    if (in == nullptr || !check_vcd_options(capture_path, options) ||
        !read_capture(capture_path, in, options, extent))
        return trouble;
    const bool whole_image = define_path == nullptr;
    std::size_t explained = 0;
    if (extent.declared_bits > 0) {
        explained = explain_declared_bus(rom_count, whole_image, options, extent);
    } else {
        take_rom_bits(rom_count, options);
        explained = explain_capture(rom_count, whole_image, options, extent);
    }
    const std::span<const romcheck::explanation> diagnosis{found.data(), explained};
    viewers::begin_showing();
    if (options.json)
        romcheck::print_json(diagnosis, extent);
    else
        romcheck::print_findings(diagnosis, extent);
    if (!viewers::end_showing("romcheck", "the findings"))
        return trouble;
    return romcheck::in_order(found[0], extent) ? same : differs;
}
