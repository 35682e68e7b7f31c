// What each of the three programs takes beside its own argument, as Unix tools do:
// --help (or -h) and --version, each exactly so, as the first argument. Any other text
// is the program's own argument, "-x" and "--helpx" included.
#pragma once

#include "exit_status.hpp"

#include <optional>

namespace command_line {

enum class common_option { none, help, version };

common_option common_option_of(const char* argument);

// "PROGRAM VERSION" on standard output, the version the build was made with.
void print_version(const char* program);

// Where argument is --help (print_help shows the help) or --version, answers it and
// gives the exit status; none for any other argument.
template <typename help_printer>
std::optional<int> answer_common_option(const char* program, const char* argument, help_printer print_help)
{
    switch (common_option_of(argument)) {
    case common_option::help:
        print_help();
        return success;
    case common_option::version:
        print_version(program);
        return success;
    case common_option::none:
        break;
    }
    return std::nullopt;
}

}  // namespace command_line
