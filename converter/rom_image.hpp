// The ROM's Memory Initialization File: 8192 words of 256 bits, one word per row.
#pragma once

#include "sample_reader.hpp"
#include "staged_output.hpp"

#include <cstdint>

namespace romweave {

inline constexpr const char* rom_image_path = "../megawizard1/altmem_rom1.mif";
inline constexpr std::int32_t rom_depth = 8192;

// Writes the MIF for the first rows of store into out, staged at rom_image_path and
// finished (not yet installed). False when the file could not be made whole.
bool write_rom_image(const sample_store& store, std::int32_t rows, romtext::staged_output& out);

}  // namespace romweave
