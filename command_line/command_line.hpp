// What each program takes beside its own arguments, as Unix tools do: --help (or -h)
// and --version, each exactly so, as the first argument. Any other text is the
// program's own argument, "-x" and "--helpx" included.
#pragma once

#include "exit_status.hpp"

#include <cstdio>
#include <optional>
#include <string_view>

namespace command_line {

// A program's --help, printed as
//
//   usage: PROGRAM SYNOPSIS  what it does, on as many
//                            lines as it takes
//          PROGRAM --help, -h  show this help
//          PROGRAM --version   show the version
//   The manual page, man PROGRAM, tells MANUAL_TELLS.
//
// within 80 columns: the texts in one column, two spaces after the longer form; each
// text wrapped at its spaces. Where the synopsis takes more than one line (its next
// lines under its first word), or would leave its text too narrow a column beside it,
// the text starts on the next line, in the column of the common options' texts.
//
// Run without an argument, a program prints its usage: "usage: PROGRAM SYNOPSIS", so
// wrapped, or the lines of usage where it has lines of its own.
struct program_help {
    const char* program;
    const char* synopsis;
    std::string_view does;
    const char* manual_tells;
    const char* usage = nullptr;
};

enum class common_option { none, help, version };

common_option common_option_of(const char* argument);

// The common option ("--help" or "--version") that argument is within two edits of,
// where it is not one and starts with "--": a typing slip. nullptr for none.
const char* common_option_near(std::string_view argument);

void print_help(const program_help& help);

void print_usage(const program_help& help, std::FILE* to);

// "PROGRAM VERSION" on standard output, the version the build was made with.
void print_version(const char* program);

// A program's first step: without an argument, prints its usage to usage_to and gives
// wrong_use; where the first argument is --help or --version, answers it on standard
// output and gives success. None where the program goes on with its arguments.
std::optional<int> answer_common_use(int argc, char** argv, const program_help& help, std::FILE* usage_to);

}  // namespace command_line
