// What the data path between the ROM and the DAC did to the ROM's samples, told from a
// capture of what reached the DAC.
//
// The ROM plays its samples in a loop, each word's 16 from lane 0 up, and a capture may
// start at any of them. A data path's typical faults are few: a capture bit carries
// another ROM bit, or a bit inverted, or is stuck; a word's samples go out in another
// order; a sample is dropped or repeated where clocks cross. An explanation is a set of
// such faults and a start; the diagnosis is the one that leaves the fewest samples
// unexplained, and of those the simplest (the fewest findings, then the earliest start).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "clock_relation.hpp"

namespace romcheck {

inline constexpr std::int32_t sample_bits = 16;
inline constexpr std::int32_t word_samples = 16;

// The most samples a ROM holds, and a capture: eight times round the largest ROM.
inline constexpr std::size_t rom_limit = std::size_t{1} << 17;
inline constexpr std::int32_t capture_limit = 1 << 20;

// Where capture bit j comes from: ROM bit rom_bit, maybe inverted; or nowhere, stuck at
// a value.
struct bit_source {
    bool stuck = false;
    std::uint8_t rom_bit = 0;  // where not stuck
    bool inverted = false;     // where not stuck
    std::uint8_t value = 0;    // 0 or 1, where stuck
    bool operator==(const bit_source&) const = default;
};
constexpr bit_source carried(int rom_bit, bool inverted = false)
{
    return {.rom_bit = static_cast<std::uint8_t>(rom_bit), .inverted = inverted};
}
constexpr bit_source stuck_at(int value)
{
    return {.stuck = true, .value = static_cast<std::uint8_t>(value)};
}
using bit_map = std::array<bit_source, sample_bits>;

// The common wholes of a bit map of a capture width bits wide, as a finding names them.
enum class bit_order : std::uint8_t { as_wired, reversed, bytes_swapped, other };
enum class bit_inversion : std::uint8_t { none, top_bit, every_bit, other };
bit_order order_of(const bit_map& bits, std::int32_t width);
bit_inversion inversion_of(const bit_map& bits, std::int32_t width);

// What a bit map shows, as the findings name it: a whole, a range of capture bits that
// carries a range of ROM bits elsewhere (or one bit that carries another, or itself
// inverted), or a bit stuck.
enum class bit_finding_kind : std::uint8_t {
    top_bit_inverted,
    every_bit_inverted,
    bits_reversed,
    bytes_swapped,
    carried,
    stuck,
};
struct bit_finding {
    bit_finding_kind kind = bit_finding_kind::carried;
    std::int8_t first = 0;  // the capture bits, first to last
    std::int8_t last = 0;
    std::int8_t rom_bit = 0;  // carried: the first's
    bool inverted = false;    // carried
    std::uint8_t value = 0;   // stuck
};

// An order in which a word's samples arrive: the ROM lane that each place of a word
// carries. The first is the ROM's own.
struct lane_order {
    const char* name;
    std::array<std::uint8_t, word_samples> lane;
};
extern const std::array<lane_order, 6> lane_orders;

// ROM samples missing from the capture, or a ROM sample held for more samples than one
// (repeated), as a stalled DAC or a clock crossing gives.
enum class skip_kind : std::uint8_t { missing, repeated };
struct skip {
    skip_kind kind;
    std::int32_t capture;  // missing before this capture sample, or this one the first repeat
    std::int32_t rom;      // the first ROM sample missing, or the one repeated
    std::int32_t count;    // how many are missing, or the extra samples it is held for
    bool rest_agrees;      // no sample disagrees from here to the next skip or the end
};
inline constexpr std::size_t skips_kept = 256;

struct unexplained_sample {
    std::int32_t capture;
    std::int32_t rom;
    std::uint16_t expected;  // the ROM's sample through the explanation's faults
    std::uint16_t seen;
};

struct explanation {
    std::int32_t width = sample_bits;   // of the capture's bits, from bit 0
    std::int32_t start = 0;             // the ROM sample the capture starts at
    const lane_order* lanes = nullptr;  // none where the ROM is not whole words
    bit_map bits{};
    std::array<skip, skips_kept> skips{};  // the first of them
    std::int64_t skip_count = 0;
    std::int64_t missing = 0;  // ROM samples, in all
    std::int64_t repeated = 0;
    std::int64_t unexplained = 0;
    unexplained_sample first_unexplained{};                   // where unexplained is not 0
    std::array<bit_finding, sample_bits + 2> bit_findings{};  // two wholes, and a bit each
    std::int32_t bit_finding_count = 0;
    std::int32_t findings = 0;           // those, a moved order of lanes, and the skips
    std::uint16_t unchanging = 0;        // the capture bits that never change
    std::uint16_t unchanging_value = 0;  // and their values
    std::int32_t played_start = 0;       // where the capture starts in the order the lanes play
    // The clock's step, ROM samples a capture sample (every / repeats), 1 where the
    // clocks are one; and where repeats is not 1, the capture sample that the first
    // whole run of a ROM sample begins at.
    std::int32_t step_every = 1;
    std::int32_t step_repeats = 1;
    std::int32_t phase = 0;
    // What the samples a bit map leaves unexplained share: capture bits that carry the
    // sample before (a skew), and one bit that alone disagrees in many (flaky), with how
    // many samples it disagrees in; none where flaky_bit is -1.
    std::uint16_t late_bits = 0;
    std::int32_t flaky_bit = -1;
    std::int64_t flaky_samples = 0;
};

// Whether a explains the capture better than b: it leaves fewer samples unexplained, or
// as many with fewer findings.
bool explains_better(const explanation& a, const explanation& b);

// The capture is the ROM played in order: whatever its start, nothing is wrong.
bool is_match(const explanation& e);

// Whether e explains the capture, of samples samples, at all: under it whole samples
// agree exactly for at least half of them. Unrelated data agree by chance about once
// in 65536 samples; a data path with faults of the kinds above leaves most agreeing.
bool follows_rom(const explanation& e, std::int64_t samples);

// The percent of the capture's samples that agree under e, rounded up: no more agree.
int agreeing_percent(const explanation& e, std::int64_t samples);

// Whether e's words arrive in an order other than the ROM's.
bool lanes_moved(const explanation& e);

// Explains capture, whose samples hold width bits from bit 0, by the ROM's samples (as
// wide). Puts the diagnosis in found[0], then the other explanations that leave as few
// samples unexplained, simplest first; returns how many it put: at least 1 where rom
// holds 1 to rom_limit samples and capture 1 to capture_limit, else none.
std::size_t explain(std::span<const std::uint16_t> rom, std::span<const std::uint16_t> capture,
                    std::int32_t width, std::span<explanation> found);

}  // namespace romcheck
