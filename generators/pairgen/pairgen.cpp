/*
 * pairgen: writes a pattern of count numbers in pairs into TOKENtgsp.txt in the working
 * folder: a counting value from 8000 up, then the same value with its 16 low bits in
 * reverse order. The counting value is not cut to 16 bits: from 10000 on (token 128k)
 * it has five digits, and its partner reverses only its low 16 bits.
 */
#include "hex_digits.hpp"
#include "pattern_run.hpp"
#include "short_swapping.hpp"

namespace {

void write_pairs(std::FILE* out, std::int32_t count)
{
    for (std::int32_t i = 0; i < count / 2; ++i) {
        const auto value = static_cast<std::int32_t>(patterns::first_count_value) + i;
        if (i > 0)
            putc_unlocked(' ', out);
        romtext::write_hex(out, static_cast<std::uint32_t>(value));
        putc_unlocked(' ', out);
        romtext::write_hex(out, static_cast<std::uint32_t>(patterns::short_swapping(value)));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return patterns::run_generator(argc, argv, {"pairgen", "tgsp.txt", write_pairs});
}
