/*
 * romplot: draws the samples of a ROM image (a MIF of the design's shape, or any table
 * of samples) or of a sample text file as an SVG picture on standard output: sample
 * index across, value up, axes with ticks and labels, and a title with the file's name,
 * the number of samples and the define file's macro (picture.hpp); all of them, or the
 * samples --from and --to name. Up to two samples a pixel column each is a dot; up to
 * eight, a point of one line; with more, each column is drawn as the span of its
 * samples and the last of the column before, as waveform viewers draw a long sound.
 * The picture stays small at any size. With --seam, the loop's last samples joined to
 * its first; with --spectrum, the spectrum the DAC plays of those samples in a loop, its
 * tone fitted and named (spectrum_picture.hpp), and with --figures its figures as JSON.
 */
#include "command_line.hpp"
#include "exit_status.hpp"
#include "options.hpp"
#include "out_of_memory.hpp"
#include "picture.hpp"
#include "rom_samples.hpp"
#include "spectrum.hpp"
#include "spectrum_picture.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <unistd.h>

namespace {

using namespace romplot;

constexpr const char* not_to_terminal =
    "romplot: not writing SVG to a terminal; redirect it: romplot FILE > rom.svg\n";
constexpr std::string_view what_it_does =
    "draw as SVG the samples of FILE (a ROM image ending in .mif, or a sample text file), as "
    "many as DEFINE names, or samples N to M, on a value axis fitted to them: in hexadecimal, "
    "or --signed as two's complement (a DAC that takes it), or --centred as offset binary less "
    "8000 (the offset-binary DAC, and sounds as audio tools show them); --full the whole "
    "range; --seam the loop's last samples joined to its first; --spectrum the spectrum the "
    "DAC plays of them in a loop, its tone fitted, in bins or, with --rate, in Hz, and with "
    "--log in decades; --figures the tone's and the DAC's figures as JSON";
constexpr command_line::program_help help{
    "romplot",
    "[--signed | --centred] [--full] [--seam] [--spectrum [--rate HZ] "
    "[--log] | --figures [--rate HZ]] [--from N] [--to M] FILE [DEFINE] "
    "> rom.svg",
    what_it_does, "the picture, the messages and the exit status"};

// How a sample's value is read: as it is, shown in hexadecimal; as two's complement
// (--signed, for a DAC that takes it); or as offset binary less mid-scale (--centred,
// for the offset-binary DAC and the sounds wavtext writes, as audio tools show them).
// The two signed views are shown in decimal.
enum class value_view { hexadecimal, twos_complement, centred };

// A value's scale in one view, from low at the bottom of the plot to high at its top,
// for samples of bits bits (16, or a narrower table's; mid-scale 8000, or 800 for 12).
struct value_scale {
    value_view view;
    int bits;
    int low;
    int high;
    bool is_signed() const { return view != value_view::hexadecimal; }
    int mid_scale() const { return 1 << (bits - 1); }
    int of(std::uint16_t sample) const
    {
        switch (view) {
        case value_view::twos_complement:
            return sample >= mid_scale() ? sample - 2 * mid_scale() : sample;
        case value_view::centred:
            return sample - mid_scale();
        case value_view::hexadecimal:
            break;
        }
        return sample;
    }
    double y(int value) const
    {
        return plot_top + plot_height - static_cast<double>(value - low) * plot_height / (high - low);
    }
};

constexpr int most_value_ticks = 8;

viewers::rom_samples samples;

// Each sample's value in the view drawn, taken once by scale_of.
std::array<int, romtext::rom_samples> shown;

// Sample i of the range, as shown.
int value_at(const sample_range& range, std::int32_t i)
{
    return shown[static_cast<std::size_t>(range.first) + static_cast<std::size_t>(i)];
}

// A step of 1, 2 or 5 times a power of ten, such that count samples take at most 8.
std::int32_t x_tick_step(std::int32_t count)
{
    for (std::int32_t power = 1;; power *= 10)
        for (const std::int32_t step : {power, 2 * power, 5 * power})
            if (count / step <= 8)
                return step;
}

// The value axis's ticks: the multiples of a round step within the range, at most
// most_value_ticks of them. Round as the labels are written: 1, 2, 4 or 8 times a power
// of 16 in hexadecimal, 1, 2 or 5 times a power of 10 in signed decimal. Every such
// step up to mid-scale divides it, and every step divides 0: mid-scale (the silence of a
// sound, offset binary's or two's complement's) is labelled wherever it is in range.
struct value_tick_set {
    std::array<int, most_value_ticks> at{};
    int count = 0;
};

value_tick_set value_ticks(const value_scale& scale)
{
    const std::array<int, 4> hexadecimal{1, 2, 4, 8};
    const std::array<int, 3> decimal{1, 2, 5};
    const std::span<const int> factors = scale.is_signed() ? std::span<const int>{decimal} : hexadecimal;
    const std::int64_t base = scale.is_signed() ? 10 : 16;
    for (std::int64_t power = 1;; power *= base)
        for (const int factor : factors) {
            const std::int64_t step = factor * power;
            // The first multiple of step at low or above, toward +infinity for a negative low.
            const std::int64_t first =
                (scale.low >= 0 ? (scale.low + step - 1) / step : scale.low / step) * step;
            const std::int64_t count = first > scale.high ? 0 : (scale.high - first) / step + 1;
            if (count > most_value_ticks)
                continue;
            value_tick_set ticks;
            for (std::int64_t value = first; value <= scale.high; value += step)
                ticks.at[static_cast<std::size_t>(ticks.count++)] = static_cast<int>(value);
            return ticks;
        }
}

// The whole range of a sample, or the range that the samples of the parts span, at
// least two values; each sample's value in the view, into shown.
value_scale scale_of(value_view view, bool full, std::span<const sample_range> parts)
{
    const bool is_signed = view != value_view::hexadecimal;
    const int mid = 1 << (samples.sample_bits - 1);
    const value_scale whole{view, samples.sample_bits, is_signed ? -mid : 0,
                            is_signed ? mid - 1 : 2 * mid - 1};
    for (std::int32_t i = 0; i < samples.count; ++i)
        shown[static_cast<std::size_t>(i)] = whole.of(viewers::sample_at(samples, i));
    if (full || parts[0].count == 0)
        return whole;
    value_scale scale{view, samples.sample_bits, whole.high, whole.low};
    for (const sample_range& range : parts)
        for (std::int32_t i = 0; i < range.count; ++i) {
            scale.low = std::min(scale.low, value_at(range, i));
            scale.high = std::max(scale.high, value_at(range, i));
        }
    if (scale.high > scale.low)
        return scale;
    if (scale.high < whole.high)
        ++scale.high;
    else
        --scale.low;
    return scale;
}

// The hexadecimal digits of a sample of scale's.
int digits_of(const value_scale& scale)
{
    return (scale.bits + 3) / 4;
}

void put_axis_name(const value_scale& scale)
{
    switch (scale.view) {
    case value_view::twos_complement:
        std::printf("value, signed");
        return;
    case value_view::centred:
        std::printf("value less %0*x, signed", digits_of(scale), scale.mid_scale());
        return;
    case value_view::hexadecimal:
        break;
    }
    std::printf("value, hexadecimal");
}

// The value axis's grid and labels.
void draw_value_axis(const value_scale& scale)
{
    const value_tick_set found = value_ticks(scale);
    const std::span<const int> ticks{found.at.data(), static_cast<std::size_t>(found.count)};
    std::printf("<g stroke=\"#d8d8d8\" stroke-width=\"1\">\n");
    for (const int tick : ticks)
        std::printf("<path d=\"M%d,%.1fh%d\"/>\n", plot_left, scale.y(tick), plot_width);
    std::printf("</g>\n<g font-family=\"sans-serif\" font-size=\"13\" fill=\"#202020\">\n");
    for (const int tick : ticks)
        if (scale.is_signed())
            std::printf("<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%d</text>\n", plot_left - 8,
                        scale.y(tick) + 4.5, tick);
        else
            std::printf("<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%0*x</text>\n", plot_left - 8,
                        scale.y(tick) + 4.5, digits_of(scale), tick);
}

void draw_index_tick(double x, std::int32_t index)
{
    std::printf("<path d=\"M%.1f,%dv6\" stroke=\"#202020\"/>\n", x, plot_top + plot_height);
    std::printf("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%d</text>\n", x,
                plot_top + plot_height + 22, index);
}

// The axes' names, and the frame of the plot.
void end_axes(const value_scale& scale)
{
    std::printf("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">sample</text>\n", plot_left + plot_width / 2,
                picture_height - 10);
    std::printf("<text transform=\"translate(18,%d) rotate(-90)\" text-anchor=\"middle\">",
                plot_top + plot_height / 2);
    put_axis_name(scale);
    std::printf("</text>\n");
    std::printf("</g>\n<path d=\"M%d,%dV%dH%d\" fill=\"none\" stroke=\"#202020\" stroke-width=\"1.5\"/>\n",
                plot_left, plot_top, plot_top + plot_height, plot_left + plot_width);
}

void draw_axes(const value_scale& scale, const sample_range& range)
{
    const std::int32_t count = range.count;
    draw_value_axis(scale);
    // The ticks at the multiples of the step within the range.
    const std::int32_t step = x_tick_step(count);
    const std::int32_t first_tick = (range.first + step - 1) / step * step;
    for (std::int32_t tick = first_tick; tick < range.first + std::max(count, 1); tick += step)
        draw_index_tick(x_of(tick - range.first, count), tick);
    end_axes(scale);
}

// How many samples a pixel column may hold and each still be drawn: up to 2 a column,
// each sample is a dot; up to 8, a line through every sample, so that a tone reads as
// a tone and each cycle's peak is its highest sample.
constexpr std::int32_t most_dots_a_column = 2;
constexpr std::int32_t most_points_a_column = 8;

// Each sample a dot, or a point of one line; or, where the samples are many, each pixel
// column its span, from the last sample of the column before, so that the columns join.
void draw_samples(const value_scale& scale, const sample_range& range)
{
    const std::int32_t count = range.count;
    const bool dots = count <= most_dots_a_column * plot_width;
    std::printf("<path fill=\"none\" stroke=\"%s\" stroke-width=\"%s\" stroke-linecap=\"round\" d=\"",
                data_colour, dots ? "3" : "1");
    if (dots) {
        for (std::int32_t i = 0; i < count; ++i)
            std::printf("M%.1f,%.1fh0.5", x_of(i, count) - 0.25, scale.y(value_at(range, i)));
    } else if (count <= most_points_a_column * plot_width) {
        for (std::int32_t i = 0; i < count; ++i)
            std::printf("%c%.2f,%.1f", i == 0 ? 'M' : 'L', x_of(i, count), scale.y(value_at(range, i)));
    } else {
        for (std::int32_t column = 0; column < plot_width; ++column) {
            const auto first = static_cast<std::int32_t>(std::int64_t{column} * count / plot_width);
            const auto end = static_cast<std::int32_t>(std::int64_t{column + 1} * count / plot_width);
            int low = value_at(range, std::max(first - 1, 0));
            int high = low;
            for (std::int32_t i = first; i < end; ++i) {
                low = std::min(low, value_at(range, i));
                high = std::max(high, value_at(range, i));
            }
            const double top = scale.y(high);
            std::printf("M%d.5,%.1fV%.1f", plot_left + column, top - 0.5, std::max(scale.y(low), top) + 0.5);
        }
    }
    std::printf("\"/>\n");
}

bool draw(const char* name, const sample_range& range, std::int32_t all, const char* macro,
          const value_scale& scale)
{
    title_line title;
    if (range.count == all)
        add_to(title, ": %d samples", all);
    else
        add_to(title, ": samples %d to %d of %d", range.first, range.first + range.count - 1, all);
    add_title_tail(title, samples, macro);
    begin_picture(name, title);
    draw_axes(scale, range);
    draw_samples(scale, range);
    std::printf("</svg>\n");
    return viewers::end_showing("romplot", "the picture");
}

// --seam: the loop's last samples joined to its first, as the DAC plays them where the
// loop starts again, each a dot on a line through them all, the seam a dashed line.
// A loop shorter than seam_side is drawn twice over.
constexpr std::int32_t seam_side = 32;

struct loop_seam {
    sample_range tail;  // the loop's last samples
    sample_range head;  // its first
};

loop_seam seam_of(const sample_range& loop)
{
    const std::int32_t side = std::min(seam_side, loop.count);
    return {{loop.first + loop.count - side, side}, {loop.first, side}};
}

bool draw_seam(const char* name, const sample_range& loop, const char* macro, value_view view, bool full)
{
    const loop_seam seam = seam_of(loop);
    const std::array<sample_range, 2> parts{seam.tail, seam.head};
    const value_scale scale = scale_of(view, full, parts);
    const std::int32_t side = seam.tail.count;
    title_line title;
    add_to(title, ": the seam of a loop of %d samples, %d to %d then %d to %d", loop.count, seam.tail.first,
           seam.tail.first + side - 1, seam.head.first, seam.head.first + side - 1);
    add_title_tail(title, samples, macro);
    begin_picture(name, title);
    draw_value_axis(scale);
    for (std::int32_t at = 0; at < 2 * side; at += 8)
        draw_index_tick(x_of(at, 2 * side), at < side ? seam.tail.first + at : seam.head.first + at - side);
    end_axes(scale);
    const double seam_x = (x_of(side - 1, 2 * side) + x_of(side, 2 * side)) / 2;
    std::printf("<path d=\"M%.1f,%dV%d\" stroke=\"#808080\" stroke-dasharray=\"4,4\"/>\n", seam_x, plot_top,
                plot_top + plot_height);
    std::printf("<path fill=\"none\" stroke=\"%s\" stroke-width=\"1\" d=\"", data_colour);
    for (std::int32_t at = 0; at < 2 * side; ++at) {
        const int value = at < side ? value_at(seam.tail, at) : value_at(seam.head, at - side);
        std::printf("%c%.2f,%.1f", at == 0 ? 'M' : 'L', x_of(at, 2 * side), scale.y(value));
    }
    std::printf("\"/>\n<path fill=\"none\" stroke=\"%s\" stroke-width=\"5\" stroke-linecap=\"round\" d=\"",
                data_colour);
    for (std::int32_t at = 0; at < 2 * side; ++at) {
        const int value = at < side ? value_at(seam.tail, at) : value_at(seam.head, at - side);
        std::printf("M%.2f,%.1fh0", x_of(at, 2 * side), scale.y(value));
    }
    std::printf("\"/>\n</svg>\n");
    return viewers::end_showing("romplot", "the picture");
}

// The length of a loop whose transform takes too long: one with a large prime factor.
bool takes_too_long(std::int32_t samples)
{
    std::int64_t largest = 1;
    std::int64_t n = samples;
    for (std::int64_t p = 2; p * p <= n; ++p)
        for (; n % p == 0; n /= p)
            largest = p;
    largest = std::max(largest, n);
    return largest * samples > std::int64_t{1} << 31;
}

// Refuses the loop of a ROM image of the design's shape without DEFINE, which says how
// long the loop is (the image holds every word, its fill too); the option is the view
// that asks for the loop. Any other table's loop is the table.
bool knows_its_loop(const char* file, bool with_define, const char* option)
{
    const bool designs_shape = samples.word_bits == romtext::word_bits && samples.words == romtext::rom_words;
    if (!viewers::names_a_rom_image(file) || with_define || !designs_shape)
        return true;
    std::fprintf(stderr,
                 "romplot: a ROM image's loop is as long as DEFINE says: romplot %s %s "
                 "../src/fpga/define_memsize.v\n",
                 option, file);
    return false;
}

// Refuses a spectrum of what can't be a loop: one that isn't known, or fewer than 2
// samples, or a length the transform can't take.
bool check_loop(const char* file, bool with_define, const sample_range& range)
{
    if (!knows_its_loop(file, with_define, "--spectrum"))
        return false;
    if (range.count < 2) {
        std::fprintf(stderr, "romplot: a spectrum needs a loop of 2 samples or more\n");
        return false;
    }
    if (takes_too_long(range.count)) {
        std::fprintf(stderr, "romplot: a loop of %d samples has a large prime factor; take fewer with --to\n",
                     range.count);
        return false;
    }
    return true;
}

// The rates a DAC plays at, in Hz: from a sample every 1000 s to 100 GHz. Past them a
// frequency would be no number (a denormal rate) or none a DAC makes.
constexpr double least_rate = 1e-3;
constexpr double most_rate = 1e11;

// The rate --rate gives, in Hz; none where it is no such rate.
std::optional<double> rate_of(const char* text)
{
    const std::optional<double> rate = command_line::whole_number<double>(text);
    if (!rate || !(*rate >= least_rate && *rate <= most_rate))
        return std::nullopt;
    return rate;
}

// A sample's number as --from or --to gives it; none where the text is no number from 0.
std::optional<std::int32_t> sample_number(const char* text)
{
    const std::optional<std::int32_t> n = command_line::whole_number<std::int32_t>(text);
    if (!n || *n < 0)
        return std::nullopt;
    return n;
}

// The range --from and --to name, within the count samples drawn; none, after saying
// why, where they name no range of them.
std::optional<sample_range> range_of(const char* from, const char* to, std::int32_t count)
{
    if (from == nullptr && to == nullptr)
        return sample_range{0, count};
    const std::optional<std::int32_t> first = from != nullptr ? sample_number(from) : 0;
    const std::optional<std::int32_t> last = to != nullptr ? sample_number(to) : count - 1;
    if (!first || !last) {
        std::fprintf(stderr, "romplot: --from and --to take a sample's number, from 0\n");
        return std::nullopt;
    }
    if (*first >= count || *last >= count) {
        std::fprintf(stderr, "romplot: %d samples, 0 to %d; there is no sample %d\n", count, count - 1,
                     std::max(*first, *last));
        return std::nullopt;
    }
    if (*first > *last) {
        std::fprintf(stderr, "romplot: --from %d comes after --to %d\n", *first, *last);
        return std::nullopt;
    }
    return sample_range{*first, *last - *first + 1};
}

}  // namespace

int main(int argc, char** argv)
{
    command_line::end_when_out_of_memory("romplot", stderr);
    std::array<command_line::option, 10> options{{{"--signed"},
                                                  {"--figures"},
                                                  {"--seam"},
                                                  {"--centred"},
                                                  {"--full"},
                                                  {"--from", true},
                                                  {"--to", true},
                                                  {"--spectrum"},
                                                  {"--rate", true},
                                                  {"--log"}}};
    const command_line::options_read read = command_line::read_options(argc, argv, options, help, stderr);
    if (read.answered)
        return *read.answered;
    const bool is_signed = command_line::option_named(options, "--signed").value != nullptr;
    const bool centred = command_line::option_named(options, "--centred").value != nullptr;
    const bool full = command_line::option_named(options, "--full").value != nullptr;
    // --figures: the spectrum's figures, as JSON.
    const bool figures = command_line::option_named(options, "--figures").value != nullptr;
    const bool spectrum = figures || command_line::option_named(options, "--spectrum").value != nullptr;
    const char* rate_text = command_line::option_named(options, "--rate").value;
    const bool log = command_line::option_named(options, "--log").value != nullptr;
    const bool seam = command_line::option_named(options, "--seam").value != nullptr;
    if (spectrum ? is_signed || centred || full || seam : rate_text != nullptr || log) {
        std::fprintf(stderr,
                     "romplot: --rate and --log go with --spectrum, --signed, --centred, --full and --seam "
                     "with the samples\n");
        return command_line::wrong_use;
    }
    if (is_signed && centred) {
        std::fprintf(stderr, "romplot: --signed and --centred are two readings of a sample; give one\n");
        return command_line::wrong_use;
    }
    const value_view view = is_signed ? value_view::twos_complement
                            : centred ? value_view::centred
                                      : value_view::hexadecimal;
    const std::optional<double> rate = rate_text != nullptr ? rate_of(rate_text) : 0.0;
    if (!rate) {
        std::fprintf(stderr, "romplot: --rate takes the DAC's sample rate in Hz, from 0.001 to 1e11\n");
        return command_line::wrong_use;
    }
    char** args = argv + 1;
    const int arg_count = read.operands;
    if (arg_count < 1 || arg_count > 2) {
        command_line::print_usage(help, stderr);
        return command_line::wrong_use;
    }
    if (!figures && isatty(STDOUT_FILENO) != 0) {
        std::fputs(not_to_terminal, stderr);
        return command_line::wrong_use;
    }
    if (!viewers::read_rom_samples("romplot", args[0], samples, viewers::file_kind::by_name))
        return command_line::failure;
    std::int32_t count = samples.count;
    const char* macro = nullptr;
    if (arg_count > 1) {
        const std::optional<romtext::rom_size> size = viewers::read_define(args[1]);
        if (!size)
            return command_line::failure;
        count = std::min(count, size->samples);
        macro = size->macro.data();
    }
    const std::optional<sample_range> range =
        range_of(command_line::option_named(options, "--from").value,
                 command_line::option_named(options, "--to").value, count);
    if (!range)
        return command_line::wrong_use;
    if (spectrum) {
        if (!check_loop(args[0], arg_count > 1, *range))
            return command_line::wrong_use;
        if (figures)
            return write_figures(samples, *range, *rate) ? command_line::success : command_line::failure;
        return draw_spectrum(samples, args[0], *range, macro, *rate, log) ? command_line::success
                                                                          : command_line::failure;
    }
    if (seam && !knows_its_loop(args[0], arg_count > 1, "--seam"))
        return command_line::wrong_use;
    if (seam)
        return draw_seam(args[0], *range, macro, view, full) ? command_line::success : command_line::failure;
    return draw(args[0], *range, count, macro, scale_of(view, full, std::span{&*range, 1}))
               ? command_line::success
               : command_line::failure;
}
