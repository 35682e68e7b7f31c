// Where memory runs out, a program says so and ends with failure, never by SIGABRT: the
// program's clean-up is run (one that a signal handler may run too: the writers remove
// their temporary files), its line printed, and it exits at once.
//
//   say_when_out_of_memory   the line and the clean-up, made before memory runs out
//   end_out_of_memory        where a C library's allocation failed (ENOMEM)
//   end_when_out_of_memory   and where operator new fails too: a program that allocates
//                            with new (out_of_memory_new.cpp, apart, so that a program
//                            without it links no C++ runtime)
#pragma once

#include "exit_status.hpp"

#include <cstdio>

namespace command_line {

// From here on, ending out of memory prints "PROGRAM: out of memory" on to, or line
// where it is given (its line feed included), and exits with status, clean_up run
// first where there is one.
void say_when_out_of_memory(const char* program, std::FILE* to, int status = failure,
                            void (*clean_up)() = nullptr, const char* line = nullptr);

// Ends so now.
[[noreturn]] void end_out_of_memory();

// say_when_out_of_memory, and operator new that fails ends so as well.
void end_when_out_of_memory(const char* program, std::FILE* to, int status = failure);

}  // namespace command_line
