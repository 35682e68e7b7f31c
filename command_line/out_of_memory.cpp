/*
 * Keeps the closing line, stream, status and clean-up in static storage, set ahead by
 * say_when_out_of_memory for end_out_of_memory to use.
 */
#include "out_of_memory.hpp"

#include <array>
#include <climits>
#include <cstdlib>

namespace command_line {

namespace {

// Made before memory runs out: ending allocates nothing.
std::array<char, PATH_MAX * 4 + 64> line_text{};
std::FILE* line_to = stderr;
int exit_with = failure;
void (*clean_up_first)() = nullptr;

}  // namespace

void say_when_out_of_memory(const char* program, std::FILE* to, int status, void (*clean_up)(),
                            const char* line)
{
    // The text is copied, so the caller's buffer may be a local one.
    if (line != nullptr)
        std::snprintf(line_text.data(), line_text.size(), "%s", line);
    else
        std::snprintf(line_text.data(), line_text.size(), "%s: out of memory\n", program);
    line_to = to;
    exit_with = status;
    clean_up_first = clean_up;
}

void end_out_of_memory()
{
    if (clean_up_first != nullptr)
        clean_up_first();
    std::fputs(line_text.data(), line_to);
    // _Exit need not flush stdio, so the line could be lost without this.
    std::fflush(line_to);
    std::_Exit(exit_with);
}

}  // namespace command_line
