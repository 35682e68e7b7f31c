/*
 * pairgen: writes a pattern of count numbers in pairs into TOKENtgsp.txt in the working
 * folder: a counting value from 8000 up, then the same value with its 16 low bits in
 * reverse order. The counting value is not cut to 16 bits: from 10000 on (token 128k)
 * it has five digits, and its partner reverses only its low 16 bits.
 */
#include "counting_text.hpp"
#include "pattern_run.hpp"
#include "pattern_text.hpp"
#include "short_swapping.hpp"

namespace {

void write_pairs(std::FILE* out, std::int32_t count)
{
    patterns::counting_text value = patterns::counting_from(patterns::first_count_value);
    char* p = patterns::text_block.data();
    for (std::int32_t i = 0; i < count / 2; ++i) {
        if (i > 0)
            *p++ = ' ';
        p = patterns::put_text(p, value);
        *p++ = ' ';
        p = patterns::put_swapped_text(p, value);
        patterns::count_up(value);
        p = patterns::hand_over_when_full(out, p);
    }
    patterns::hand_over(out, p);
}

}  // namespace

int main(int argc, char** argv)
{
    return patterns::run_generator(argc, argv, {"pairgen", "tgsp.txt", write_pairs});
}
