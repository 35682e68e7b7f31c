// Where memory runs out, a program says so and ends with failure, never by SIGABRT: a
// new-handler that runs the program's clean-up (one that a signal handler may run too:
// the writers remove their temporary files), prints its line and exits at once.
#pragma once

#include "exit_status.hpp"

#include <cstdio>

namespace command_line {

// From here on, an allocation that fails prints "PROGRAM: out of memory" on to and
// exits with status, clean_up run first where there is one.
void end_when_out_of_memory(const char* program, std::FILE* to, int status = failure,
                            void (*clean_up)() = nullptr);

// The same, with line in place of that one (its line feed included), and failure.
void end_when_out_of_memory_saying(const char* line, std::FILE* to, void (*clean_up)() = nullptr);

// Ends so now, where a C library's allocation failed (ENOMEM).
[[noreturn]] void end_out_of_memory();

}  // namespace command_line
