// The tone fitted in a loop, and a DAC's figures of it, on signals whose answers are
// known: cycles not whole, whole, a harmonic of known level, and signals of no single
// tone. (romplot's figures against numpy: tests/figures_numpy.py.)
#include "spectrum.hpp"
#include "tone_fit.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

namespace {

// A signal's samples, rounded, in offset binary of bits bits.
std::vector<std::uint16_t> samples_of(const std::vector<double>& signal, int bits = 16)
{
    const double mid = std::ldexp(1.0, bits - 1);
    std::vector<std::uint16_t> samples;
    samples.reserve(signal.size());
    for (const double x : signal)
        samples.push_back(static_cast<std::uint16_t>(std::clamp(std::round(x), -mid, mid - 1) + mid));
    return samples;
}

// A sine of amplitude a and cycles in a loop of n, phase 0.3 rad past a sine's, and its
// third harmonic of amplitude a3.
std::vector<double> sine(int n, double amplitude, double cycles, double third = 0)
{
    std::vector<double> signal(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * std::numbers::pi * cycles * i / n + 0.3;
        signal[static_cast<std::size_t>(i)] = amplitude * std::sin(angle) + third * std::sin(3 * angle);
    }
    return signal;
}

struct fitted {
    spectrum::loop_spectrum found;
    spectrum::tone_fit fit;
};

fitted fit_of(const std::vector<std::uint16_t>& samples, int bits = 16)
{
    fitted result;
    std::vector<double> level(samples.size() / 2 + 1);
    EXPECT_TRUE(spectrum::spectrum_of(samples, bits, level, result.found));
    EXPECT_TRUE(spectrum::fit_tone(samples, bits, level, result.found, result.fit));
    return result;
}

// 16-bit quantization of a sine: SNR 6.02 * 16 + 1.76 dB for a full-scale one, less as
// much as the sine is below full scale; ENOB 16.
double quantized_snr(double dbfs)
{
    return 6.02 * 16 + 1.76 + dbfs;
}

struct tone_case {
    const char* name;
    std::vector<double> signal;
    double cycles;
    double dbfs;
};

TEST(tone_fit, stands_out)
{
    const std::vector<tone_case> cases{
        // 440 Hz at 48 kHz in 131072 samples, and 1 kHz in 4096: not whole.
        {"cycles_1201_49", sine(131072, 0.8 * 32767, 1201.49), 1201.49, 20 * std::log10(0.8 * 32767 / 32768)},
        {"cycles_85_33", sine(4096, 16383, 85.33), 85.33, 20 * std::log10(16383.0 / 32768)},
        {"whole_4", sine(1024, 16000, 4), 4, 20 * std::log10(16000.0 / 32768)},
    };
    for (const tone_case& c : cases) {
        SCOPED_TRACE(c.name);
        const fitted r = fit_of(samples_of(c.signal));
        EXPECT_TRUE(r.fit.stands_out);
        EXPECT_NEAR(r.fit.cycles, c.cycles, 1e-3);
        EXPECT_NEAR(r.fit.dbfs, c.dbfs, 0.01);
        EXPECT_NEAR(r.fit.phase, 0.3 - std::numbers::pi / 2, 1e-3);
        EXPECT_NEAR(r.fit.snr_db, quantized_snr(c.dbfs), 0.5);
        EXPECT_NEAR(r.fit.enob, 16, 0.05);
        EXPECT_LT(r.fit.thd_db, -100);
        // With the tone fitted out, what is left is quantization noise, far below it.
        EXPECT_GT(r.fit.dbfs - r.fit.residual_spur_dbfs, 90);
    }
    // Whole: the loop closes, and the tone is one bin.
    const fitted whole = fit_of(samples_of(cases[2].signal));
    EXPECT_EQ(whole.fit.cycles, 4);
    EXPECT_NEAR(whole.fit.share, 1, 1e-6);
    // Not whole: the seam spreads it, so that the peak bin reads low and the played SFDR
    // is small.
    const fitted spread = fit_of(samples_of(cases[0].signal));
    EXPECT_LT(spread.found.tone_dbfs - spread.found.spur_dbfs, 1);
    EXPECT_LT(spread.found.tone_dbfs, spread.fit.dbfs - 3);
}

// A third harmonic 60 dB below the tone, at cycles not whole: named at its own cycles,
// THD and SINAD both 60 dB, SNR the quantization's; the other harmonics far below.
TEST(tone_fit, harmonic)
{
    const fitted r = fit_of(samples_of(sine(8192, 20000, 100.37, 20)));
    ASSERT_TRUE(r.fit.stands_out);
    EXPECT_EQ(r.fit.harmonics[1].order, 3);
    EXPECT_NEAR(r.fit.harmonics[1].cycles, 301.11, 1e-3);
    EXPECT_NEAR(r.fit.harmonics[1].dbc, -60, 0.05);
    EXPECT_NEAR(r.fit.thd_db, -60, 0.05);
    EXPECT_NEAR(r.fit.sinad_db, 60, 0.05);
    EXPECT_NEAR(r.fit.snr_db, quantized_snr(r.fit.dbfs), 0.5);
    EXPECT_LT(r.fit.harmonics[0].dbc, -100);
    EXPECT_EQ(r.fit.residual_spur, 301);  // the spur once the tone is out
    // A spur at half the loop, the last bin, once the tone is out.
    std::vector<double> signal = sine(8192, 20000, 100.37);
    for (std::size_t i = 0; i < signal.size(); i += 2)
        signal[i] += 40;
    EXPECT_EQ(fit_of(samples_of(signal)).fit.residual_spur, 4096);
}

// Harmonics folded about half the loop: the 9th of 1000 cycles in 4096 samples lies at
// 9000 - 2 * 4096 = 808, the 3rd at 4096 - 3000 = 1096; one that folds onto DC (the 4th of 1024 in 4096) or
// onto the tone can't be told from it and is not counted.
TEST(tone_fit, folded_harmonics)
{
    const fitted r = fit_of(samples_of(sine(4096, 16000, 1000)));
    EXPECT_NEAR(r.fit.harmonics[7].cycles, 808, 1e-6);
    EXPECT_TRUE(r.fit.harmonics[7].counted);
    EXPECT_NEAR(r.fit.harmonics[1].cycles, 4096 - 3000, 1e-6);  // the 3rd, folded
    // Below half the loop, a harmonic is where it is: the 2nd of 800 at 1600.
    EXPECT_NEAR(fit_of(samples_of(sine(4096, 16000, 800))).fit.harmonics[0].cycles, 1600, 1e-6);
    const fitted quarter = fit_of(samples_of(sine(4096, 16000, 1024)));
    EXPECT_NEAR(quarter.fit.harmonics[0].cycles, 2048, 1e-6);  // at half the loop: a cosine alone
    EXPECT_TRUE(quarter.fit.harmonics[0].counted);
    EXPECT_FALSE(quarter.fit.harmonics[2].counted);  // the 4th, at 4096: DC
    EXPECT_FALSE(quarter.fit.harmonics[1].counted);  // the 3rd, at 3072, folds to 1024: the tone
}

// Noise, a chirp and two equal tones: no single tone stands out.
TEST(tone_fit, no_single_tone)
{
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0, 8000);
    std::vector<double> noise(4096);
    for (double& x : noise)
        x = normal(random);
    std::vector<double> chirp(4096);
    std::vector<double> two(4096);
    for (std::size_t i = 0; i < chirp.size(); ++i) {
        const double t = static_cast<double>(i) / 4096;
        chirp[i] = 16000 * std::sin(2 * std::numbers::pi * (10 * 4096 * t + 500 * 4096 * t * t));
        two[i] = 8000 * (std::sin(2 * std::numbers::pi * 100 * t) + std::sin(2 * std::numbers::pi * 300 * t));
    }
    for (const auto& [name, signal] : {std::pair{"noise", noise}, {"chirp", chirp}, {"two_equal", two}}) {
        SCOPED_TRACE(name);
        const fitted r = fit_of(samples_of(signal));
        EXPECT_FALSE(r.fit.stands_out);
        EXPECT_LE(r.fit.share, 0.51);
    }
}

// A wave of strong harmonics and few cycles, the ramp's sawtooth of 2 cycles, is 2
// whole cycles, not where a lone sine's fit is pulled; and a narrower table's full
// scale is its own.
TEST(tone_fit, whole_waves_and_widths)
{
    std::vector<double> ramp(131072);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<double>(i % 65536) - 32768;
    EXPECT_EQ(fit_of(samples_of(ramp)).fit.cycles, 2);
    std::vector<double> ramp_1k(1024);
    for (std::size_t i = 0; i < ramp_1k.size(); ++i)
        ramp_1k[i] = static_cast<double>(i);
    EXPECT_EQ(fit_of(samples_of(ramp_1k)).fit.cycles, 1);
    const fitted narrow = fit_of(samples_of(sine(1024, 1000, 37.25), 12), 12);
    EXPECT_NEAR(narrow.fit.dbfs, 20 * std::log10(1000.0 / 2048), 0.01);
    EXPECT_NEAR(narrow.fit.enob, 12, 0.1);
}

// The offset and the samples at full scale.
TEST(tone_fit, offset_and_full_scale)
{
    std::vector<double> signal = sine(1024, 40000, 3);  // clipped at both ends
    for (double& x : signal)
        x += 100;
    const fitted r = fit_of(samples_of(signal));
    EXPECT_GT(r.fit.at_full_scale, 100);
    const fitted offset = fit_of(samples_of(sine(1024, 1000, 3.5)));
    EXPECT_EQ(offset.fit.at_full_scale, 0);
    std::vector<double> shifted = sine(1024, 1000, 4);
    for (double& x : shifted)
        x -= 250;
    EXPECT_NEAR(fit_of(samples_of(shifted)).fit.dc, -250, 0.01);
}

}  // namespace
