// The one-line Verilog file that tells the design how many samples the ROM holds.
#pragma once

#include "staged_output.hpp"

#include <cstdint>
#include <string_view>

namespace romweave {

inline constexpr const char* memsize_define_path = "../src/fpga/define_memsize.v";

// The macro for a number of whole rows.
std::string_view memsize_macro(std::int32_t rows);

// Writes "`define MACRO\n" into out, staged at memsize_define_path and finished (not yet
// installed). False when the file could not be made whole.
bool write_memsize_define(std::int32_t rows, romtext::staged_output& out);

}  // namespace romweave
