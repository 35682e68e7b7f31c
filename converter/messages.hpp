// The lines romweave prints about its input: on standard output, where every message
// goes. The input is named as typed, but for its control bytes.
#pragma once

#include "sample_reader.hpp"

#include <cstdint>

namespace romweave {

// "Can't open NAME.txt".
void say_cannot_open(const char* name);

// Prints why the reading is refused; false when it is.
bool accept_reading(const sample_reading& reading, const char* name);

// Warns of what the outputs will hold where it is not what the text asked for.
void warn_of_rom_size(const char* name, std::int32_t byte_count);

}  // namespace romweave
