// The options of the programs that have any (wavtext and the viewers), read as Unix
// tools read them: before, between or after the operands; each exactly as named, never
// a prefix of it; a value in the argument after its option, or after "=" in the same
// ("--from=10"; a flag given a value is refused). "--" ends the options, for
// an operand whose name starts with "-"; "-" alone is an operand. --help, -h and
// --version are answered wherever they stand. Any other argument that starts with "-"
// is refused as an option:
//
//   romplot: no option --ful (romplot --help)
//   romcheck: --signal needs a value
//
// romweave, sampgen and pairgen have none: any argument but the common options is
// their operand (command_line.hpp).
#pragma once

#include "command_line.hpp"

#include <charconv>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

namespace command_line {

struct option {
    std::string_view name;  // "--full"
    bool takes_value = false;
    const char* value = nullptr;  // after reading: the last value given, or the name of a flag given
};

struct options_read {
    int operands = 0;             // now at argv[1] on, in their order
    std::optional<int> answered;  // where the run ends here: the status
};

// Reads argv[1] to argv[argc - 1] into options, and moves the operands to argv[1] on.
// Where it answers --help or --version, or refuses an argument (the line to `to`), the
// run ends with answered.
options_read read_options(int argc, char** argv, std::span<option> options, const program_help& help,
                          std::FILE* to);

// The option of options named name.
const option& option_named(std::span<const option> options, std::string_view name);

// The number that the whole of text is, in decimal ("12", "4.9e-3" for a double): none
// where any of text is not, or the number doesn't fit Number.
template <typename Number>
std::optional<Number> whole_number(std::string_view text)
{
    Number n{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

}  // namespace command_line
