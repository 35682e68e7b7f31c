// What a run of either generator is: check the token, write the pattern into a file that
// is replaced whole, say what went wrong.
#pragma once

#include "staged_output.hpp"

#include <cstdint>
#include <string_view>

namespace patterns {

using pattern_writer = void (*)(romtext::staged_output& out, std::int32_t count);

// The whole program: returns its exit status.
int run_generator(int argc, char** argv, std::string_view suffix, pattern_writer write_pattern);

}  // namespace patterns
