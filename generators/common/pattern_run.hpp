// What a run of either generator is: check the token, write the pattern into a file that
// is replaced whole, say what went wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace patterns {

// Where the generators' counting values start.
inline constexpr std::uint32_t first_count_value = 0x8000;

// Writes a pattern of count numbers to out.
using pattern_writer = void (*)(std::FILE* out, std::int32_t count);

struct generator {
    const char* name;    // the program's
    const char* suffix;  // of the file it writes, after the token
    pattern_writer write_pattern;
};

// The whole program: returns its exit status.
int run_generator(int argc, char** argv, const generator& program);

}  // namespace patterns
