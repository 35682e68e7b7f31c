/*
 * Sorts a command line into options and operands in one pass, changing both of the caller's
 * arrays: options get pointers into the argument strings, and operands are packed at the front of
 * argv. A caller stops where answered is set. Otherwise it takes operands by their count, since
 * the slots behind them still hold old arguments, and looks values up with option_named.
 */
#include "options.hpp"

#include "exit_status.hpp"

#include <cstdlib>

namespace command_line {

namespace {

option* find(std::span<option> options, std::string_view name)
{
    for (option& o : options)
        if (o.name == name)
            return &o;
    return nullptr;
}

bool looks_like_option(std::string_view argument)
{
    return argument.size() > 1 && argument[0] == '-';
}

}  // namespace

options_read read_options(int argc, char** argv, std::span<option> options, const program_help& help,
                          std::FILE* to)
{
    options_read read;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options_ended || !looks_like_option(argument)) {
            // operands is at most i - 1 here, so the write never passes the slot being read.
            // Option values stored earlier stay good, as they point at the strings and not at the
            // slots.
            argv[1 + read.operands++] = argv[i];
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        switch (common_option_of(argv[i])) {
        case common_option::help:
            print_help(help);
            read.answered = success;
            return read;
        case common_option::version:
            print_version(help.program);
            read.answered = success;
            return read;
        case common_option::none:
            break;
        }
        // --opt=VALUE as --opt VALUE.
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
        // Without an "=", substr up to npos is the whole argument. Only names with "--" are split:
        // -x=3 is looked up whole.
        const std::string_view name = argument.substr(0, equals);
        option* found = find(options, name);
        if (found == nullptr) {
            std::fprintf(to, "%s: no option %.*s (%s --help)\n", help.program, static_cast<int>(name.size()),
                         name.data(), help.program);
            read.answered = wrong_use;
            return read;
        }
        if (equals != std::string_view::npos) {
            if (!found->takes_value) {
                std::fprintf(to, "%s: %.*s takes no value\n", help.program, static_cast<int>(name.size()),
                             name.data());
                read.answered = wrong_use;
                return read;
            }
            // For --from=10 equals is 6, so the value starts at 7; --from= gives an empty string,
            // not nullptr.
            found->value = argv[i] + equals + 1;
            continue;
        }
        if (!found->takes_value) {
            found->value = argv[i];
            continue;
        }
        if (i + 1 == argc) {
            std::fprintf(to, "%s: %s needs a value\n", help.program, argv[i]);
            read.answered = wrong_use;
            return read;
        }
        // The next argument is the value whatever it looks like, --help and "--" included, and the
        // loop then skips it.
        found->value = argv[++i];
    }
    return read;
}

const option& option_named(std::span<const option> options, std::string_view name)
{
    for (const option& o : options)
        if (o.name == name)
            return o;
    std::abort();  // a program asks only for the options it has
}

}  // namespace command_line
