/*
 * sampgen: writes a ramp test pattern, count numbers from 8000 up, into TOKENtsp.txt in
 * the working folder. The values are not cut to 16 bits: the ramps of 64k and 128k go on
 * past ffff with five digits, and romweave keeps their low 16 bits.
 */
#include "hex_digits.hpp"
#include "pattern_run.hpp"

namespace {

void write_ramp(std::FILE* out, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        if (i > 0)
            putc_unlocked(' ', out);
        romtext::write_hex(out, patterns::first_count_value + static_cast<std::uint32_t>(i));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return patterns::run_generator(argc, argv, {"sampgen", "tsp.txt", write_ramp});
}
