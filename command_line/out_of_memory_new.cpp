/*
 * Makes a failed operator new end the program through end_out_of_memory, which never returns, so
 * no std::bad_alloc is thrown.
 */
#include "out_of_memory.hpp"

#include <new>

namespace command_line {

void end_when_out_of_memory(const char* program, std::FILE* to, int status)
{
    say_when_out_of_memory(program, to, status);
    std::set_new_handler(end_out_of_memory);
}

}  // namespace command_line
