/*
 * romplot: draws the samples of a ROM image (a MIF of the design's shape) or of a
 * sample text file as an SVG picture on standard output: sample index across, value up,
 * axes with ticks and labels, and a title with the file's name, the number of samples
 * and the define file's macro; all of them, or the samples --from and --to name. Up to
 * two samples a pixel column each is a dot; with more, each column is drawn as the span
 * of its samples and the last of the column before, as waveform viewers draw a long
 * sound: one joined trace, and a dense tone a filled band. The picture stays small at
 * any size. With --spectrum, the spectrum the DAC plays of those samples in a loop
 * (spectrum.hpp) instead: each bin's level in dBFS, the strongest tone and the
 * spurious-free dynamic range in the title.
 */
#include "command_line.hpp"
#include "exit_status.hpp"
#include "options.hpp"
#include "out_of_memory.hpp"
#include "rom_samples.hpp"
#include "spectrum.hpp"
#include "tone_fit.hpp"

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

// The picture, in pixels: the plot inside its margins.
constexpr int picture_width = 960;
constexpr int picture_height = 540;
constexpr int plot_left = 84;
constexpr int plot_top = 48;
constexpr int plot_width = 852;
constexpr int plot_height = 432;
constexpr const char* data_colour = "#1f4fd0";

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

// The samples drawn: count of them from first on, their own index axis first to
// first + count - 1.
struct sample_range {
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// Sample i of the range, on scale.
int value_at(const value_scale& scale, const sample_range& range, std::int32_t i)
{
    return scale.of(viewers::sample_at(samples, range.first + i));
}

double x_of(std::int32_t i, std::int32_t count)
{
    return count > 1 ? plot_left + static_cast<double>(i) * plot_width / (count - 1)
                     : plot_left + plot_width / 2.0;
}

// One character of UTF-8 at the start of text: its code point and its length in bytes,
// or length 0 where the bytes are no well-formed UTF-8 (a stray or missing byte, an
// overlong form, a surrogate, past U+10FFFF).
struct utf8_char {
    char32_t code = 0;
    std::size_t length = 0;
};

utf8_char first_utf8_char(std::string_view text)
{
    constexpr std::array<char32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return {lead, 1};
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || text.size() < length)
        return {};
    char32_t code = lead & (0x7fU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xc0) != 0x80)
            return {};
        code = code << 6 | (c & 0x3fU);
    }
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return {};
    return {code, length};
}

// A character that XML allows in text and that shows as itself: no control character,
// and not U+FFFE or U+FFFF.
bool is_shown(char32_t c)
{
    return c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0) && c != 0xfffe && c != 0xffff;
}

// Text for an SVG text node, as a file name may hold it: the markup characters as
// entities, and each byte that is no UTF-8 and each character that is not shown as
// U+FFFD, so that every XML parser reads the picture.
void put_text(std::string_view text)
{
    constexpr std::string_view replacement = "\xef\xbf\xbd";
    while (!text.empty()) {
        const utf8_char c = first_utf8_char(text);
        const std::size_t length = c.length == 0 ? 1 : c.length;
        if (c.length == 0 || !is_shown(c.code))
            std::fwrite(replacement.data(), 1, replacement.size(), stdout);
        else if (c.code == '&')
            std::fputs("&amp;", stdout);
        else if (c.code == '<')
            std::fputs("&lt;", stdout);
        else if (c.code == '>')
            std::fputs("&gt;", stdout);
        else
            std::fwrite(text.data(), 1, length, stdout);
        text.remove_prefix(length);
    }
}

// A line of a title's words, made before it is written, so that its size can fit it.
struct title_line {
    std::array<char, 512> text{};
    std::size_t length = 0;
};

[[gnu::format(printf, 2, 3)]] void add_to(title_line& line, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const int n =
        std::vsnprintf(line.text.data() + line.length, line.text.size() - line.length, format, args);
    va_end(args);
    line.length = std::min(line.length + static_cast<std::size_t>(std::max(n, 0)), line.text.size() - 1);
}

// A title's font size: as given, or smaller where its characters, some 0.55 of the
// size wide each in a sans-serif font, would run past the plot's right edge.
double fitted_size(std::size_t characters, double size)
{
    const double fits = plot_width / (0.55 * static_cast<double>(std::max<std::size_t>(characters, 1)));
    return std::floor(std::min(size, fits) * 10) / 10;
}

constexpr double title_size = 16;
constexpr double second_title_size = 13;

// The picture's start and its title: the file's name, then rest, at baseline y.
void begin_picture(const char* name, const title_line& rest, int y = 28)
{
    viewers::begin_showing();
    std::printf(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
        "<rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n"
        "<text x=\"%d\" y=\"%d\" font-family=\"sans-serif\" font-size=\"%g\" fill=\"#202020\">",
        picture_width, picture_height, picture_width, picture_height, plot_left, y,
        fitted_size(std::strlen(name) + rest.length, title_size));
    put_text(name);
    put_text({rest.text.data(), rest.length});
    std::printf("</text>\n");
}

// A title's second line, below the first.
void put_second_title(const title_line& line)
{
    std::printf("<text x=\"%d\" y=\"40\" font-family=\"sans-serif\" font-size=\"%g\" fill=\"#202020\">",
                plot_left, fitted_size(line.length, second_title_size));
    put_text({line.text.data(), line.length});
    std::printf("</text>\n");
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
// least two values.
value_scale scale_of(value_view view, bool full, std::span<const sample_range> parts)
{
    const bool is_signed = view != value_view::hexadecimal;
    const int mid = 1 << (samples.sample_bits - 1);
    const value_scale whole{view, samples.sample_bits, is_signed ? -mid : 0,
                            is_signed ? mid - 1 : 2 * mid - 1};
    if (full || parts[0].count == 0)
        return whole;
    value_scale scale{view, samples.sample_bits, whole.high, whole.low};
    for (const sample_range& range : parts)
        for (std::int32_t i = 0; i < range.count; ++i) {
            scale.low = std::min(scale.low, value_at(scale, range, i));
            scale.high = std::max(scale.high, value_at(scale, range, i));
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
            std::printf("M%.1f,%.1fh0.5", x_of(i, count) - 0.25, scale.y(value_at(scale, range, i)));
    } else if (count <= most_points_a_column * plot_width) {
        for (std::int32_t i = 0; i < count; ++i)
            std::printf("%c%.2f,%.1f", i == 0 ? 'M' : 'L', x_of(i, count),
                        scale.y(value_at(scale, range, i)));
    } else {
        for (std::int32_t column = 0; column < plot_width; ++column) {
            const auto first = static_cast<std::int32_t>(std::int64_t{column} * count / plot_width);
            const auto end = static_cast<std::int32_t>(std::int64_t{column + 1} * count / plot_width);
            int low = value_at(scale, range, std::max(first - 1, 0));
            int high = low;
            for (std::int32_t i = first; i < end; ++i) {
                low = std::min(low, value_at(scale, range, i));
                high = std::max(high, value_at(scale, range, i));
            }
            const double top = scale.y(high);
            std::printf("M%d.5,%.1fV%.1f", plot_left + column, top - 0.5, std::max(scale.y(low), top) + 0.5);
        }
    }
    std::printf("\"/>\n");
}

// The title's words after what is drawn: a narrower table's sample width, and the
// define file's macro.
void add_title_tail(title_line& line, const char* macro)
{
    if (samples.sample_bits != romtext::sample_bits)
        add_to(line, ", %d bit%s each", samples.sample_bits, samples.sample_bits == 1 ? "" : "s");
    if (macro != nullptr)
        add_to(line, ", %s", macro);
}

bool draw(const char* name, const sample_range& range, std::int32_t all, const char* macro,
          const value_scale& scale)
{
    title_line title;
    if (range.count == all)
        add_to(title, ": %d samples", all);
    else
        add_to(title, ": samples %d to %d of %d", range.first, range.first + range.count - 1, all);
    add_title_tail(title, macro);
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
    add_title_tail(title, macro);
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
        const int value = at < side ? value_at(scale, seam.tail, at) : value_at(scale, seam.head, at - side);
        std::printf("%c%.2f,%.1f", at == 0 ? 'M' : 'L', x_of(at, 2 * side), scale.y(value));
    }
    std::printf("\"/>\n<path fill=\"none\" stroke=\"%s\" stroke-width=\"5\" stroke-linecap=\"round\" d=\"",
                data_colour);
    for (std::int32_t at = 0; at < 2 * side; ++at) {
        const int value = at < side ? value_at(scale, seam.tail, at) : value_at(scale, seam.head, at - side);
        std::printf("M%.2f,%.1fh0", x_of(at, 2 * side), scale.y(value));
    }
    std::printf("\"/>\n</svg>\n");
    return viewers::end_showing("romplot", "the picture");
}

// The spectrum: its samples and each bin's level.
std::array<std::uint16_t, romtext::rom_samples> loop_samples;
std::array<double, romtext::rom_samples / 2 + 1> levels;

// The spectrum's axes: the level axis from floor_dbfs at the bottom of the plot to its
// top, the strongest line rounded up to 10 dB; the frequency axis in bins (cycles per
// loop) or in Hz, on a linear scale from DC or, with --log, in decades from half a bin.
struct spectrum_axes {
    std::int32_t bins;
    double hz_a_bin;  // 1 where the axis is in bins
    bool in_hz;
    bool log;
    double top_dbfs;
};

constexpr double level_step = 20;

double level_y(const spectrum_axes& axes, double dbfs)
{
    return plot_top + (axes.top_dbfs - dbfs) * plot_height / (axes.top_dbfs - spectrum::floor_dbfs);
}

// The top of the level axis: the strongest of the levels rounded up to 10 dB, at
// least 20 dB over the floor.
double top_of(std::span<const double> level)
{
    const double strongest = *std::max_element(level.begin(), level.end());
    const double top = std::ceil(strongest / 10) * 10 + 0.0;  // (+ 0: 0, not -0)
    return std::max(top, spectrum::floor_dbfs + level_step);
}

// Where a frequency of bin k (not a whole one, on the log axis) falls across the plot.
double frequency_x(const spectrum_axes& axes, double k)
{
    if (axes.log) {
        const double lowest = 0.5;
        return plot_left + std::log(k / lowest) / std::log((axes.bins - 1) / lowest) * plot_width;
    }
    return axes.bins > 1 ? plot_left + k / (axes.bins - 1) * plot_width : plot_left + plot_width / 2.0;
}

// A step of 1, 2 or 5 times a power of ten that cuts span into at most 8 steps.
double tick_step(double span)
{
    for (double power = 1e-3;; power *= 10)
        for (const double step : {power, 2 * power, 5 * power})
            if (span / step <= 8)
                return step;
}

void draw_frequency_tick(const spectrum_axes& axes, double frequency, bool labelled)
{
    const double x = frequency_x(axes, frequency / axes.hz_a_bin);
    std::printf("<path d=\"M%.1f,%dv%d\" stroke=\"#202020\"/>\n", x, plot_top + plot_height,
                labelled ? 6 : 3);
    if (labelled)
        std::printf("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%g</text>\n", x,
                    plot_top + plot_height + 22, frequency);
}

// The frequency axis's ticks: at most 8 round steps from 0; or, on the log axis, each
// power of ten labelled, with a short tick at each of its multiples 2 to 9.
void draw_frequency_ticks(const spectrum_axes& axes)
{
    const double last = (axes.bins - 1) * axes.hz_a_bin;
    if (!axes.log) {
        const double step = tick_step(std::max(last, 1.0));
        for (double tick = 0; tick <= last + step / 1e6; tick += step)
            draw_frequency_tick(axes, tick, true);
        return;
    }
    const double lowest = axes.hz_a_bin / 2;
    for (double decade = std::pow(10, std::floor(std::log10(lowest))); decade <= last; decade *= 10)
        for (int multiple = 1; multiple <= 9; ++multiple)
            if (multiple * decade >= lowest * (1 - 1e-9) && multiple * decade <= last * (1 + 1e-9))
                draw_frequency_tick(axes, multiple * decade, multiple == 1);
}

// The level axis each 20 dB, and its top where that falls between.
void draw_spectrum_axes(const spectrum_axes& axes)
{
    const double first = std::floor(axes.top_dbfs / level_step) * level_step;
    std::printf("<g stroke=\"#d8d8d8\" stroke-width=\"1\">\n");
    if (first < axes.top_dbfs)
        std::printf("<path d=\"M%d,%.1fh%d\"/>\n", plot_left, level_y(axes, axes.top_dbfs), plot_width);
    for (double dbfs = first; dbfs >= spectrum::floor_dbfs; dbfs -= level_step)
        std::printf("<path d=\"M%d,%.1fh%d\"/>\n", plot_left, level_y(axes, dbfs), plot_width);
    std::printf("</g>\n<g font-family=\"sans-serif\" font-size=\"13\" fill=\"#202020\">\n");
    if (first < axes.top_dbfs)
        std::printf("<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%.0f</text>\n", plot_left - 8,
                    level_y(axes, axes.top_dbfs) + 4.5, axes.top_dbfs);
    for (double dbfs = first; dbfs >= spectrum::floor_dbfs; dbfs -= level_step)
        std::printf("<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%.0f</text>\n", plot_left - 8,
                    level_y(axes, dbfs) + 4.5, dbfs);
    draw_frequency_ticks(axes);
    std::printf("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">%s</text>\n", plot_left + plot_width / 2,
                picture_height - 10, axes.in_hz ? "frequency, Hz" : "frequency, cycles per loop");
    std::printf(
        "<text transform=\"translate(18,%d) rotate(-90)\" text-anchor=\"middle\">level, dBFS</text>\n",
        plot_top + plot_height / 2);
    std::printf("</g>\n<path d=\"M%d,%dV%dH%d\" fill=\"none\" stroke=\"#202020\" stroke-width=\"1.5\"/>\n",
                plot_left, plot_top, plot_top + plot_height, plot_left + plot_width);
}

// Each bin a line up from the floor to its level; where the bins are more than the
// pixel columns, or on the log axis, each column the highest of its bins. The log axis
// has no place for DC.
void draw_levels(const spectrum_axes& axes)
{
    std::printf("<path fill=\"none\" stroke=\"%s\" stroke-width=\"1\" d=\"", data_colour);
    const double bottom = level_y(axes, spectrum::floor_dbfs);
    if (!axes.log && axes.bins <= plot_width) {
        for (std::int32_t k = 0; k < axes.bins; ++k)
            std::printf("M%.1f,%.1fV%.1f", frequency_x(axes, k), bottom,
                        level_y(axes, levels[static_cast<std::size_t>(k)]));
    } else {
        std::array<double, plot_width> highest{};
        highest.fill(spectrum::floor_dbfs - 1);  // no bin
        for (std::int32_t k = axes.log ? 1 : 0; k < axes.bins; ++k) {
            const auto column =
                std::clamp(static_cast<int>(frequency_x(axes, k)) - plot_left, 0, plot_width - 1);
            highest[static_cast<std::size_t>(column)] =
                std::max(highest[static_cast<std::size_t>(column)], levels[static_cast<std::size_t>(k)]);
        }
        for (int column = 0; column < plot_width; ++column)
            if (highest[static_cast<std::size_t>(column)] >= spectrum::floor_dbfs)
                std::printf("M%d.5,%.1fV%.1f", plot_left + column, bottom,
                            level_y(axes, highest[static_cast<std::size_t>(column)]));
    }
    std::printf("\"/>\n");
}

// A frequency of cycles a loop of samples: in bins, or in Hz at rate.
struct frequency_words {
    std::int32_t samples;
    double rate;  // 0 where there is none
};

// "bin 37", or "1500 Hz".
void add_frequency(title_line& line, const frequency_words& in, double cycles)
{
    if (in.rate > 0)
        add_to(line, "%.5g Hz", cycles * in.rate / in.samples);
    else
        add_to(line, "bin %.0f", cycles);
}

// "SFDR 97.3 dB as played (bin 111)": level over that of the spur, named, or over the
// floor where no spur stands above it.
void add_sfdr(title_line& line, const frequency_words& in, double dbfs, double spur_dbfs, std::int32_t spur,
              const char* how)
{
    if (spur_dbfs <= spectrum::floor_dbfs) {
        add_to(line, "over %.1f dB %s", dbfs - spectrum::floor_dbfs, how);
        return;
    }
    add_to(line, "%.1f dB %s (", dbfs - spur_dbfs, how);
    add_frequency(line, in, spur);
    add_to(line, ")");
}

// A level as it is shown to a tenth of a dB: 0.0, not -0.0, for one just below 0.
double shown_level(double dbfs)
{
    return std::abs(dbfs) < 0.05 ? 0.0 : dbfs;
}

// Whether a tone's cycles round to a whole number at two decimals.
bool is_whole(double cycles)
{
    return std::abs(cycles - std::round(cycles)) < 0.005;
}

// The spectrum's words, after the first line's count: the fitted tone, its level and
// cycles; then what closes a loop whose cycles are not whole, and the SFDR as played
// and with the tone fitted out. Or that no single tone stands out, and the level of
// all; or silence.
void add_tone_words(title_line& first, title_line& second, const spectrum::loop_spectrum& found,
                    const spectrum::tone_fit& fit, const frequency_words& in)
{
    if (found.silent) {
        add_to(first, "; silence");
        return;
    }
    if (!fit.stands_out) {
        add_to(first, "; no single tone stands out");
        add_to(second, "the strongest line holds %.0f%% of the power past DC; level %.1f dBFS",
               100 * fit.share, fit.ac_dbfs);
        return;
    }
    add_to(first, "; tone at ");
    add_frequency(first, in, in.rate > 0 ? fit.cycles : found.tone);
    add_to(first, ", %.1f dBFS, %.2f cycles a loop", shown_level(fit.dbfs), fit.cycles);
    if (!is_whole(fit.cycles)) {
        add_to(second, "the seam spreads it; ");
        if (in.rate > 0) {
            add_frequency(second, in, std::floor(fit.cycles));
            add_to(second, " or ");
            add_frequency(second, in, std::ceil(fit.cycles));
        } else {
            add_to(second, "%.0f or %.0f cycles", std::floor(fit.cycles), std::ceil(fit.cycles));
        }
        add_to(second, " would close it; ");
    }
    add_to(second, "SFDR ");
    add_sfdr(second, in, found.tone_dbfs, found.spur_dbfs, found.spur, "as played");
    add_to(second, ", ");
    add_sfdr(second, in, fit.dbfs, fit.residual_spur_dbfs, fit.residual_spur, "less the tone");
}

// The spectrum and the tone of the range's samples, into levels, found and fit.
void take_spectrum(const sample_range& range, spectrum::loop_spectrum& found, spectrum::tone_fit& fit)
{
    for (std::int32_t i = 0; i < range.count; ++i)
        loop_samples[static_cast<std::size_t>(i)] = viewers::sample_at(samples, range.first + i);
    const std::span<const std::uint16_t> loop{loop_samples.data(), static_cast<std::size_t>(range.count)};
    if (!spectrum::spectrum_of(loop, samples.sample_bits, levels, found))
        command_line::end_out_of_memory();
    const std::span<const double> level{levels.data(), static_cast<std::size_t>(found.bins)};
    if (!found.silent && !spectrum::fit_tone(loop, samples.sample_bits, level, found, fit))
        command_line::end_out_of_memory();
}

bool draw_spectrum(const char* name, const sample_range& range, const char* macro, double rate, bool log)
{
    spectrum::loop_spectrum found;
    spectrum::tone_fit fit;
    take_spectrum(range, found, fit);
    title_line title;
    title_line second;
    add_to(title, ": spectrum of %d samples", range.count);
    add_title_tail(title, macro);
    add_tone_words(title, second, found, fit, {range.count, rate});
    begin_picture(name, title, 22);
    put_second_title(second);
    const spectrum_axes axes{found.bins, rate > 0 ? rate / range.count : 1, rate > 0, log,
                             top_of(std::span{levels}.first(static_cast<std::size_t>(found.bins)))};
    draw_spectrum_axes(axes);
    draw_levels(axes);
    std::printf("</svg>\n");
    return viewers::end_showing("romplot", "the picture");
}

// A JSON number, or null where there is none.
void put_number(const char* key, double value, bool known, const char* after = ",\n")
{
    if (known)
        std::printf("  \"%s\": %.10g%s", key, value, after);
    else
        std::printf("  \"%s\": null%s", key, after);
}

// --figures: the tone's figures and the DAC's, as JSON, for a script.
bool write_figures(const sample_range& range, double rate)
{
    spectrum::loop_spectrum found;
    spectrum::tone_fit fit;
    take_spectrum(range, found, fit);
    const bool tone = !found.silent && fit.stands_out;
    const double hz_a_cycle = rate > 0 ? rate / range.count : 0;
    viewers::begin_showing();
    std::printf("{\n  \"samples\": %d,\n  \"sample_bits\": %d,\n", range.count, samples.sample_bits);
    put_number("rate", rate, rate > 0);
    std::printf("  \"silent\": %s,\n  \"tone_stands_out\": %s,\n", found.silent ? "true" : "false",
                tone ? "true" : "false");
    put_number("share", fit.share, !found.silent);
    put_number("ac_dbfs", fit.ac_dbfs, !found.silent);
    put_number("tone_bin", found.tone, tone);
    put_number("cycles", fit.cycles, tone);
    put_number("frequency", fit.cycles * hz_a_cycle, tone && rate > 0);
    put_number("dbfs", fit.dbfs, tone);
    put_number("amplitude", fit.amplitude, tone);
    put_number("phase", fit.phase, tone);
    put_number("sfdr_played_db", found.tone_dbfs - std::max(found.spur_dbfs, spectrum::floor_dbfs), tone);
    put_number("spur_bin", found.spur, tone && found.spur_dbfs > spectrum::floor_dbfs);
    put_number("sfdr_less_tone_db", fit.dbfs - fit.residual_spur_dbfs, tone);
    put_number("spur_less_tone_bin", fit.residual_spur,
               tone && fit.residual_spur_dbfs > spectrum::floor_dbfs);
    std::printf("  \"harmonics\": ");
    if (!tone)
        std::printf("null");
    for (std::size_t h = 0; tone && h < fit.harmonics.size(); ++h) {
        const spectrum::harmonic& each = fit.harmonics[h];
        std::printf("%s\n    {\"order\": %d, \"cycles\": %.10g, \"dbc\": ", h == 0 ? "[" : ",", each.order,
                    each.cycles);
        if (each.counted)
            std::printf("%.10g}", each.dbc);
        else
            std::printf("null}");
    }
    std::printf("%s,\n", tone ? "\n  ]" : "");
    put_number("thd_db", fit.thd_db, tone);
    put_number("snr_db", fit.snr_db, tone);
    put_number("sinad_db", fit.sinad_db, tone);
    put_number("enob", fit.enob, tone);
    put_number("dc", fit.dc, !found.silent);
    std::printf("  \"at_full_scale\": %d\n}\n", fit.at_full_scale);
    return viewers::end_showing("romplot", "the figures");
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
            return write_figures(*range, *rate) ? command_line::success : command_line::failure;
        return draw_spectrum(args[0], *range, macro, *rate, log) ? command_line::success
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
