// Where memory runs out, a program says so and ends with failure, never by SIGABRT: a
// new-handler that prints its line and exits with failure at once. Nothing of the
// program's is cleaned up on the way out; a run of the pair writer cut off so is put
// right by the next one, as after SIGKILL.
#pragma once

#include "exit_status.hpp"

#include <cstdio>

namespace command_line {

// From here on, an allocation that fails prints "PROGRAM: out of memory" on to and
// exits with status.
void end_when_out_of_memory(const char* program, std::FILE* to, int status = failure);

// Says the line and ends, where a C library's allocation failed (ENOMEM).
[[noreturn]] void end_out_of_memory();

// The same, with line in place of that one (its line feed included).
void end_when_out_of_memory_saying(const char* line, std::FILE* to);

}  // namespace command_line
