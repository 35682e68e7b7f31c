// The one-line Verilog file that tells the design how many samples the ROM holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace romweave {

// The macro for a number of whole rows: MEMSIZE_128SPS to MEMSIZE_128KSPS for the eleven
// sizes of the design; a size between them, and an empty ROM, build as the smallest.
std::string_view memsize_macro(std::int32_t rows);

// Whether the whole rows make one of the eleven sizes, which have a macro of their own.
bool is_design_size(std::int32_t rows);

// Writes "`define MACRO\n" to out.
void write_memsize_define(std::FILE* out, std::int32_t rows);

}  // namespace romweave
