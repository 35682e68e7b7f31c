// The diagnosis on standard output: findings in a data path's words, one a line, or
// the same as JSON for a testbench's script.
#pragma once

#include "data_path.hpp"

#include <cstdint>
#include <span>

namespace romcheck {

// The capture is the ROM played in order: whatever its start, nothing is wrong.
bool is_match(const explanation& e);

// found[0] is the diagnosis of a capture of samples samples, the rest the explanations
// that fit it as exactly.
void print_findings(std::span<const explanation> found, std::int64_t samples);
void print_json(std::span<const explanation> found, std::int64_t samples);

}  // namespace romcheck
