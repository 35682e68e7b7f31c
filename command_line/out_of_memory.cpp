#include "out_of_memory.hpp"

#include "exit_status.hpp"

#include <array>
#include <cstdlib>
#include <new>

namespace command_line {

namespace {

// Made before memory runs out: the handler itself allocates nothing.
std::array<char, 4200> line_text{};
std::FILE* line_to = stderr;
int exit_with = failure;

void say_out_of_memory()
{
    end_out_of_memory();
}

}  // namespace

void end_out_of_memory()
{
    std::fputs(line_text.data(), line_to);
    std::fflush(line_to);
    std::_Exit(exit_with);
}

void end_when_out_of_memory(const char* program, std::FILE* to, int status)
{
    std::snprintf(line_text.data(), line_text.size(), "%s: out of memory\n", program);
    line_to = to;
    exit_with = status;
    std::set_new_handler(say_out_of_memory);
}

void end_when_out_of_memory_saying(const char* line, std::FILE* to)
{
    std::snprintf(line_text.data(), line_text.size(), "%s", line);
    line_to = to;
    exit_with = failure;
    std::set_new_handler(say_out_of_memory);
}

}  // namespace command_line
