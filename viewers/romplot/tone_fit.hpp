// The tone of a loop of samples, fitted, and the figures a DAC's datasheet gives of it.
// One entry point, fit_tone, with tests of its own.
//
// The tone's cycles in the loop, k + d, come first from its strongest bin k and the
// stronger of the bins beside it (d = r / (1 + r), r their amplitudes' ratio: exact for
// a tone alone in a loop taken with no window), then from a least-squares fit of a sine
// and an offset to the samples, over half a bin either side. Where both bins beside k
// are 50 dB below it, or where the fit's best lies at the edge of its span (no lone
// tone's would), the tone is k whole cycles, as a tone alone would leave them;
// and where the tone and its harmonics take more of the samples at the whole cycles
// nearest the fit than at the fit's, those: a sine fitted alone to a wave of strong
// harmonics and a few cycles (a ramp's sawtooth) is pulled off them. The fit gives the tone's
// amplitude and phase. A tone stands out where the bins within one bin of its cycles
// (its main lobe) hold more than half the power past DC, by a margin of 1% of it: noise,
// a chirp and two equal tones have none.
//
// The DAC's figures are those IEEE 1241 gives of a single tone, of the samples as one
// record, so that a seam does not enter them: the tone, its harmonics 2 to 9 (each at
// its cycles folded about half the loop's samples) and the offset fitted together by
// least squares; THD the harmonics' power against the tone's, SNR the tone's against
// what is left, SINAD the tone's against both, and ENOB the bits an ideal converter
// would have whose quantization noise were as large as what is left and the harmonics:
// bits - log2(rms * sqrt(12)), in steps of the least bit. A harmonic that folds onto DC
// or onto the tone or a lower harmonic can't be told from it and is not counted.
#pragma once

#include "spectrum.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace spectrum {

inline constexpr int highest_harmonic = 9;

struct harmonic {
    int order = 0;         // 2 to 9
    double cycles = 0;     // in the loop, folded about half its samples
    double dbc = 0;        // its level against the tone's
    bool counted = false;  // false where it folds onto DC, the tone or a lower harmonic
};

struct tone_fit {
    bool stands_out = false;
    double share = 0;      // of the power past DC, in the tone's main lobe
    double ac_dbfs = 0;    // the power past DC, as a sine's level
    double cycles = 0;     // the tone's cycles in the loop
    double amplitude = 0;  // in steps of the least bit
    double phase = 0;      // of its cosine, in radians, at sample 0
    double dbfs = 0;       // its level
    // The SFDR with the tone fitted out: its level against the strongest bin past DC of
    // what is left (no spur over the floor where residual_spur_dbfs is the floor).
    std::int32_t residual_spur = 0;
    double residual_spur_dbfs = floor_dbfs;
    std::array<harmonic, highest_harmonic - 1> harmonics{};
    double thd_db = 0;
    double snr_db = 0;
    double sinad_db = 0;
    double enob = 0;
    double dc = 0;                   // the samples' mean less mid-scale, in steps of the least bit
    std::int32_t at_full_scale = 0;  // samples at the lowest code or the highest
};

// The tone of samples (a loop of 2 to 131072 samples of sample_bits bits, offset
// binary), whose spectrum spectrum_of gave as level and found; not silent. False where
// memory runs out.
bool fit_tone(std::span<const std::uint16_t> samples, std::int32_t sample_bits, std::span<const double> level,
              const loop_spectrum& found, tone_fit& fit);

}  // namespace spectrum
