#include "spectrum_picture.hpp"

#include "out_of_memory.hpp"
#include "picture.hpp"
#include "spectrum.hpp"
#include "tone_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>

namespace romplot {

namespace {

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
void take_spectrum(const viewers::rom_samples& samples, const sample_range& range,
                   spectrum::loop_spectrum& found, spectrum::tone_fit& fit)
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

}  // namespace

bool draw_spectrum(const viewers::rom_samples& samples, const char* name, const sample_range& range,
                   const char* macro, double rate, bool log)
{
    spectrum::loop_spectrum found;
    spectrum::tone_fit fit;
    take_spectrum(samples, range, found, fit);
    title_line title;
    title_line second;
    add_to(title, ": spectrum of %d samples", range.count);
    add_title_tail(title, samples, macro);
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

namespace {

// A JSON number, or null where there is none.
void put_number(const char* key, double value, bool known, const char* after = ",\n")
{
    if (known)
        std::printf("  \"%s\": %.10g%s", key, value, after);
    else
        std::printf("  \"%s\": null%s", key, after);
}

}  // namespace

bool write_figures(const viewers::rom_samples& samples, const sample_range& range, double rate)
{
    spectrum::loop_spectrum found;
    spectrum::tone_fit fit;
    take_spectrum(samples, range, found, fit);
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

}  // namespace romplot
