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

namespace romcheck {

inline constexpr std::int32_t sample_bits = 16;
inline constexpr std::int32_t word_samples = 16;

// The most samples a capture may hold: eight times round the largest ROM.
inline constexpr std::int32_t capture_limit = 1 << 20;

// Where capture bit j comes from: ROM bit rom_bit, maybe inverted; or nowhere, stuck.
struct bit_source {
    std::int8_t rom_bit = 0;  // -1 where stuck
    bool inverted = false;
    std::uint8_t stuck = 0;  // 0 or 1, where stuck
    bool operator==(const bit_source&) const = default;
};
using bit_map = std::array<bit_source, sample_bits>;

// The common wholes of a bit map, as a finding names them.
enum class bit_order : std::uint8_t { as_wired, reversed, bytes_swapped, other };
enum class bit_inversion : std::uint8_t { none, top_bit, every_bit, other };
bit_order order_of(const bit_map& bits);
bit_inversion inversion_of(const bit_map& bits);

// An order in which a word's samples arrive: the ROM lane that each place of a word
// carries. The first is the ROM's own.
struct lane_order {
    const char* name;
    std::array<std::uint8_t, word_samples> lane;
};
extern const std::array<lane_order, 6> lane_orders;

// ROM samples missing from the capture, or a capture sample that repeats one.
enum class skip_kind : std::uint8_t { missing, repeated };
struct skip {
    skip_kind kind;
    std::int32_t capture;  // missing before this capture sample, or this one repeated
    std::int32_t rom;      // the first ROM sample missing, or the one repeated
    std::int32_t count;    // how many are missing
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
    std::int32_t start = 0;             // the ROM sample the capture starts at
    const lane_order* lanes = nullptr;  // none where the ROM is not whole words
    bit_map bits{};
    std::array<skip, skips_kept> skips{};  // the first of them
    std::int64_t skip_count = 0;
    std::int64_t missing = 0;  // ROM samples, in all
    std::int64_t repeated = 0;
    std::int64_t unexplained = 0;
    unexplained_sample first_unexplained{};  // where unexplained is not 0
    std::int32_t findings = 0;
    std::uint16_t unchanging = 0;        // the capture bits that never change
    std::uint16_t unchanging_value = 0;  // and their values
    std::int32_t played_start = 0;       // where the capture starts in the order the lanes play
};

// Explains capture by the ROM's samples. Puts the diagnosis in found[0], then the other
// explanations that leave as few samples unexplained, simplest first; returns how many
// it put (at least 1, where rom and capture hold samples).
std::size_t explain(std::span<const std::uint16_t> rom, std::span<const std::uint16_t> capture,
                    std::span<explanation> found);

}  // namespace romcheck
