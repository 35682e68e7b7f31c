// A sound file's samples in the ROM's form: 16 bits, offset binary (a signed sample s is
// s + 8000 in hexadecimal). libsndfile gives every sample as a double, full scale -1 to
// 1: an integer one exactly (a 16-bit s as s / 2^15, a 24-bit one as s / 2^23), a float
// or a lossy decoder's as it is, past full scale where the sound goes there. A sample x
// is first made a 32-bit value, x * 2^31 rounded to the nearest, a half away from zero
// (exact for an integer sample), and that is rounded to the nearest 16-bit value, a half
// up: as sox converts, so that the two agree sample for sample. 16-bit samples come
// through exact. A value past 16 bits' full scale is clipped to it, and counted.
#pragma once

#include <cmath>
#include <cstdint>

namespace sound {

struct rom_sample {
    std::uint16_t value;  // offset binary
    bool clipped;
};

inline rom_sample from_top_aligned(std::int32_t v)
{
    constexpr std::int32_t largest = 0x7fff7fff;  // above it, the nearest is past 7fff
    if (v > largest)
        return {0xffff, true};
    const auto rounded = static_cast<std::int32_t>((static_cast<std::int64_t>(v) + 0x8000) >> 16);
    return {static_cast<std::uint16_t>(rounded + 0x8000), false};
}

// x is a number: NaN and the infinities are no sample (the reader refuses them).
inline rom_sample from_float(double x)
{
    constexpr double scale = 2147483648.0;  // 2^31
    const double scaled = x * scale;
    if (!(scaled > -scale - 0.5))  // below full scale, or not a number
        return {0x0000, true};
    if (scaled >= scale - 0.5)  // 1 and above: past 7fff
        return {0xffff, true};
    const double rounded = scaled < 0 ? std::ceil(scaled - 0.5) : std::floor(scaled + 0.5);
    return from_top_aligned(static_cast<std::int32_t>(rounded));
}

}  // namespace sound
