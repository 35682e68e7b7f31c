// The diagnosis on standard output: findings in a data path's words, one a line, or
// the same as JSON for a testbench's script.
#pragma once

#include "data_path.hpp"

#include <cstdint>
#include <span>

namespace romcheck {

// What the capture holds: its samples, the sampling points passed over before them,
// where a VCD's bus was not yet all 0s and 1s (before its reset), and the ROM bit its
// bit 0 holds, where it holds fewer than 16.
struct capture_extent {
    std::int64_t samples = 0;
    std::uint64_t passed_over = 0;
    std::int32_t lowest_rom_bit = 0;
    // Where the capture runs past a ROM image's data lines into the range's fill after
    // them, the samples they hold.
    std::int32_t past_data_lines = 0;
    // A VCD bus declared narrower than the ROM's samples, with no --bits: its width, and
    // whether it is explained best on bits other than the ROM's top ones.
    std::int32_t declared_bits = 0;
    bool window_moved = false;
};

// The capture is the ROM played in order, as the ROM is given: whatever its start,
// nothing is wrong, nor did the capture run past a ROM image's data lines.
bool in_order(const explanation& e, const capture_extent& capture);

// found[0] is the diagnosis of the capture, the rest the explanations that fit it as
// exactly.
void print_findings(std::span<const explanation> found, const capture_extent& capture);
void print_json(std::span<const explanation> found, const capture_extent& capture);

}  // namespace romcheck
