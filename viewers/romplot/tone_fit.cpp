#include "tone_fit.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace spectrum {

namespace {

constexpr std::size_t most_samples = 131072;
std::array<double, most_samples> values;  // the samples less mid-scale
std::array<double, most_samples> left;    // what is left once the tone is fitted out
std::array<double, most_samples / 2 + 1> left_level;

// Sines of the least-squares fits: the offset, then a cosine and a sine at each
// frequency (a cosine alone at half the loop's samples, where the sine is 0).
constexpr std::size_t most_columns = 1 + 2 * highest_harmonic;

struct fit_columns {
    std::array<double, highest_harmonic> cycles{};
    std::array<bool, highest_harmonic> cosine_alone{};
    std::size_t frequencies = 0;
    std::size_t count = 1;  // the offset's column, then each frequency's
};

void add_frequency(fit_columns& columns, double cycles, double n)
{
    const bool at_half = std::abs(cycles - n / 2) < 1e-9;
    columns.cycles[columns.frequencies] = cycles;
    columns.cosine_alone[columns.frequencies++] = at_half;
    columns.count += at_half ? 1 : 2;
}

// Each column's value at sample i, into row: cosines and sines by rotation from an
// exact start each 256 samples, so that their error does not grow with the loop.
struct rotation {
    std::array<double, highest_harmonic> cos{};
    std::array<double, highest_harmonic> sin{};
    std::array<double, highest_harmonic> step_cos{};
    std::array<double, highest_harmonic> step_sin{};
};

void start_rotation(const fit_columns& columns, std::size_t i, double n, rotation& r)
{
    for (std::size_t f = 0; f < columns.frequencies; ++f) {
        const double angle = 2 * std::numbers::pi * columns.cycles[f] / n;
        r.step_cos[f] = std::cos(angle);
        r.step_sin[f] = std::sin(angle);
        // (The angle at i taken modulo the loop, so that it stays small.)
        const double turns = std::fmod(columns.cycles[f] * static_cast<double>(i), n) / n;
        r.cos[f] = std::cos(2 * std::numbers::pi * turns);
        r.sin[f] = std::sin(2 * std::numbers::pi * turns);
    }
}

void row_at(const fit_columns& columns, rotation& r, std::array<double, most_columns>& row)
{
    row[0] = 1;
    std::size_t c = 1;
    for (std::size_t f = 0; f < columns.frequencies; ++f) {
        row[c++] = r.cos[f];
        if (!columns.cosine_alone[f])
            row[c++] = r.sin[f];
        const double next_cos = r.cos[f] * r.step_cos[f] - r.sin[f] * r.step_sin[f];
        r.sin[f] = r.sin[f] * r.step_cos[f] + r.cos[f] * r.step_sin[f];
        r.cos[f] = next_cos;
    }
}

constexpr std::size_t rotation_block = 256;

// The least-squares coefficients of the columns for signal, into coefficients; the
// columns' products summed, then solved by elimination with the largest pivot. A
// column no other part of the signal can be told from (a pivot of nothing) gets 0.
// Returns the power of the fit.
double least_squares(std::span<const double> signal, const fit_columns& columns,
                     std::array<double, most_columns>& coefficients)
{
    const std::size_t m = columns.count;
    std::array<std::array<double, most_columns + 1>, most_columns> a{};
    std::array<double, most_columns> row{};
    rotation r;
    const auto n = static_cast<double>(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
        if (i % rotation_block == 0)
            start_rotation(columns, i, n, r);
        row_at(columns, r, row);
        for (std::size_t j = 0; j < m; ++j) {
            for (std::size_t k = j; k < m; ++k)
                a[j][k] += row[j] * row[k];
            a[j][m] += row[j] * signal[i];
        }
    }
    std::array<double, most_columns> products{};  // of each column and the signal
    for (std::size_t j = 0; j < m; ++j) {
        products[j] = a[j][m];
        for (std::size_t k = 0; k < j; ++k)
            a[j][k] = a[k][j];
    }
    for (std::size_t j = 0; j < m; ++j) {
        std::size_t pivot = j;
        for (std::size_t k = j + 1; k < m; ++k)
            if (std::abs(a[k][j]) > std::abs(a[pivot][j]))
                pivot = k;
        std::swap(a[j], a[pivot]);
        if (std::abs(a[j][j]) < 1e-9 * n)
            continue;
        for (std::size_t k = 0; k < m; ++k) {
            if (k == j)
                continue;
            const double factor = a[k][j] / a[j][j];
            for (std::size_t c = j; c <= m; ++c)
                a[k][c] -= factor * a[j][c];
        }
    }
    double power = 0;
    for (std::size_t j = 0; j < m; ++j) {
        coefficients[j] = std::abs(a[j][j]) < 1e-9 * n ? 0 : a[j][m] / a[j][j];
        power += coefficients[j] * products[j];
    }
    return power / n;
}

// signal less the columns' fit, into out; the power of what is left.
double fitted_out(std::span<const double> signal, const fit_columns& columns,
                  const std::array<double, most_columns>& coefficients, std::span<double> out)
{
    std::array<double, most_columns> row{};
    rotation r;
    double power = 0;
    const auto n = static_cast<double>(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
        if (i % rotation_block == 0)
            start_rotation(columns, i, n, r);
        row_at(columns, r, row);
        double fitted = 0;
        for (std::size_t j = 0; j < columns.count; ++j)
            fitted += coefficients[j] * row[j];
        out[i] = signal[i] - fitted;
        power += out[i] * out[i];
    }
    return power / n;
}

// The power a sine at cycles and an offset take of signal, fitted by least squares.
double fitted_power(std::span<const double> signal, double cycles)
{
    fit_columns columns;
    add_frequency(columns, cycles, static_cast<double>(signal.size()));
    std::array<double, most_columns> coefficients{};
    return least_squares(signal, columns, coefficients);
}

// The tone's cycles from its bin k and the stronger of the bins beside it; whole where
// both are whole_margin below it, as a tone alone in the loop leaves them.
constexpr double whole_margin = 50;

struct first_estimate {
    double cycles;
    bool whole;
};

first_estimate first_cycles(std::span<const double> level, std::int32_t k)
{
    const auto at = static_cast<std::size_t>(k);
    const double below = at > 1 ? level[at - 1] : floor_dbfs;
    const double above = at + 1 < level.size() ? level[at + 1] : floor_dbfs;
    const double beside = std::max(below, above);
    if (beside < level[at] - whole_margin)
        return {static_cast<double>(k), true};
    const double ratio = std::pow(10, (beside - level[at]) / 20);
    const double d = ratio / (1 + ratio);
    return {above >= below ? k + d : k - d, false};
}

// The cycles about first, half a bin either side, at which a sine takes the most of
// signal: by golden section, to a millionth of a bin. None where the most lies at the
// edge of that span, where a lone tone's would not.
std::optional<double> refined_cycles(std::span<const double> signal, double first)
{
    const double half = static_cast<double>(signal.size()) / 2;
    double low = std::max(first - 0.5, 1e-3);
    double high = std::min(first + 0.5, half);
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double a = high - golden * (high - low);
    double b = low + golden * (high - low);
    double power_a = fitted_power(signal, a);
    double power_b = fitted_power(signal, b);
    while (high - low > 1e-6) {
        if (power_a > power_b) {
            high = b;
            b = a;
            power_b = power_a;
            a = high - golden * (high - low);
            power_a = fitted_power(signal, a);
        } else {
            low = a;
            a = b;
            power_a = power_b;
            b = low + golden * (high - low);
            power_b = fitted_power(signal, b);
        }
    }
    const double refined = (low + high) / 2;
    if (std::abs(refined - (first - 0.5)) < 1e-4 || std::abs(refined - (first + 0.5)) < 1e-4)
        return std::nullopt;
    return refined;
}

// A harmonic's cycles folded about half the loop's samples n.
double folded(double cycles, double n)
{
    const double within = std::fmod(cycles, n);
    return within > n / 2 ? n - within : within;
}

// The columns of a tone at cycles and its harmonics, each harmonic's cycles and whether
// it is counted into harmonics.
fit_columns with_harmonics(double cycles, double n, std::array<harmonic, highest_harmonic - 1>& harmonics)
{
    fit_columns columns;
    add_frequency(columns, cycles, n);
    for (int order = 2; order <= highest_harmonic; ++order) {
        harmonic& h = harmonics[static_cast<std::size_t>(order - 2)];
        h.order = order;
        h.cycles = folded(order * cycles, n);
        h.counted = h.cycles > 1e-6;
        for (std::size_t f = 0; f < columns.frequencies; ++f)
            h.counted = h.counted && std::abs(h.cycles - columns.cycles[f]) > 1e-6;
        if (h.counted)
            add_frequency(columns, h.cycles, n);
    }
    return columns;
}

double decibels(double power_ratio)
{
    return 10 * std::log10(std::max(power_ratio, 1e-30));
}

// The power of the bins within one bin of cycles (the main lobe), from their levels.
double lobe_power(std::span<const double> level, double cycles, double full_scale, std::size_t n)
{
    double power = 0;
    for (std::size_t k = 1; k < level.size(); ++k) {
        if (std::abs(static_cast<double>(k) - cycles) >= 1 || level[k] <= floor_dbfs)
            continue;
        const double amplitude = full_scale * std::pow(10, level[k] / 20);
        power += 2 * k == n ? amplitude * amplitude : amplitude * amplitude / 2;
    }
    return power;
}

}  // namespace

bool fit_tone(std::span<const std::uint16_t> samples, std::int32_t sample_bits, std::span<const double> level,
              const loop_spectrum& found, tone_fit& fit)
{
    fit = tone_fit{};
    const std::size_t n = samples.size();
    const std::span<double> signal{values.data(), n};
    const int mid_scale = 1 << (sample_bits - 1);
    const int highest_code = 2 * mid_scale - 1;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        signal[i] = samples[i] - mid_scale;
        sum += signal[i];
        fit.at_full_scale += samples[i] == 0 || samples[i] == highest_code;
    }
    fit.dc = sum / static_cast<double>(n);
    double ac_power = 0;
    for (const double x : signal)
        ac_power += (x - fit.dc) * (x - fit.dc);
    ac_power /= static_cast<double>(n);
    const double full_scale = mid_scale;
    fit.ac_dbfs = decibels(ac_power / (full_scale * full_scale / 2));

    const first_estimate first = first_cycles(level, found.tone);
    const std::optional<double> refined = first.whole ? std::nullopt : refined_cycles(signal, first.cycles);
    fit.cycles = refined.value_or(found.tone);
    fit.share = ac_power > 0 ? lobe_power(level, fit.cycles, full_scale, n) / ac_power : 0;
    fit.stands_out = fit.share > 0.51;

    // The tone, its harmonics and the offset, together; at the whole cycles nearest the
    // refined ones where they take more of the samples so.
    const auto loop = static_cast<double>(n);
    std::array<double, most_columns> coefficients{};
    fit_columns columns = with_harmonics(fit.cycles, loop, fit.harmonics);
    const double fitted = least_squares(signal, columns, coefficients);
    const double whole = std::max(std::round(fit.cycles), 1.0);
    if (refined && whole <= loop / 2) {
        std::array<harmonic, highest_harmonic - 1> whole_harmonics{};
        const fit_columns whole_columns = with_harmonics(whole, loop, whole_harmonics);
        std::array<double, most_columns> whole_coefficients{};
        if (least_squares(signal, whole_columns, whole_coefficients) > fitted) {
            fit.cycles = whole;
            fit.harmonics = whole_harmonics;
            columns = whole_columns;
            coefficients = whole_coefficients;
        }
    }
    const double noise = fitted_out(signal, columns, coefficients, std::span{left}.first(n));

    // Each frequency's amplitude from its cosine's and sine's coefficients.
    std::array<double, highest_harmonic> amplitudes{};
    for (std::size_t f = 0, c = 1; f < columns.frequencies; ++f) {
        const double cosine = coefficients[c++];
        const double sine = columns.cosine_alone[f] ? 0 : coefficients[c++];
        amplitudes[f] =
            columns.cosine_alone[f] ? std::abs(cosine) * std::numbers::sqrt2 : std::hypot(cosine, sine);
        if (f == 0) {
            fit.amplitude = amplitudes[0];
            fit.phase = std::atan2(-sine, cosine);
        }
    }
    const double tone_power = fit.amplitude * fit.amplitude / 2;
    fit.dbfs = decibels(tone_power / (full_scale * full_scale / 2));
    double harmonics_power = 0;
    for (std::size_t f = 1, h = 0; h < fit.harmonics.size(); ++h) {
        harmonic& each = fit.harmonics[h];
        if (!each.counted)
            continue;
        const double power = amplitudes[f] * amplitudes[f] / 2;
        each.dbc = decibels(power / tone_power);
        harmonics_power += power;
        ++f;
    }
    fit.thd_db = decibels(harmonics_power / tone_power);
    fit.snr_db = decibels(tone_power / noise);
    fit.sinad_db = decibels(tone_power / (noise + harmonics_power));
    fit.enob = sample_bits - std::log2(std::sqrt((noise + harmonics_power) * 12));

    // What is left of the loop once the tone alone is fitted out, as the DAC would play it.
    fit_columns tone_alone;
    add_frequency(tone_alone, fit.cycles, loop);
    std::array<double, most_columns> tone_coefficients{0, coefficients[1], coefficients[2]};
    if (columns.cosine_alone[0])
        tone_coefficients[2] = 0;
    fitted_out(signal, tone_alone, tone_coefficients, std::span{left}.first(n));
    if (!levels_of(std::span{left}.first(n), full_scale, left_level))
        return false;
    for (std::size_t k = 1; k <= n / 2; ++k)
        if (fit.residual_spur == 0 || left_level[k] > fit.residual_spur_dbfs) {
            fit.residual_spur = static_cast<std::int32_t>(k);
            fit.residual_spur_dbfs = left_level[k];
        }
    return true;
}

}  // namespace spectrum
