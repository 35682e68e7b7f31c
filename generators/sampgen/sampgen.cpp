/*
 * sampgen: writes a ramp test pattern, count numbers from 8000 up, into TOKENtsp.txt in
 * the working folder. The values are not cut to 16 bits: the ramps of 64k and 128k go on
 * past ffff with five digits, and romweave keeps their low 16 bits.
 */
#include "pattern_run.hpp"
#include "pattern_text.hpp"

namespace {

void write_ramp(romtext::staged_output& out, std::int32_t count)
{
    patterns::counting_text value = patterns::start_counting(patterns::first_count_value);
    patterns::write_items(out, count, patterns::count_room,
                          [&value](char* p) { return patterns::put_count(p, value); });
}

}  // namespace

int main(int argc, char** argv)
{
    return patterns::run_generator(argc, argv, "tsp.txt", write_ramp);
}
