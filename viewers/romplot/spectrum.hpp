// The spectrum the DAC plays from a ROM that the FPGA reads in a loop: the samples,
// made signed (offset binary less mid-scale, 8000 for 16 bits), taken as one period of
// that loop, with no
// window, so that a seam where the loop's end does not meet its start shows as it does
// in the DAC's output. One entry point, spectrum_of, with tests of its own.
#pragma once

#include <cstdint>
#include <span>

namespace spectrum {

// Each bin's level in dBFS (0 dBFS: a full-scale sine, of amplitude mid-scale: 32768
// for 16 bits), no lower than this.
inline constexpr double floor_dbfs = -160;

struct loop_spectrum {
    std::int32_t bins = 0;  // 0 to samples / 2: cycles per loop
    bool silent = true;     // every sample the same: DC alone
    std::int32_t tone = 0;  // the strongest bin past DC; of two equal, the lower
    double tone_dbfs = floor_dbfs;
    std::int32_t spur = 0;          // the strongest other bin past DC; of two equal, the lower
    double spur_dbfs = floor_dbfs;  // its level
};

// The spectrum of samples (offset binary of sample_bits bits, 1 to 16), one loop of
// them, its levels into level[0] to level[samples.size() / 2]. A loop of 2 to 131072
// samples; false where memory runs out.
bool spectrum_of(std::span<const std::uint16_t> samples, std::int32_t sample_bits, std::span<double> level,
                 loop_spectrum& found);

// The same levels of any signal, one loop of values about 0, full scale full_scale: of
// what is left of the samples once a tone is taken out.
bool levels_of(std::span<const double> values, double full_scale, std::span<double> level);

}  // namespace spectrum
