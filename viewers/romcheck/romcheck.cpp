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
#include "vcd_reader.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view what_it_does =
    "say what the data path did to the ROM's samples on their way to CAPTURE (- for standard "
    "input): a sample text file, or a VCD (a name ending in .vcd, or any with --vcd) with "
    "--signal (a vector, or 1-bit signals bit 0 first, comma-separated) sampled on the rising "
    "edges of --clock or each N time units, from time TIME on; ROM is a ROM image (with DEFINE) "
    "or a sample text file; --json for a script";
constexpr command_line::program_help help{
    "romcheck",
    "[--json] [--vcd] [--signal NAMES (--clock NAME | --every N) [--from TIME]] ROM CAPTURE [DEFINE]",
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
    std::uint64_t period = 0;      // every's time units, where given
    std::uint64_t first_time = 0;  // from's, where given
};

// The capture's name in messages: standard input is named as grep names it.
constexpr const char* standard_input = "(standard input)";

viewers::rom_samples rom;
std::array<std::uint16_t, romtext::rom_samples> rom_values;
std::array<std::uint8_t, std::size_t{romcheck::capture_limit} * 2> capture_text;
std::array<std::uint16_t, romcheck::capture_limit> capture;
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

bool read_rom(const char* path, const char* define, std::int32_t& count)
{
    if (!viewers::read_rom_samples("romcheck", path, rom, viewers::file_kind::by_name))
        return false;
    count = rom.count;
    if (define != nullptr) {
        const std::optional<romtext::rom_size> size = viewers::read_define(define);
        if (!size)
            return false;
        count = size->samples;
    }
    if (count == 0) {
        std::fprintf(stderr, "%s: no samples\n", path);
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i)
        rom_values[static_cast<std::size_t>(i)] = viewers::sample_at(rom, i);
    return true;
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
    romtext::vcd_sampling sampling{
        .bus = std::span{names.data(), name_count}, .every = options.period, .from = options.first_time};
    if (options.clock != nullptr)
        sampling.clock = options.clock;
    romtext::vcd_refusal refusal;
    romtext::vcd_passed_over passed;
    const std::int64_t count = romtext::read_vcd(in, sampling, capture, refusal, passed);
    if (passed.lines > 0)
        std::fprintf(stderr, "%s:%ld: warning: %ld line%s before the VCD passed over, the first: %s\n", path,
                     passed.first_line, passed.lines, passed.lines == 1 ? "" : "s", passed.first.data());
    if (count >= 0) {
        extent = {.samples = count, .passed_over = passed.points};
        return true;
    }
    if (refusal.line == 0)
        std::fprintf(stderr, "%s: %s\n", path, refusal.what.data());
    else
        std::fprintf(stderr, "%s:%ld: %s\n", path, refusal.line, refusal.what.data());
    return false;
}

bool read_capture(const char* capture_path, const check_options& options, romcheck::capture_extent& extent)
{
    const bool from_input = std::strcmp(capture_path, "-") == 0;
    const char* path = from_input ? standard_input : capture_path;
    std::FILE* in = from_input ? stdin : viewers::open_viewed(path);
    if (in == nullptr)
        return false;
    bool read = false;
    if (options.vcd) {
        read = read_vcd_capture(path, in, options, extent);
    } else {
        const std::string holds = "romcheck compares at most " + std::to_string(romcheck::capture_limit);
        std::int32_t samples = 0;
        read = viewers::read_sample_text(path, in, capture_text, samples, holds.c_str());
        for (std::int32_t i = 0; read && i < samples; ++i)
            capture[static_cast<std::size_t>(i)] =
                static_cast<std::uint16_t>(capture_text[static_cast<std::size_t>(i) * 2] |
                                           capture_text[static_cast<std::size_t>(i) * 2 + 1] << 8);
        extent.samples = samples;
    }
    if (!from_input)
        std::fclose(in);
    if (read && extent.samples == 0) {
        std::fprintf(stderr, "%s: no samples\n", path);
        return false;
    }
    return read;
}

// A whole number of the dump's time units, at least least.
bool read_time(const char* option, const char* value, std::uint64_t least, std::uint64_t& time)
{
    const std::string_view text = value;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), time);
    if (error == std::errc{} && end == text.data() + text.size() && time >= least)
        return true;
    std::fprintf(stderr, "romcheck: %s takes a whole number of time units, %llu or more\n", option,
                 static_cast<unsigned long long>(least));
    return false;
}

// The options that read a VCD, given with a capture that is one; and their numbers.
bool check_vcd_options(const char* capture_path, check_options& options)
{
    const bool sampled = options.signal != nullptr || options.clock != nullptr || options.every != nullptr ||
                         options.from != nullptr;
    if (options.clock != nullptr && options.every != nullptr) {
        std::fprintf(stderr, "romcheck: --clock NAME or --every N, not both\n");
        return false;
    }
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
    return (options.every == nullptr || read_time("--every", options.every, 1, options.period)) &&
           (options.from == nullptr || read_time("--from", options.from, 0, options.first_time));
}

}  // namespace

int main(int argc, char** argv)
{
    // Out of memory is no finding: it is said with the status of what can't be read.
    command_line::end_when_out_of_memory("romcheck", stderr, trouble);
    std::array<command_line::option, 6> given{
        {{"--json"}, {"--vcd"}, {"--signal", true}, {"--clock", true}, {"--every", true}, {"--from", true}}};
    const command_line::options_read read = command_line::read_options(argc, argv, given, help, stderr);
    if (read.answered)
        return *read.answered;
    check_options options{.json = command_line::option_named(given, "--json").value != nullptr,
                          .vcd = command_line::option_named(given, "--vcd").value != nullptr,
                          .signal = command_line::option_named(given, "--signal").value,
                          .clock = command_line::option_named(given, "--clock").value,
                          .every = command_line::option_named(given, "--every").value,
                          .from = command_line::option_named(given, "--from").value};
    if (read.operands < 2 || read.operands > 3) {
        command_line::print_usage(help, stderr);
        return trouble;
    }
    const char* rom_path = argv[1];
    const char* capture_path = argv[2];
    const char* define_path = read.operands == 3 ? argv[3] : nullptr;
    if (!capture_is_no_rom_image(rom_path, capture_path) || !check_vcd_options(capture_path, options))
        return trouble;
    std::int32_t rom_count = 0;
    romcheck::capture_extent extent;
    if (!read_rom(rom_path, define_path, rom_count) || !read_capture(capture_path, options, extent))
        return trouble;
    const std::size_t explained =
        romcheck::explain(std::span{rom_values.data(), static_cast<std::size_t>(rom_count)},
                          std::span{capture.data(), static_cast<std::size_t>(extent.samples)},
                          romcheck::sample_bits, found);
    const std::span<const romcheck::explanation> diagnosis{found.data(), explained};
    viewers::begin_showing();
    if (options.json)
        romcheck::print_json(diagnosis, extent);
    else
        romcheck::print_findings(diagnosis, extent);
    if (!viewers::end_showing("romcheck", "the findings"))
        return trouble;
    return romcheck::is_match(found[0]) ? same : differs;
}
