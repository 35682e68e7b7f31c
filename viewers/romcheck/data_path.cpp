// How an explanation is found:
//
// 1. Starts. A bit map changes which bits carry what, never when a bit changes. So over
//    a window of the capture, each capture bit that changes is, as a pattern of 0s and 1s
//    up to its inversion, the pattern of some ROM bit at the right start. Every start of
//    the ROM, played in each lane order, is tested so.
// 2. The starts that pass are ranked by how well some bit map explains a few hundred
//    samples spread over the whole capture; the best are tried on the capture's first
//    samples, and the best of those explained in full.
// 3. In full: a bit map from the start's window and the spread samples (or, where a
//    skip early in the capture misplaces the spread samples, from the window alone); a
//    walk through the capture that takes disagreeing samples as the sample before held
//    for up to 16 more, or as following missing ROM samples, where what follows then
//    agrees; and the bit map again from every sample where the walk put it, until it
//    stays the same.
// 4. The findings of the bit map are decided once, as the lines that will name them:
//    their number is what makes one explanation simpler than another.
#include "data_path.hpp"

#include <algorithm>
#include <bit>
#include <numeric>
#include <utility>
#include <vector>

namespace romcheck {

namespace {

constexpr std::array<std::uint8_t, word_samples> lanes_xor(unsigned mask)
{
    std::array<std::uint8_t, word_samples> lane{};
    for (unsigned p = 0; p < lane.size(); ++p)
        lane[p] = static_cast<std::uint8_t>(p ^ mask);
    return lane;
}

constexpr std::int32_t window_samples = 64;   // a window's bits fill a 64-bit word
constexpr std::int32_t spread_samples = 256;  // the samples a start is ranked by
constexpr std::size_t ranked_starts = 16;     // the best ranked starts of each lane order
constexpr std::int64_t tried_samples = 2048;  // which are tried on this many first
constexpr std::size_t explained_starts = 8;   // and the best tried explained in full
constexpr std::int32_t agreeing_run = 8;      // what follows a skip agrees this far
constexpr std::int64_t exact_samples = 8;     // a start where this many agree as they are
constexpr std::int64_t timing_evidence = 4;   // unexplained samples that may show a late or flaky bit
constexpr std::int32_t most_missing = 16;     // ROM samples missing at one place
constexpr std::int32_t most_held = 16;        // extra samples a ROM sample is held for
constexpr int rounds = 3;                     // of walk and bit map, at most

// The ROM as a data path plays it: place p of the loop, in a lane order.
struct played_rom {
    std::span<const std::uint16_t> rom;
    const lane_order* lanes;
    std::int32_t index(std::int64_t p) const
    {
        const auto loop = static_cast<std::int64_t>(rom.size());
        return index_in_loop(static_cast<std::int32_t>((p % loop + loop) % loop));
    }
    std::uint16_t at(std::int64_t p) const { return rom[static_cast<std::size_t>(index(p))]; }
    // The same for a place of the loop's first round, 0 to its length.
    std::int32_t index_in_loop(std::int32_t n) const
    {
        return lanes == nullptr ? n : (n & ~(word_samples - 1)) | lanes->lane[n % word_samples];
    }
    // The same for a place at most a loop away from its first round, without a division.
    std::uint16_t at_near(std::int64_t p) const
    {
        const auto loop = static_cast<std::int64_t>(rom.size());
        const std::int64_t n = p < 0 ? p + loop : p >= loop ? p - loop : p;
        if (n < 0 || n >= loop)
            return at(p);  // a loop shorter than the step
        return rom[static_cast<std::size_t>(index_in_loop(static_cast<std::int32_t>(n)))];
    }
};

// A bit map as two tables, of a sample's low byte and of its high byte: what each
// byte's bits become through the map, ORed together (a stuck bit in the low byte's).
struct map_table {
    std::array<std::uint16_t, 256> low{};
    std::array<std::uint16_t, 256> high{};
    std::uint16_t through(std::uint16_t sample) const { return low[sample & 0xffU] | high[sample >> 8]; }
};

// Bit t of column b is bit b of the window's sample t.
using columns = std::array<std::uint64_t, sample_bits>;

void put_in_columns(columns& c, std::uint16_t sample, int t)
{
    for (int b = 0; b < sample_bits; ++b)
        c[b] |= std::uint64_t{(sample >> b) & 1U} << t;
}

// A column with its first bit made 0: a bit and its inversion have the same pattern, and
// a bit that does not change has none (0).
std::uint64_t pattern_of(std::uint64_t column, std::uint64_t mask)
{
    return (column & 1U) != 0 ? ~column & mask : column;
}

// The bits of a window of m samples.
std::uint64_t mask_of(int m)
{
    return m == window_samples ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
}

// same[j][i]: of the pairs counted, those where capture bit j equals ROM bit i.
struct agreement {
    std::array<std::array<std::int32_t, sample_bits>, sample_bits> same{};
    std::int32_t pairs = 0;
};

// Counts the m pairs of a window's columns. The most counted loop of the check, made
// twice: with the CPU's popcount instruction where it has one (chosen as the program
// loads), and without, for the baseline x86-64 that the package is built for.
#if defined(__x86_64__)
__attribute__((target_clones("popcnt", "default")))
#endif
void count_window(agreement& a, const columns& seen, const columns& played, int m)
{
    const std::uint64_t mask = mask_of(m);
    for (int j = 0; j < sample_bits; ++j)
        for (int i = 0; i < sample_bits; ++i)
            a.same[j][i] += std::popcount(~(seen[j] ^ played[i]) & mask);
    a.pairs += m;
}

// Counts n pairs of a capture sample and a ROM place, pair(t) giving the t-th.
template <typename Pair>
void count_pairs(agreement& a, std::span<const std::uint16_t> capture, const played_rom& rom, std::int64_t n,
                 Pair pair)
{
    for (std::int64_t first = 0; first < n; first += window_samples) {
        const auto m = static_cast<int>(std::min<std::int64_t>(window_samples, n - first));
        columns seen{};
        columns played{};
        for (int t = 0; t < m; ++t) {
            const auto [k, p] = pair(first + t);
            put_in_columns(seen, capture[static_cast<std::size_t>(k)], t);
            put_in_columns(played, rom.at_near(p), t);
        }
        count_window(a, seen, played, m);
    }
}

std::int32_t agrees_with(const agreement& a, int j, const bit_source& s)
{
    if (s.stuck)
        return a.pairs;  // offered only where the capture bit never changes
    const std::int32_t same = a.same[j][s.rom_bit];
    return s.inverted ? a.pairs - same : same;
}

// What capture bit j carries by the counts: what agrees most, and of equals the likelier
// fault: the bit itself, then inverted, then stuck (where the capture bit never changes:
// constant is its value, else -1), then another bit.
bit_source choose_source(const agreement& a, int j, int constant, std::int32_t& agrees)
{
    bit_source best{};
    agrees = -1;
    const auto consider = [&](bit_source source) {
        if (agrees_with(a, j, source) > agrees) {
            best = source;
            agrees = agrees_with(a, j, source);
        }
    };
    consider(carried(j));
    consider(carried(j, true));
    if (constant >= 0)
        consider(stuck_at(constant));
    for (int inverted = 0; inverted < 2; ++inverted)
        for (int i = 0; i < sample_bits; ++i)
            if (i != j)
                consider(carried(i, inverted != 0));
    return best;
}

// Samples spread over the first length of the capture, and their bits. They are an odd
// number apart: at a power of 2 apart, the low bits of a ramp would be the same in all
// of them.
struct spread_samples_of {
    std::int32_t count = 0;
    std::int64_t apart = 1;
    std::array<columns, spread_samples / window_samples> bits{};
    std::array<std::int32_t, spread_samples> in_loop{};  // each one's place, reduced to the ROM's loop
};

std::int64_t spread_place(const spread_samples_of& spread, std::int64_t t)
{
    return t * spread.apart;
}

// What the whole capture shows of itself: each bit's value where it never changes, and
// the samples that rank a start: spread over the whole capture, and over its first
// tried_samples, which a skip deep in a long capture leaves in their places.
struct capture_facts {
    std::span<const std::uint16_t> samples;
    std::int32_t width = sample_bits;
    std::array<int, sample_bits> constant{};  // 0 or 1, or -1 where the bit changes
    spread_samples_of spread{};
    spread_samples_of early{};
};

// The ROM bit that capture bit j carries in a whole: the bits as wired, reversed (in a
// capture of width bits, its own bits), or the bytes swapped (of 16 bits).
int whole_source(bit_order whole, int j, std::int32_t width)
{
    if (whole == bit_order::reversed && j < width)
        return width - 1 - j;
    if (whole == bit_order::bytes_swapped)
        return j ^ 8;
    return j;
}

// The bit map by the counts. Where a whole explains every capture bit as well as any
// source does, it is taken: a capture bit that never changes then carries the whole's
// bit where that fits, else is stuck.
bit_map choose_map(const agreement& a, const capture_facts& c, std::int32_t width)
{
    bit_map chosen{};
    std::array<std::int32_t, sample_bits> best{};
    for (int j = 0; j < sample_bits; ++j)
        chosen[j] = choose_source(a, j, c.constant[j], best[j]);
    for (const bit_order whole : {bit_order::as_wired, bit_order::reversed, bit_order::bytes_swapped}) {
        if (whole == bit_order::bytes_swapped && width != sample_bits)
            continue;
        bit_map bits{};
        bool fits = true;
        for (int j = 0; j < sample_bits && fits; ++j) {
            bits[j] = carried(whole_source(whole, j, width));
            if (agrees_with(a, j, bits[j]) < best[j])
                bits[j].inverted = true;
            if (agrees_with(a, j, bits[j]) < best[j] && c.constant[j] >= 0)
                bits[j] = stuck_at(c.constant[j]);
            fits = agrees_with(a, j, bits[j]) == best[j];
        }
        if (fits)
            return bits;
    }
    return chosen;
}

map_table table_of(const bit_map& bits)
{
    map_table table;
    for (unsigned v = 0; v < 256; ++v) {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        for (int j = 0; j < sample_bits; ++j) {
            const bit_source& s = bits[j];
            if (s.stuck)
                low |= std::uint32_t{s.value} << j;
            else if (s.rom_bit < 8)
                low |= (((v >> s.rom_bit) & 1U) ^ static_cast<std::uint32_t>(s.inverted)) << j;
            else
                high |= (((v >> (s.rom_bit - 8)) & 1U) ^ static_cast<std::uint32_t>(s.inverted)) << j;
        }
        table.low[v] = static_cast<std::uint16_t>(low);
        table.high[v] = static_cast<std::uint16_t>(high);
    }
    return table;
}

void note_skip(explanation& e, skip s)
{
    if (e.skip_count < static_cast<std::int64_t>(skips_kept))
        e.skips[static_cast<std::size_t>(e.skip_count)] = s;
    ++e.skip_count;
}

// Walks the capture from e's start through e's bit map, and puts where it placed each
// capture sample, as a place of the played loop, in placed; stops where more than limit
// samples are unexplained, as a worse explanation than one already found.
bool walk(const played_rom& rom, std::span<const std::uint16_t> capture, explanation& e, std::int64_t limit,
          std::span<std::int32_t> placed)
{
    e.skip_count = e.missing = e.repeated = e.unexplained = 0;
    const auto m = static_cast<std::int64_t>(capture.size());
    const auto loop = static_cast<std::int64_t>(rom.rom.size());
    const map_table table = table_of(e.bits);
    // p is kept within the loop's first round, and what the walk looks at within a
    // skip's length of it.
    const auto expected = [&](std::int64_t p) { return table.through(rom.at_near(p)); };
    const auto agrees = [&](std::int64_t k, std::int64_t p, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i)
            if (capture[static_cast<std::size_t>(k + i)] != expected(p + i))
                return false;
        return true;
    };
    std::int64_t p = e.played_start;
    for (std::int64_t k = 0; k < m; ++k) {
        const std::uint16_t seen = capture[static_cast<std::size_t>(k)];
        const std::int64_t run = std::min<std::int64_t>(agreeing_run, m - k - 1);
        if (seen != expected(p)) {
            // The sample before held for up to most_held more, and then the ROM going on.
            std::int64_t held = 0;
            while (k > 0 && held < most_held && k + held < m &&
                   capture[static_cast<std::size_t>(k + held)] == expected(p - 1))
                ++held;
            if (held > 0 && agrees(k + held, p, std::min<std::int64_t>(agreeing_run, m - k - held))) {
                note_skip(e, {skip_kind::repeated, static_cast<std::int32_t>(k), rom.index(p - 1),
                              static_cast<std::int32_t>(held), true});
                e.repeated += held;
                for (std::int64_t i = 0; i < held; ++i)
                    placed[static_cast<std::size_t>(k + i)] =
                        static_cast<std::int32_t>(p == 0 ? loop - 1 : p - 1);
                k += held - 1;
                continue;
            }
            // Samples missing before the first are a later start, never a skip.
            std::int32_t gap = k == 0 ? most_missing + 1 : 1;
            while (gap <= most_missing && !agrees(k, p + gap, run + 1))
                ++gap;
            if (gap <= most_missing) {
                note_skip(e, {skip_kind::missing, static_cast<std::int32_t>(k), rom.index(p), gap, true});
                e.missing += gap;
                p = (p + gap) % loop;
            } else {
                if (e.unexplained++ == 0)
                    e.first_unexplained = {static_cast<std::int32_t>(k), rom.index(p), expected(p), seen};
                if (e.unexplained > limit)
                    return false;
                if (e.skip_count > 0 && e.skip_count <= static_cast<std::int64_t>(skips_kept))
                    e.skips[static_cast<std::size_t>(e.skip_count - 1)].rest_agrees = false;
            }
        }
        placed[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(p);
        if (++p == loop)
            p = 0;
    }
    return true;
}

// Whether capture bit j has a finding of its own, where no whole names what it does.
bool bit_alone(const bit_source& s, int j, bit_order order, bit_inversion inversion)
{
    return s.stuck || (order == bit_order::other && s.rom_bit != j) ||
           (inversion == bit_inversion::other && s.inverted);
}

// The findings of e's bit map, a named whole one finding, and a range of capture bits
// that carries a range of ROM bits elsewhere one (capture bits 0-11 carry ROM bits 4-15).
void find_bit_findings(explanation& e)
{
    const bit_order order = order_of(e.bits, e.width);
    const bit_inversion inversion = inversion_of(e.bits, e.width);
    std::span<bit_finding> found = e.bit_findings;
    std::int32_t n = 0;
    if (order == bit_order::reversed)
        found[n++] = {bit_finding_kind::bits_reversed};
    if (order == bit_order::bytes_swapped)
        found[n++] = {bit_finding_kind::bytes_swapped};
    if (inversion == bit_inversion::top_bit)
        found[n++] = {bit_finding_kind::top_bit_inverted};
    if (inversion == bit_inversion::every_bit)
        found[n++] = {bit_finding_kind::every_bit_inverted};
    for (int j = 0; j < e.width; ++j) {
        const bit_source& s = e.bits[j];
        const auto bit = static_cast<std::int8_t>(j);
        if (!bit_alone(s, j, order, inversion))
            continue;
        if (s.stuck) {
            found[n++] = {.kind = bit_finding_kind::stuck, .first = bit, .last = bit, .value = s.value};
            continue;
        }
        bit_finding* before = n > 0 ? &found[n - 1] : nullptr;
        if (before != nullptr && before->kind == bit_finding_kind::carried && before->last == j - 1 &&
            before->rom_bit != before->first && s.rom_bit != j &&
            before->rom_bit + (j - before->first) == s.rom_bit && before->inverted == s.inverted) {
            before->last = bit;
            continue;
        }
        found[n++] = {.kind = bit_finding_kind::carried,
                      .first = bit,
                      .last = bit,
                      .rom_bit = static_cast<std::int8_t>(s.rom_bit),
                      .inverted = s.inverted};
    }
    e.bit_finding_count = n;
    e.findings = n + static_cast<std::int32_t>(lanes_moved(e)) +
                 static_cast<std::int32_t>(std::min<std::int64_t>(e.skip_count, 1 << 20));
}

// The bit map again from every sample where the walk put it, and the walk again, until
// the map stays the same: e walked whole over the first length samples, placed where
// its walk put them. A map that explains every sample is kept: each capture bit then
// agrees with its source everywhere, and a simpler source that did too would have been
// chosen from the fewer samples that chose it.
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void settle_map(const played_rom& rom, const capture_facts& c, explanation& e, std::int64_t length,
                std::int64_t limit, std::span<std::int32_t> placed)
{
    const std::span<const std::uint16_t> walked_part = c.samples.first(static_cast<std::size_t>(length));
    for (int round = 1; round < rounds && e.unexplained > 0; ++round) {
        agreement walked_pairs;
        count_pairs(walked_pairs, c.samples, rom, length, [&](std::int64_t k) {
            return std::pair{k, std::int64_t{placed[static_cast<std::size_t>(k)]}};
        });
        explanation better = e;
        better.bits = choose_map(walked_pairs, c, c.width);
        if (better.bits == e.bits || !walk(rom, walked_part, better, std::min(limit, e.unexplained), placed))
            return;
        e = better;
    }
}

// Explains the first length samples of the capture from a start, or stops where more
// than limit are unexplained.
// The walk's placements: those of the explanation kept, and a spare for one tried.
struct placements {
    std::span<std::int32_t> kept;
    std::span<std::int32_t> spare;
};

explanation explain_from(const played_rom& rom, const capture_facts& c, std::int32_t played_start,
                         std::int64_t from, std::int64_t length, std::int64_t limit, placements placed)
{
    const std::span<const std::uint16_t> capture = c.samples;
    const std::span<const std::uint16_t> walked_part = capture.first(static_cast<std::size_t>(length));
    explanation e;
    e.width = c.width;
    e.lanes = rom.lanes;
    e.played_start = played_start;
    e.start = rom.index(played_start);
    // The window that the start passed decides each bit it can; the spread samples
    // decide the rest, and a skip past the window misleads neither.
    agreement window;
    count_pairs(window, capture, rom, std::min<std::int64_t>(window_samples, std::ssize(capture) - from),
                [&](std::int64_t t) {
                    return std::pair{from + t, played_start + from + t};
                });
    agreement first;
    count_pairs(first, capture, rom, c.spread.count, [&](std::int64_t t) {
        const std::int64_t k = spread_place(c.spread, t);
        return std::pair{k, played_start + k};
    });
    const std::int32_t weight = c.spread.count + 1;
    for (int j = 0; j < sample_bits; ++j)
        for (int i = 0; i < sample_bits; ++i)
            first.same[j][i] += window.same[j][i] * weight;
    first.pairs += window.pairs * weight;
    e.bits = choose_map(first, c, c.width);
    bool whole = walk(rom, walked_part, e, limit, placed.kept);
    // A skip early in the capture misplaces the spread samples after it (a sample held
    // for an odd number of extra samples turns each pair around): where the map they
    // helped choose leaves samples unexplained, the window's alone is tried as well.
    if (!whole || e.unexplained > 0) {
        explanation alone = e;
        alone.bits = choose_map(window, c, c.width);
        const std::int64_t alone_limit = whole ? e.unexplained - 1 : limit;
        if (alone.bits != e.bits && alone_limit >= 0 &&
            walk(rom, walked_part, alone, alone_limit, placed.spare)) {
            e = alone;
            whole = true;
            std::swap(placed.kept, placed.spare);
        }
    }
    if (whole)
        settle_map(rom, c, e, length, limit, placed.kept);
    find_bit_findings(e);
    for (int j = 0; j < sample_bits; ++j)
        if (c.constant[j] >= 0) {
            e.unchanging |= static_cast<std::uint16_t>(1U << j);
            e.unchanging_value |= static_cast<std::uint16_t>(c.constant[j] << j);
        }
    return e;
}

// The explanation from a start shift samples from base's, with base's bit map: where a
// skip among the capture's first samples misplaced every window that fitted, base is
// that of the start after the skip, and the true start is a skip's length away. False
// where more than limit samples are unexplained.
bool explain_shifted(const played_rom& rom, const capture_facts& c, const explanation& base,
                     std::int32_t shift, std::int64_t limit, std::span<std::int32_t> placed, explanation& e)
{
    const auto loop = static_cast<std::int32_t>(rom.rom.size());
    e = base;
    e.played_start = ((base.played_start + shift) % loop + loop) % loop;
    e.start = rom.index(e.played_start);
    if (!walk(rom, c.samples, e, limit, placed))
        return false;
    settle_map(rom, c, e, std::ssize(c.samples), limit, placed);
    find_bit_findings(e);
    return true;
}

// The agreeing bits of the best bit map by the counts.
std::int32_t best_agreement(const agreement& a, const capture_facts& c)
{
    std::int32_t rank = 0;
    for (int j = 0; j < sample_bits; ++j) {
        std::int32_t best = c.constant[j] >= 0 ? a.pairs : 0;
        for (int i = 0; i < sample_bits; ++i)
            best = std::max({best, a.same[j][i], a.pairs - a.same[j][i]});
        rank += best;
    }
    return rank;
}

// How well the best bit map explains spread samples from a start: the agreeing bits.
// Stops, giving floor, once the rank can no longer pass floor: each pair still to count
// adds a bit of agreement a capture bit at most.
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
std::int32_t
rank_of(const played_rom& rom, const capture_facts& c, const spread_samples_of& spread,
        std::int32_t played_start, std::int32_t floor)
{
    agreement a;
    for (std::int32_t first = 0; first < spread.count; first += window_samples) {
        const std::int32_t left = spread.count - first;
        if ((first == 0 ? 0 : best_agreement(a, c)) + left * sample_bits <= floor)
            return floor;
        const std::int32_t m = std::min(window_samples, left);
        columns played{};
        for (int t = 0; t < m; ++t)
            put_in_columns(
                played,
                rom.at_near(std::int64_t{played_start} + spread.in_loop[static_cast<std::size_t>(first) + t]),
                t);
        count_window(a, spread.bits[static_cast<std::size_t>(first / window_samples)], played, m);
    }
    return best_agreement(a, c);
}

// The spread samples' places in a loop of loop samples.
void place_in_loop(spread_samples_of& spread, std::int64_t loop)
{
    for (std::int32_t t = 0; t < spread.count; ++t)
        spread.in_loop[static_cast<std::size_t>(t)] =
            static_cast<std::int32_t>(spread_place(spread, t) % loop);
}

struct candidate {
    const lane_order* lanes;
    std::int32_t played_start;
    std::int32_t rank;
    std::int64_t window;  // the capture sample its window starts at
};

struct best_candidates {
    std::array<candidate, ranked_starts> kept{};
    std::size_t count = 0;
    // The rank a start must pass to be kept.
    std::int32_t floor() const { return count == kept.size() ? kept.back().rank : -1; }
    void keep(candidate c)
    {
        if (count == kept.size() && c.rank <= kept.back().rank)
            return;
        std::size_t at = count < kept.size() ? count++ : kept.size() - 1;
        for (; at > 0 && kept[at - 1].rank < c.rank; --at)
            kept[at] = kept[at - 1];
        kept[at] = c;
    }
};

// The best starts of a lane order: by the samples spread over the whole capture, and by
// those over its first samples.
struct ranked_starts_of {
    best_candidates whole;
    best_candidates early;
};

// Tests every start of the played ROM against the capture's window from sample first.
// Where no capture bit changes in the window, it tests nothing.
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void find_starts(const played_rom& rom, const capture_facts& c, std::int64_t first, ranked_starts_of& best)
{
    const auto loop = static_cast<std::int64_t>(rom.rom.size());
    const auto width =
        static_cast<int>(std::min<std::int64_t>(window_samples, std::ssize(c.samples) - first));
    const std::uint64_t mask = mask_of(width);
    columns seen{};
    for (int t = 0; t < width; ++t)
        put_in_columns(seen, c.samples[static_cast<std::size_t>(first + t)], t);
    std::array<std::uint64_t, sample_bits> patterns{};
    std::size_t pattern_count = 0;
    for (const std::uint64_t column : seen) {
        const std::uint64_t pattern = pattern_of(column, mask);
        if (pattern != 0 && std::find(patterns.begin(), patterns.begin() + pattern_count, pattern) ==
                                patterns.begin() + pattern_count)
            patterns[pattern_count++] = pattern;
    }
    // The loop as played, and as far round again as a window and an exact run reach.
    const std::int64_t exact = std::min<std::int64_t>(exact_samples, std::ssize(c.samples) - first);
    std::vector<std::uint16_t> played(static_cast<std::size_t>(loop + width + exact));
    for (std::size_t p = 0; p < played.size(); ++p)
        played[p] = rom.at(static_cast<std::int64_t>(p));
    columns window{};
    for (int t = 0; t < width; ++t)
        put_in_columns(window, played[static_cast<std::size_t>(t)], t);
    // A ROM bit's window has a pattern where it is the pattern, or its inversion.
    const auto played_has = [&window, mask](std::uint64_t pattern) {
        return std::any_of(window.begin(), window.end(), [pattern, mask](std::uint64_t w) {
            return (w ^ pattern) == 0 || (w ^ pattern) == mask;
        });
    };
    // Where the capture's samples are the ROM's as they are for exact_samples: the plain
    // map's evidence, which a rank of bits taken one at a time can't see (a ramp's bits
    // remapped fit a short window as well). Kept before any start ranked.
    const auto is_exact = [&played, &c, first, exact](std::int64_t s) {
        for (std::int64_t t = 0; t < exact; ++t)
            if (played[static_cast<std::size_t>(s + t)] != c.samples[static_cast<std::size_t>(first + t)])
                return false;
        return true;
    };
    const std::int32_t above_any = sample_bits * spread_samples + 1;
    for (std::int64_t s = 0; s < loop; ++s) {
        if (is_exact(s))
            best.whole.keep(
                {rom.lanes, static_cast<std::int32_t>(((s - first) % loop + loop) % loop), above_any, first});
        // Where no capture bit changes in the window, no start fits it.
        if (pattern_count > 0 &&
            std::all_of(patterns.begin(), patterns.begin() + pattern_count, played_has)) {
            const auto start = static_cast<std::int32_t>(((s - first) % loop + loop) % loop);
            best.whole.keep({rom.lanes, start, rank_of(rom, c, c.spread, start, best.whole.floor()), first});
            best.early.keep({rom.lanes, start, rank_of(rom, c, c.early, start, best.early.floor()), first});
        }
        const std::uint16_t next = played[static_cast<std::size_t>(s + width)];
        for (int b = 0; b < sample_bits; ++b)
            window[b] = (window[b] >> 1) | std::uint64_t{(next >> b) & 1U} << (width - 1);
    }
}

capture_facts facts_of(std::span<const std::uint16_t> capture, std::int32_t width)
{
    capture_facts c;
    c.samples = capture;
    c.width = width;
    const auto spread_over = [&](spread_samples_of& spread, std::int64_t length) {
        spread.count = static_cast<std::int32_t>(std::min<std::int64_t>(spread_samples, length));
        const std::int64_t apart = length / spread.count;
        spread.apart = apart > 1 && apart % 2 == 0 ? apart - 1 : apart;
        for (std::int32_t t = 0; t < spread.count; ++t)
            put_in_columns(spread.bits[static_cast<std::size_t>(t / window_samples)],
                           capture[static_cast<std::size_t>(spread_place(spread, t))], t % window_samples);
    };
    spread_over(c.spread, std::ssize(capture));
    spread_over(c.early, std::min(tried_samples, std::ssize(capture)));
    std::uint32_t ones = 0;
    std::uint32_t zeros = 0;
    for (const std::uint16_t sample : capture) {
        ones |= sample;
        zeros |= static_cast<std::uint16_t>(~sample);
    }
    for (int j = 0; j < sample_bits; ++j) {
        const bool one = (ones >> j & 1U) != 0;
        const bool zero = (zeros >> j & 1U) != 0;
        c.constant[j] = one && zero ? -1 : static_cast<int>(one);
    }
    return c;
}

// What ranks an explanation among others.
struct standing {
    std::int64_t unexplained;
    std::int32_t findings;
    std::int32_t start;
    const lane_order* lanes;
};

standing standing_of(const explanation& e)
{
    return {e.unexplained, e.findings, e.start, e.lanes};
}

// Of two that explain the capture as well, the earlier start, then the ROM's own order
// of lanes before another.
bool simpler(const standing& a, const standing& b)
{
    if (a.unexplained != b.unexplained)
        return a.unexplained < b.unexplained;
    if (a.findings != b.findings)
        return a.findings < b.findings;
    if (a.start != b.start)
        return a.start < b.start;
    return a.lanes < b.lanes;
}

// The windows whose starts are ranked apart: the capture's first, and the one after it.
constexpr std::size_t start_windows = 2;

// Every start ranked best of each window and lane order, by either spread, once.
constexpr std::size_t most_candidates = start_windows * 2 * ranked_starts * lane_orders.size();

std::size_t gather(std::span<const ranked_starts_of> best, std::span<candidate, most_candidates> candidates)
{
    std::size_t n = 0;
    const auto add = [&](const candidate& k) {
        for (std::size_t i = 0; i < n; ++i)
            if (candidates[i].played_start == k.played_start && candidates[i].lanes == k.lanes &&
                candidates[i].window == k.window) {
                candidates[i].rank = std::max(candidates[i].rank, k.rank);
                return;
            }
        candidates[n++] = k;
    };
    for (const ranked_starts_of& order : best) {
        for (const candidate& k : std::span{order.whole.kept}.first(order.whole.count))
            add(k);
        for (const candidate& k : std::span{order.early.kept}.first(order.early.count))
            add(k);
    }
    return n;
}

// The best tried, explained in full, and one more: the best of them from a start a
// skip's length away.
std::array<explanation, explained_starts + 1> explained;

}  // namespace

const std::array<lane_order, 6> lane_orders{{
    {"in order", lanes_xor(0)},
    {"reversed in each word of 16", lanes_xor(15)},
    {"reversed in each half of 8", lanes_xor(7)},
    {"reversed in each group of 4", lanes_xor(3)},
    {"swapped in pairs", lanes_xor(1)},
    {"with the two halves of 8 swapped", lanes_xor(8)},
}};

bool follows_rom(const explanation& e, std::int64_t samples)
{
    return 2 * e.unexplained <= samples;
}

int agreeing_percent(const explanation& e, std::int64_t samples)
{
    return samples == 0 ? 0 : static_cast<int>(((samples - e.unexplained) * 100 + samples - 1) / samples);
}

bool is_match(const explanation& e)
{
    return e.findings == 0 && e.unexplained == 0;
}

bool explains_better(const explanation& a, const explanation& b)
{
    if (a.unexplained != b.unexplained)
        return a.unexplained < b.unexplained;
    return a.findings < b.findings;
}

bool lanes_moved(const explanation& e)
{
    return e.lanes != nullptr && e.lanes != lane_orders.data();
}

bit_order order_of(const bit_map& bits, std::int32_t width)
{
    bool as_wired = true;
    bool reversed = true;
    bool bytes_swapped = width == sample_bits;
    for (int j = 0; j < width; ++j) {
        if (bits[j].stuck)
            continue;
        as_wired = as_wired && bits[j].rom_bit == j;
        reversed = reversed && bits[j].rom_bit == width - 1 - j;
        bytes_swapped = bytes_swapped && bits[j].rom_bit == (j ^ 8);
    }
    return as_wired        ? bit_order::as_wired
           : reversed      ? bit_order::reversed
           : bytes_swapped ? bit_order::bytes_swapped
                           : bit_order::other;
}

bit_inversion inversion_of(const bit_map& bits, std::int32_t width)
{
    int carrying = 0;
    int inverted = 0;
    for (const bit_source& s : std::span{bits}.first(static_cast<std::size_t>(width))) {
        carrying += !s.stuck;
        inverted += !s.stuck && s.inverted;
    }
    const bit_source& top_bit = bits[static_cast<std::size_t>(width - 1)];
    const bool top = !top_bit.stuck && top_bit.inverted;
    return inverted == 0                          ? bit_inversion::none
           : inverted == 1 && top                 ? bit_inversion::top_bit
           : inverted == carrying && carrying > 1 ? bit_inversion::every_bit
                                                  : bit_inversion::other;
}

namespace {

// How far a search looks: the first window alone in the ROM's own order of lanes, or
// both windows in every order.
enum class search { plain, full };

// The best starts of each window, each lane order apart (of window w and order o at
// w * lane_orders.size() + o), as the searches so far found them: the plain search's
// kept for the full one.
struct found_starts {
    std::array<ranked_starts_of, start_windows * lane_orders.size()> best{};
    std::array<bool, start_windows * lane_orders.size()> searched{};
    std::size_t fitted = 0;  // starts that fit a window's bits, in any of them
};

// The diagnosis and the explanations as good, into found, as search finds them.
std::size_t explain_searching(search how, std::span<const std::uint16_t> rom, const capture_facts& c,
                              found_starts& starts, placements placed, std::span<explanation> found,
                              bool in_words)
{
    const std::span<const std::uint16_t> capture = c.samples;
    const bool words = in_words && rom.size() % word_samples == 0;
    std::array<ranked_starts_of, start_windows * lane_orders.size()>& best = starts.best;
    const std::size_t orders = words && how == search::full ? lane_orders.size() : 1;
    std::size_t& count = starts.fitted;
    // Each window and order searched once, but a later quarter's, where none fitted.
    const auto find_from = [&](std::int64_t first, std::size_t window, std::size_t orders,
                               bool again = false) {
        for (std::size_t o = 0; o < orders; ++o) {
            const std::size_t slot = window * lane_orders.size() + o;
            if (starts.searched[slot] && !again)
                continue;
            starts.searched[slot] = true;
            ranked_starts_of& ranked = best[slot];
            const std::size_t before = ranked.early.count;
            find_starts({rom, words ? &lane_orders[o] : nullptr}, c, first, ranked);
            count += ranked.early.count - before;  // the starts that fit the window's bits
        }
    };
    // A window at the capture's beginning and, in the ROM's order of lanes, one after it,
    // each with its own best, so that a skip in the first leaves the true start to the
    // second, however many other starts the first fits; where none fits (no bit
    // changes), one at a later quarter.
    find_from(0, 0, orders);
    if (how == search::full && std::ssize(capture) >= std::int64_t{2} * window_samples)
        find_from(window_samples, 1, 1);
    for (int quarter = 1; quarter < 4 && count == 0; ++quarter)
        find_from(std::ssize(capture) * quarter / 4, 0, orders, true);
    if (count == 0) {
        // Nothing to align on: from the ROM's first sample that the capture's first equals.
        const auto same = std::find(rom.begin(), rom.end(), capture[0]);
        const auto start = static_cast<std::int32_t>(same == rom.end() ? 0 : same - rom.begin());
        best[0].whole.keep({words ? lane_orders.data() : nullptr, start, 0, 0});
    }
    // Each tried on the capture's first samples, the best ranked first so that the walks
    // of worse ones stop early; then the best tried explained in full.
    std::array<candidate, most_candidates> candidates{};
    std::size_t n = gather(best, candidates);
    std::stable_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(n),
                     [](const candidate& a, const candidate& b) { return a.rank > b.rank; });
    std::array<standing, most_candidates> tried{};
    std::array<std::size_t, most_candidates> order{};
    const std::int64_t tried_length = std::min(tried_samples, std::ssize(capture));
    // The plain search looks only for the ROM in order: a walk stops at its first
    // unexplained sample.
    const std::int64_t most_unexplained = how == search::plain ? 0 : std::ssize(capture);
    std::int64_t limit = std::min(tried_length, most_unexplained);
    for (std::size_t i = 0; i < n; ++i) {
        const candidate& k = candidates[i];
        tried[i] = standing_of(
            explain_from({rom, k.lanes}, c, k.played_start, k.window, tried_length, limit, placed));
        limit = std::min(limit, tried[i].unexplained);
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n),
                     [&tried](std::size_t a, std::size_t b) { return simpler(tried[a], tried[b]); });
    // A start that two windows found is explained once, from the window it did best by.
    const std::size_t tried_count = n;
    n = 0;
    limit = most_unexplained;
    for (std::size_t i = 0; i < tried_count && n < explained_starts; ++i) {
        const candidate& k = candidates[order[i]];
        if (std::any_of(explained.begin(), explained.begin() + static_cast<std::ptrdiff_t>(n),
                        [&k](const explanation& e) {
                            return e.played_start == k.played_start && e.lanes == k.lanes;
                        }))
            continue;
        explained[n] =
            explain_from({rom, k.lanes}, c, k.played_start, k.window, std::ssize(capture), limit, placed);
        limit = std::min(limit, explained[n].unexplained);
        order[n] = n;
        ++n;
    }
    const auto sort_explained = [&order, &n] {
        std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n),
                  [](std::size_t a, std::size_t b) {
                      return simpler(standing_of(explained[a]), standing_of(explained[b]));
                  });
    };
    sort_explained();
    // Samples unexplained from the capture's first window on: a skip inside it, which put
    // every window that fitted after it. The starts a skip's length either side, with the
    // bit map found.
    const explanation& first = explained[order[0]];
    if (first.unexplained > 0 && first.first_unexplained.capture < 2 * window_samples) {
        explanation& shifted = explained[n];
        explanation tried_shift;
        bool better = false;
        for (std::int32_t shift = -most_held; shift <= most_missing; ++shift) {
            if (shift == 0 || !explain_shifted({rom, first.lanes}, c, first, shift, first.unexplained,
                                               placed.spare, tried_shift))
                continue;
            if (simpler(standing_of(tried_shift), standing_of(better ? shifted : first))) {
                shifted = tried_shift;
                better = true;
            }
        }
        if (better) {
            order[n] = n;
            ++n;
            sort_explained();
        }
    }
    const explanation& diagnosis = explained[order[0]];
    std::size_t put = 0;
    found[put++] = diagnosis;
    for (std::size_t i = 1; i < n && put < found.size(); ++i)
        if (explained[order[i]].unexplained == diagnosis.unexplained)
            found[put++] = explained[order[i]];
    return put;
}

// The diagnosis of a capture and a ROM at one clock. The ROM in order, as most
// captures are, is found by the plain search; whatever else a capture holds, by the
// full one. in_words: whether the ROM's samples come in words whose order may move.
std::size_t explain_at_one_clock(std::span<const std::uint16_t> rom, std::span<const std::uint16_t> capture,
                                 std::int32_t width, std::span<explanation> found, bool in_words,
                                 search deepest = search::full)
{
    // Where the walk put each capture sample.
    std::vector<std::int32_t> kept(capture.size());
    std::vector<std::int32_t> spare(capture.size());
    const placements placed{kept, spare};
    capture_facts c = facts_of(capture, width);
    place_in_loop(c.spread, std::ssize(rom));
    place_in_loop(c.early, std::ssize(rom));
    found_starts starts;
    const std::size_t plain = explain_searching(search::plain, rom, c, starts, placed, found, in_words);
    if (plain > 0 && (is_match(found[0]) || deepest == search::plain))
        return plain;
    return explain_searching(search::full, rom, c, starts, placed, found, in_words);
}

// The capture sample that the first whole run of a ROM sample begins at, where each
// arrives repeats times: after the first change, a whole number of runs on.
std::int32_t run_phase(std::span<const std::uint16_t> capture, std::int32_t repeats)
{
    for (std::size_t k = 1; k < capture.size(); ++k)
        if (capture[k] != capture[k - 1])
            return static_cast<std::int32_t>(k % static_cast<std::size_t>(repeats));
    return 0;
}

// e, found for one sample of each run (capture sample phase + repeats * i), told of the
// whole capture: its places there, and the ROM sample the capture begins with.
void as_repeated(explanation& e, std::int32_t repeats, std::int32_t phase, std::int32_t loop)
{
    for (skip& s :
         std::span{e.skips}.first(static_cast<std::size_t>(std::min<std::int64_t>(e.skip_count, skips_kept))))
        s.capture = phase + repeats * s.capture;
    e.first_unexplained.capture = phase + repeats * e.first_unexplained.capture;
    e.start = phase == 0 ? e.start : (e.start + loop - 1) % loop;
    e.step_repeats = repeats;
    e.phase = phase;
    ++e.findings;
}

// e, found against the ROM samples offset + every * j, told of the ROM's own samples.
void as_taken(explanation& e, std::int32_t every, std::int32_t offset, std::int32_t loop)
{
    const auto in_rom = [&](std::int32_t j) {
        return static_cast<std::int32_t>((offset + std::int64_t{every} * j) % loop);
    };
    for (skip& s :
         std::span{e.skips}.first(static_cast<std::size_t>(std::min<std::int64_t>(e.skip_count, skips_kept))))
        s.rom = in_rom(s.rom);
    e.first_unexplained.rom = in_rom(e.first_unexplained.rom);
    e.start = in_rom(e.start);
    e.played_start = e.start;
    e.step_every = every;
    ++e.findings;
}

// The samples of each run of a repeated capture other than the one that the runs'
// explanation e was found on, checked against the ROM sample their run was placed at
// (runs_placed, by a walk of the runs): each that disagrees is unexplained too, and ends
// the agreement after the skip before it. The samples before phase are the run before
// the first. e is told of the whole capture already.
void check_run_copies(const played_rom& rom, std::span<const std::uint16_t> capture,
                      std::span<const std::int32_t> runs_placed, std::int32_t repeats, std::int32_t phase,
                      explanation& e)
{
    const map_table table = table_of(e.bits);
    const std::span<skip> kept = std::span{e.skips}.first(static_cast<std::size_t>(
        std::min<std::int64_t>(e.skip_count, static_cast<std::int64_t>(skips_kept))));
    std::size_t skips_before = 0;  // of those kept, the skips at or before k
    for (std::size_t k = 0; k < capture.size(); ++k) {
        while (skips_before < kept.size() && kept[skips_before].capture <= static_cast<std::int64_t>(k))
            ++skips_before;
        const std::int64_t from_phase = static_cast<std::int64_t>(k) - phase;
        if (from_phase >= 0 && from_phase % repeats == 0)
            continue;  // the sample the runs were found on
        const std::int64_t run = from_phase < 0 ? -1 : from_phase / repeats;
        if (run >= std::ssize(runs_placed))
            break;
        const std::int64_t place = run < 0 ? std::int64_t{runs_placed[0]} - 1
                                           : std::int64_t{runs_placed[static_cast<std::size_t>(run)]};
        const std::uint16_t expected = table.through(rom.at_near(place));
        if (capture[k] == expected)
            continue;
        const auto at = static_cast<std::int32_t>(k);
        if (e.unexplained++ == 0 || at < e.first_unexplained.capture)
            e.first_unexplained = {at, rom.index(place), expected, capture[k]};
        if (skips_before > 0)
            kept[skips_before - 1].rest_agrees = false;
    }
}

// The diagnosis at a step of the clock other than 1, into found: the capture's runs
// taken one sample each, or the ROM's samples taken every step.every, at each offset.
std::size_t explain_at_step(std::span<const std::uint16_t> rom, std::span<const std::uint16_t> capture,
                            std::int32_t width, clock_step step, search how, std::span<explanation> found)
{
    const auto loop = static_cast<std::int32_t>(rom.size());
    if (step.repeats > 1) {
        const std::int32_t phase = run_phase(capture, step.repeats);
        std::vector<std::uint16_t> runs;
        for (std::size_t k = static_cast<std::size_t>(phase); k < capture.size();
             k += static_cast<std::size_t>(step.repeats))
            runs.push_back(capture[k]);
        const std::size_t n = explain_at_one_clock(rom, runs, width, found.first(1), false, how);
        if (n == 0)
            return 0;
        explanation walked = found[0];
        std::vector<std::int32_t> runs_placed(runs.size());
        const bool placed = walk({rom, walked.lanes}, runs, walked, std::ssize(runs), runs_placed);
        as_repeated(found[0], step.repeats, phase, loop);
        if (placed)
            check_run_copies({rom, found[0].lanes}, capture, runs_placed, step.repeats, phase, found[0]);
        return 1;
    }
    const std::int32_t offsets = std::gcd(step.every, loop);
    std::vector<std::uint16_t> taken(static_cast<std::size_t>(loop / offsets));
    std::array<explanation, 1> at_offset;
    std::size_t put = 0;
    for (std::int32_t offset = 0; offset < offsets; ++offset) {
        for (std::size_t j = 0; j < taken.size(); ++j)
            taken[j] = rom[static_cast<std::size_t>(
                (offset + std::int64_t{step.every} * static_cast<std::int64_t>(j)) % loop)];
        if (explain_at_one_clock(taken, capture, width, at_offset, false, how) == 0)
            continue;
        as_taken(at_offset[0], step.every, offset, loop);
        if (put == 0 || simpler(standing_of(at_offset[0]), standing_of(found[0]))) {
            found[0] = at_offset[0];
            put = 1;
        }
    }
    return put;
}

// Where e leaves samples unexplained, what they share, told apart bit by bit over every
// sample where the walk put it: a capture bit that agrees with the sample before where
// it disagrees with its own (ten times less often wrong read a sample late) arrives a
// sample late; of the rest, one bit that alone disagrees, in 1% of the samples or more,
// is flaky.
// Looked for where timing_evidence samples or more are unexplained (one wrong sample is
// a glitch, whatever its bits), and kept where those then unexplained are fewer than
// half as many.
// e read with its late bits, each sample's place moved on by ahead (0 or 1: the start
// one sample on, where the bits not late are those early): true where that leaves
// fewer than half the samples e left unexplained.
bool read_bit_timing(const played_rom& rom, std::span<const std::uint16_t> capture,
                     std::span<std::int32_t> placed, std::int32_t ahead, explanation& e)
{
    const auto loop = static_cast<std::int64_t>(rom.rom.size());
    const auto place = [&](std::size_t k) { return (std::int64_t{placed[k]} + ahead) % loop; };
    // Each capture bit's best source where it is read with its sample, and with the
    // sample before: a bit a sample late is one the second explains ten times better.
    const capture_facts c = facts_of(capture, e.width);
    agreement now;
    agreement late;
    count_pairs(now, capture, rom, std::ssize(capture), [&](std::int64_t k) {
        return std::pair{k, place(static_cast<std::size_t>(k))};
    });
    count_pairs(late, capture, rom, std::ssize(capture), [&](std::int64_t k) {
        const std::int64_t p = place(static_cast<std::size_t>(k));
        return std::pair{k, p == 0 ? loop - 1 : p - 1};
    });
    const bit_map bits_now = choose_map(now, c, e.width);
    const bit_map bits_late = choose_map(late, c, e.width);
    bit_map bits = bits_now;
    unsigned late_bits = 0;
    std::array<std::int32_t, sample_bits> wrong{};
    for (int j = 0; j < e.width; ++j) {
        const std::int32_t wrong_now = now.pairs - agrees_with(now, j, bits_now[j]);
        const std::int32_t wrong_late = late.pairs - agrees_with(late, j, bits_late[j]);
        wrong[j] = wrong_now;
        if (wrong_now > 0 && std::int64_t{wrong_late} * 10 < wrong_now) {
            late_bits |= 1U << j;
            bits[j] = bits_late[j];
            wrong[j] = wrong_late;
        }
    }
    // Of the rest, one bit alone wrong in 1% of the samples or more.
    unsigned other_bits = 0;
    for (int j = 0; j < e.width; ++j)
        if (wrong[j] > 0 && (late_bits >> j & 1U) == 0)
            other_bits |= 1U << j;
    const int flaky =
        std::popcount(other_bits) == 1 &&
                std::int64_t{wrong[static_cast<std::size_t>(std::countr_zero(other_bits))]} * 100 >=
                    std::ssize(capture)
            ? std::countr_zero(other_bits)
            : -1;
    if (late_bits == 0 && flaky < 0)
        return false;
    const unsigned forgiven = flaky >= 0 ? other_bits : 0U;
    const map_table table = table_of(bits);
    std::int64_t unexplained = 0;
    unexplained_sample first{};
    for (std::size_t k = 0; k < capture.size(); ++k) {
        const std::int64_t p = place(k);
        const std::uint16_t expected = table.through(rom.at_near(p));
        const std::uint16_t before = table.through(rom.at_near(p == 0 ? loop - 1 : p - 1));
        const unsigned left =
            ((capture[k] ^ expected) & ~late_bits & ~forgiven) | ((capture[k] ^ before) & late_bits);
        if (left != 0 && unexplained++ == 0)
            first = {static_cast<std::int32_t>(k), rom.index(p),
                     static_cast<std::uint16_t>((expected & ~late_bits) | (before & late_bits)), capture[k]};
    }
    if (2 * unexplained >= e.unexplained)
        return false;
    if (ahead != 0) {
        e.played_start = static_cast<std::int32_t>((e.played_start + ahead) % loop);
        e.start = rom.index(e.played_start);
    }
    e.bits = bits;
    e.unexplained = unexplained;
    e.first_unexplained = first;
    e.late_bits = static_cast<std::uint16_t>(late_bits);
    if (flaky >= 0) {
        e.flaky_bit = flaky;
        e.flaky_samples = wrong[static_cast<std::size_t>(flaky)];
    }
    find_bit_findings(e);
    e.findings += static_cast<std::int32_t>(late_bits != 0) + static_cast<std::int32_t>(flaky >= 0);
    return true;
}

void find_bit_timing(const played_rom& rom, std::span<const std::uint16_t> capture, explanation& e)
{
    if (e.unexplained < timing_evidence || e.step_every != 1 || e.step_repeats != 1)
        return;
    std::vector<std::int32_t> placed(capture.size());
    explanation walked = e;
    if (!walk(rom, capture, walked, std::ssize(capture), placed))
        return;
    // Read as it was found, or, where nothing was skipped, one sample on: a start found
    // by the bits that are late has the others a sample early.
    explanation as_found = e;
    explanation one_on = e;
    const bool found_late = read_bit_timing(rom, capture, placed, 0, as_found);
    const bool on_late = e.skip_count == 0 && read_bit_timing(rom, capture, placed, 1, one_on);
    if (on_late && (!found_late || simpler(standing_of(one_on), standing_of(as_found))))
        e = one_on;
    else if (found_late)
        e = as_found;
}

}  // namespace

std::size_t explain(std::span<const std::uint16_t> rom, std::span<const std::uint16_t> capture,
                    std::int32_t width, std::span<explanation> found)
{
    if (rom.empty() || capture.empty() || found.empty() || rom.size() > rom_limit ||
        capture.size() > static_cast<std::size_t>(capture_limit))
        return 0;
    std::size_t put = explain_at_one_clock(rom, capture, width, found, true);
    if (put == 0 || is_match(found[0]))
        return put;
    find_bit_timing({rom, found[0].lanes}, capture, found[0]);
    if (found[0].late_bits != 0 || found[0].flaky_bit >= 0)
        put = 1;  // the others leave more unexplained now
    // The clocks as one leave findings: a step that the toggle rates point to, where it
    // explains the capture better, counted as a finding of its own. The other comes
    // second, as an explanation the capture can't tell from it. A step the rates fit
    // only as well is looked for in full where the clocks as one don't explain the
    // capture (a slow tone taken every other sample: its fast bits toggle at random
    // either way), and as the ROM in order where they follow it with bit findings and
    // no sample skipped (a ramp one bit on: a range of bits moved, a bit stuck, and
    // whatever else the path did).
    std::array<clock_step, 2> steps{};
    const std::size_t step_count = likely_steps(rom, capture, width, steps);
    const explanation& as_one = found[0];
    const bool not_followed = !follows_rom(as_one, std::ssize(capture));
    const bool as_if_shifted = !not_followed && as_one.skip_count == 0 && as_one.bit_finding_count > 0;
    std::array<explanation, 1> stepped;
    for (const clock_step step : std::span{steps}.first(step_count)) {
        if (!step.clear && !as_if_shifted && !not_followed)
            continue;
        const search how = step.clear || not_followed ? search::full : search::plain;
        if (explain_at_step(rom, capture, width, step, how, stepped) == 0 ||
            !simpler(standing_of(stepped[0]), standing_of(found[0])))
            continue;
        const bool alike = stepped[0].unexplained == found[0].unexplained;
        if (alike && found.size() > 1) {
            std::copy_backward(
                found.begin(), found.begin() + static_cast<std::ptrdiff_t>(std::min(put, found.size() - 1)),
                found.begin() + static_cast<std::ptrdiff_t>(std::min(put, found.size() - 1)) + 1);
            put = std::min(put + 1, found.size());
        } else {
            put = 1;
        }
        found[0] = stepped[0];
    }
    return put;
}

}  // namespace romcheck
