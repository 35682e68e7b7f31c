// The ROM's Memory Initialization File: a word of the ROM for each row of the store.
#pragma once

#include "sample_reader.hpp"

#include <cstdint>
#include <cstdio>

namespace romweave {

// Writes the MIF for the first rows of store to out.
void write_rom_image(std::FILE* out, const romtext::sample_store& store, std::int32_t rows);

}  // namespace romweave
