#include "spectrum.hpp"

#include <array>
#include <cmath>
#include <kiss_fft.h>

namespace spectrum {

namespace {

constexpr std::size_t most_samples = 131072;
std::array<kiss_fft_cpx, most_samples> loop;
std::array<kiss_fft_cpx, most_samples> bins;

// A bin's amplitude as a sine's: twice its magnitude over the length, but at DC and at
// half the rate, where the bin is its own mirror.
double amplitude(const kiss_fft_cpx& bin, std::size_t k, std::size_t n)
{
    const double magnitude =
        std::hypot(static_cast<double>(bin.r), static_cast<double>(bin.i)) / static_cast<double>(n);
    return k == 0 || 2 * k == n ? magnitude : 2 * magnitude;
}

double dbfs_of(double amplitude, double full_scale)
{
    return amplitude > 0 ? std::max(floor_dbfs, 20 * std::log10(amplitude / full_scale)) : floor_dbfs;
}

// The transform of loop[0] to loop[n - 1] into bins; false where memory runs out.
bool transform(std::size_t n)
{
    kiss_fft_cfg plan = kiss_fft_alloc(static_cast<int>(n), 0, nullptr, nullptr);
    if (plan == nullptr)
        return false;
    kiss_fft(plan, loop.data(), bins.data());
    kiss_fft_free(plan);
    return true;
}

}  // namespace

bool spectrum_of(std::span<const std::uint16_t> samples, std::int32_t sample_bits, std::span<double> level,
                 loop_spectrum& found)
{
    const std::size_t n = samples.size();
    const int mid_scale = 1 << (sample_bits - 1);
    for (std::size_t i = 0; i < n; ++i)
        loop[i] = {static_cast<float>(samples[i] - mid_scale), 0};
    if (!transform(n))
        return false;

    // (Of a loop that holds one value, the float transform leaves its rounding in the
    // other bins: silence is told from the samples.)
    found = loop_spectrum{.bins = static_cast<std::int32_t>(n / 2 + 1)};
    for (const std::uint16_t sample : samples)
        found.silent = found.silent && sample == samples[0];
    for (std::size_t k = 0; k <= n / 2; ++k) {
        level[k] = dbfs_of(amplitude(bins[k], k, n), mid_scale);
        if (k == 0 || found.silent)
            continue;
        if (level[k] > found.tone_dbfs || found.tone == 0) {
            found.spur = found.tone;
            found.spur_dbfs = found.tone_dbfs;
            found.tone_dbfs = level[k];
            found.tone = static_cast<std::int32_t>(k);
        } else if (level[k] > found.spur_dbfs || found.spur == 0) {
            found.spur = static_cast<std::int32_t>(k);
            found.spur_dbfs = level[k];
        }
    }
    return true;
}

bool levels_of(std::span<const double> values, double full_scale, std::span<double> level)
{
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i)
        loop[i] = {static_cast<float>(values[i]), 0};
    if (!transform(n))
        return false;
    for (std::size_t k = 0; k <= n / 2; ++k)
        level[k] = dbfs_of(amplitude(bins[k], k, n), full_scale);
    return true;
}

}  // namespace spectrum
