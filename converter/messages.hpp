// The lines romweave prints of its own: on standard output, where every message goes.
// The input is named as typed, but for its control bytes.
#pragma once

#include "output_file.hpp"
#include "sample_reader.hpp"

#include <cstdint>
#include <span>

namespace romweave {

// From here on, memory that runs out (romweave allocates only through the C library)
// ends the run with "romweave: out of memory reading NAME.txt".
void say_when_out_of_memory(const char* name);

// "Can't open NAME.txt", and how to name the text where NAME is its whole name, or
// where NAME is a sound file, that wavtext makes the text of.
void say_cannot_open(const char* name);

// After "Can't write" for an output whose folder is missing: where romweave must run.
void hint_where_to_run(std::span<const pair_writer::output_file> outputs);

// Prints why the reading is refused; false when it is.
bool accept_reading(const romtext::sample_reading& reading, const char* name);

// Warns of what the outputs will hold where it is not what the text asked for.
void warn_of_rom_size(const char* name, std::int32_t byte_count);

}  // namespace romweave
