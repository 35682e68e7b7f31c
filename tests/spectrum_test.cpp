// The spectrum of a loop against a transform computed here, in double precision and
// plainly (each bin its sum over the loop): a coherent tone, a tone of 37.5 periods
// whose seam spreads it, two tones, a ramp, silence, and of two equal bins the lower.
#include "spectrum.hpp"

#include <cmath>
#include <complex>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Each bin's level in dBFS, as the sum over the loop gives it.
std::vector<double> plain_levels(const std::vector<std::uint16_t>& samples)
{
    const std::size_t n = samples.size();
    std::vector<double> levels;
    for (std::size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += (samples[i] - 32768.0) * std::polar(1.0, -2 * M_PI * double(k * i % n) / double(n));
        const double amplitude = std::abs(sum) / double(n) * (k == 0 || 2 * k == n ? 1 : 2);
        levels.push_back(amplitude > 0 ? std::max(spectrum::floor_dbfs, 20 * std::log10(amplitude / 32768))
                                       : spectrum::floor_dbfs);
    }
    return levels;
}

// A loop of n samples of tones, each amplitude a at periods p in the loop.
std::vector<std::uint16_t> tones(std::size_t n, const std::vector<std::pair<double, double>>& each)
{
    std::vector<std::uint16_t> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        double x = 0;
        for (const auto& [a, p] : each)
            x += a * std::sin(2 * M_PI * p * double(i) / double(n));
        samples[i] = static_cast<std::uint16_t>(std::lround(x) + 0x8000);
    }
    return samples;
}

struct loop_case {
    const char* name;
    std::vector<std::uint16_t> samples;
    bool silent;
    std::int32_t tone;
};

TEST(spectrum, against_plain_transform)
{
    std::vector<std::uint16_t> ramp(1024);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::uint16_t>(0x8000 + 64 * i - 32768 + 32);
    std::vector<std::uint16_t> impulse(6, 0x8000);
    impulse[0] = 0x8000 + 1000;
    const std::vector<loop_case> cases{
        {"coherent_tone", tones(1024, {{16000, 37}}), false, 37},
        {"seam", tones(1024, {{16000, 37.5}}), false, 37},
        {"two_tones", tones(4096, {{16000, 37}, {4000, 100}}), false, 37},
        // The weaker first: it becomes the spur when the stronger is found.
        {"stronger_later", tones(4096, {{4000, 37}, {16000, 100}}), false, 100},
        {"ramp", ramp, false, 1},
        {"silence", std::vector<std::uint16_t>(256, 0x8123), true, 0},
        // Bins 1 and 2 alike: the lower is the tone.
        {"equal_bins", impulse, false, 1},
    };
    for (const loop_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> levels(c.samples.size() / 2 + 1);
        spectrum::loop_spectrum found;
        ASSERT_TRUE(spectrum::spectrum_of(c.samples, 16, levels, found));
        EXPECT_EQ(found.bins, static_cast<std::int32_t>(levels.size()));
        EXPECT_EQ(found.silent, c.silent);
        EXPECT_EQ(found.tone, c.tone);
        const std::vector<double> plain = plain_levels(c.samples);
        double strongest_other = spectrum::floor_dbfs;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            // The float transform's rounding lies some 130 dB below full scale.
            if (plain[k] > -100) {
                EXPECT_NEAR(levels[k], plain[k], 0.01) << "bin " << k;
            }
            if (k != 0 && k != static_cast<std::size_t>(c.tone))
                strongest_other = std::max(strongest_other, plain[k]);
        }
        if (c.silent)
            continue;
        EXPECT_NEAR(found.tone_dbfs, plain[static_cast<std::size_t>(c.tone)], 0.01);
        EXPECT_NEAR(found.spur_dbfs, strongest_other, strongest_other > -100 ? 0.01 : 1.0);
    }
    // Of equal bins past the tone, the spur is the lower.
    std::vector<double> levels(4);
    spectrum::loop_spectrum found;
    ASSERT_TRUE(spectrum::spectrum_of(impulse, 16, levels, found));
    EXPECT_EQ(found.spur, 2);
}

// What the plain transform says of the cases, in numbers a reader can check: a tone of
// amplitude 16000 is -6.2 dBFS; the two tones are 12.0 dB apart; the ramp's second
// harmonic is half its first, 6.0 dB down; a narrower table's full scale is its own.
TEST(spectrum, levels_in_numbers)
{
    std::vector<double> levels(2049);
    spectrum::loop_spectrum found;
    ASSERT_TRUE(spectrum::spectrum_of(tones(4096, {{16000, 37}, {4000, 100}}), 16, levels, found));
    EXPECT_NEAR(found.tone_dbfs, 20 * std::log10(16000.0 / 32768), 0.01);
    EXPECT_NEAR(found.tone_dbfs - found.spur_dbfs, 20 * std::log10(4.0), 0.01);
    EXPECT_NEAR(levels[0], spectrum::floor_dbfs, 1e-9);  // no DC: the floor
    // A 12-bit table's sine of amplitude 1000 about its mid-scale, 800: full scale is
    // 800 (2048), so -6.2 dBFS; no DC.
    std::vector<std::uint16_t> narrow = tones(4096, {{1000, 37}});
    for (std::uint16_t& sample : narrow)
        sample = static_cast<std::uint16_t>(sample - 0x8000 + 0x800);
    ASSERT_TRUE(spectrum::spectrum_of(narrow, 12, levels, found));
    EXPECT_EQ(found.tone, 37);
    EXPECT_NEAR(found.tone_dbfs, 20 * std::log10(1000.0 / 2048), 0.01);
    EXPECT_NEAR(levels[0], spectrum::floor_dbfs, 1e-9);
}

}  // namespace
