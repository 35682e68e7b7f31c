/*
 * pairgen: writes a pattern of count numbers in pairs into TOKENtgsp.txt in the working
 * folder: a counting value from 8000 up, then the same value with its 16 low bits in
 * reverse order. The counting value is not cut to 16 bits: from 10000 on (token 128k)
 * it has five digits, and its partner reverses only its low 16 bits.
 */
#include "pattern_run.hpp"
#include "pattern_text.hpp"
#include "short_swapping.hpp"

namespace {

void write_pairs(romtext::staged_output& out, std::int32_t count)
{
    patterns::counting_text value = patterns::start_counting(patterns::first_count_value);
    constexpr std::size_t pair_room = patterns::count_room + 1 + romtext::hex_room_for<std::uint16_t>;
    patterns::write_items(out, count / 2, pair_room, [&value](char* p) {
        const auto reversed =
            static_cast<std::uint16_t>(patterns::short_swapping(static_cast<std::int32_t>(value.value)));
        p = patterns::put_count(p, value);
        *p++ = ' ';
        return romtext::put_hex(p, reversed);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    return patterns::run_generator(argc, argv, "tgsp.txt", write_pairs);
}
