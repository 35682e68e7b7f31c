#include "clock_relation.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <vector>

namespace romcheck {

namespace {

constexpr int bits = 16;
using rates = std::array<double, bits>;

// The ROM's bits as one string of bits each, round the loop and on for as far as the
// longest step reaches: bit j of column b is bit b of sample j mod the loop's length.
struct rom_columns {
    std::size_t loop = 0;
    std::array<std::vector<std::uint64_t>, bits> column;
};

rom_columns columns_of(std::span<const std::uint16_t> rom)
{
    rom_columns c;
    c.loop = rom.size();
    const std::size_t words = (c.loop + most_step) / 64 + 2;
    for (std::vector<std::uint64_t>& column : c.column)
        column.assign(words, 0);
    for (std::size_t j = 0; j < words * 64; ++j) {
        const unsigned sample = rom[j % c.loop];
        for (int b = 0; b < bits; ++b)
            c.column[b][j / 64] |= std::uint64_t{(sample >> b) & 1U} << (j % 64);
    }
    return c;
}

// 64 bits of a column from bit j on.
std::uint64_t bits_from(const std::vector<std::uint64_t>& column, std::size_t j)
{
    const std::size_t word = j / 64;
    const std::size_t shift = j % 64;
    return shift == 0 ? column[word] : column[word] >> shift | column[word + 1] << (64 - shift);
}

// How often each bit of a ROM sample differs from the sample apart places on, round
// the loop. Made with the popcount instruction too, where the CPU has it.
#if defined(__x86_64__)
__attribute__((target_clones("popcnt", "default")))
#endif
rates rom_rates(const rom_columns& rom, std::int32_t apart)
{
    rates r{};
    for (int b = 0; b < bits; ++b) {
        std::int64_t toggles = 0;
        for (std::size_t j = 0; j < rom.loop; j += 64) {
            std::uint64_t changed =
                bits_from(rom.column[b], j) ^ bits_from(rom.column[b], j + static_cast<std::size_t>(apart));
            if (rom.loop - j < 64)
                changed &= (std::uint64_t{1} << (rom.loop - j)) - 1;
            toggles += std::popcount(changed);
        }
        r[b] = static_cast<double>(toggles) / static_cast<double>(rom.loop);
    }
    return r;
}

// How far apart two sets of rates are: the capture's changing bits, fastest first,
// each against one of the ROM's, fastest first, in order (a bit map moves bits, never
// their rates; a stuck bit takes its ROM bit's rate away, so that the ROM's may be
// passed over): the least sum of the differences, by a table of the first i of the
// capture's matched within the first j of the ROM's.
double distance(const rates& capture, std::size_t changing, rates rom)
{
    std::sort(rom.begin(), rom.end(), std::greater<>());
    constexpr double none = 1e9;
    std::array<std::array<double, bits + 1>, bits + 1> best{};
    for (std::size_t i = 1; i <= changing; ++i) {
        for (std::size_t j = i; j <= bits; ++j)
            best[i][j] = std::min(j > i ? best[i][j - 1] : none,
                                  best[i - 1][j - 1] + std::fabs(capture[i - 1] - rom[j - 1]));
    }
    return best[changing][bits];
}

}  // namespace

std::size_t likely_steps(std::span<const std::uint16_t> rom, std::span<const std::uint16_t> capture,
                         std::int32_t width, std::span<clock_step> steps)
{
    if (rom.size() < 2 || capture.size() < 2 || steps.empty())
        return 0;
    std::array<std::int64_t, bits> toggles{};
    for (std::size_t k = 1; k < capture.size(); ++k) {
        const unsigned changed = capture[k] ^ capture[k - 1];
        for (int b = 0; b < width; ++b)
            toggles[b] += (changed >> b) & 1U;
    }
    rates seen{};
    for (int b = 0; b < width; ++b)
        seen[b] = static_cast<double>(toggles[b]) / static_cast<double>(capture.size() - 1);
    std::sort(seen.begin(), seen.end(), std::greater<>());
    const auto changing =
        static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [](double r) { return r > 0; }));
    if (changing == 0)
        return 0;
    const rom_columns columns = columns_of(rom);
    const rates one = rom_rates(columns, 1);
    struct scored {
        clock_step step;
        double distance;
    };
    std::array<scored, std::size_t{2} * (most_step - 1)> candidates{};
    std::size_t n = 0;
    for (std::int32_t r = 2; r <= most_step; ++r) {
        rates slower = one;
        for (double& rate : slower)
            rate /= r;
        candidates[n++] = {{1, r}, distance(seen, changing, slower)};
        candidates[n++] = {{r, 1}, distance(seen, changing, rom_rates(columns, r))};
    }
    // As well as a step of 1, within what a capture's own chance leaves: a rate counted
    // over n samples is off by about 1/sqrt(n) a bit.
    const double plain = distance(seen, changing, one);
    const double slack = static_cast<double>(changing) / std::sqrt(static_cast<double>(capture.size()));
    std::stable_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(n),
                     [](const scored& a, const scored& b) { return a.distance < b.distance; });
    std::size_t put = 0;
    for (std::size_t i = 0; i < n && put < steps.size(); ++i)
        if (candidates[i].distance <= plain + slack) {
            steps[put] = candidates[i].step;
            steps[put++].clear = candidates[i].distance < plain - slack;
        }
    return put;
}

}  // namespace romcheck
