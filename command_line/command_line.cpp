#include "command_line.hpp"

#include <cstdio>
#include <cstring>

namespace command_line {

common_option common_option_of(const char* argument)
{
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
        return common_option::help;
    if (std::strcmp(argument, "--version") == 0)
        return common_option::version;
    return common_option::none;
}

void print_version(const char* program)
{
    std::printf("%s %s\n", program, ROMWEAVE_VERSION);
}

}  // namespace command_line
