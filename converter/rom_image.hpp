// The ROM's Memory Initialization File: 8192 words of 256 bits, one word per row.
#pragma once

#include "sample_reader.hpp"

#include <cstdint>
#include <cstdio>

namespace romweave {

inline constexpr const char* rom_image_path = "../megawizard1/altmem_rom1.mif";
inline constexpr std::int32_t rom_depth = 8192;

// Writes the MIF for the first rows of store to out.
void write_rom_image(std::FILE* out, const sample_store& store, std::int32_t rows);

}  // namespace romweave
