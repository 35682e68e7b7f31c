/*
 * sampgen: writes a ramp test pattern, count numbers from 8000 up, into TOKENtsp.txt in
 * the working folder. The values are not cut to 16 bits: the ramps of 64k and 128k go on
 * past ffff with five digits, and romweave keeps their low 16 bits.
 */
#include "counting_text.hpp"
#include "pattern_run.hpp"
#include "pattern_text.hpp"

namespace {

void write_ramp(std::FILE* out, std::int32_t count)
{
    patterns::counting_text value = patterns::counting_from(patterns::first_count_value);
    char* p = patterns::text_block.data();
    for (std::int32_t i = 0; i < count; ++i) {
        if (i > 0)
            *p++ = ' ';
        p = patterns::put_text(p, value);
        patterns::count_up(value);
        p = patterns::hand_over_when_full(out, p);
    }
    patterns::hand_over(out, p);
}

}  // namespace

int main(int argc, char** argv)
{
    return patterns::run_generator(argc, argv, {"sampgen", "tsp.txt", write_ramp});
}
