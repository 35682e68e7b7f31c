#include "pattern_run.hpp"

#include "command_line.hpp"
#include "exit_status.hpp"
#include "interruptions.hpp"
#include "outputs.hpp"
#include "sample_count.hpp"

#include <array>

namespace patterns {

namespace {

std::array<pair_writer::output_file, 1> pattern_file;

void print_help(const generator& program)
{
    std::fputs(sample_count_usage, stdout);
    std::printf(
        "usage: %s COUNT        write the pattern into COUNT%s, COUNT one of\n"
        "                            ",
        program.name, program.suffix);
    for (std::size_t i = 0; i < romtext::rom_sizes.size(); ++i) {
        const std::string_view token = romtext::rom_sizes[i].token;
        std::printf(i == 0 ? "%.*s" : ", %.*s", static_cast<int>(token.size()), token.data());
    }
    std::printf(
        "\n"
        "       %s --help, -h  show this help\n"
        "       %s --version   show the version\n"
        "The manual page, man %s, tells the pattern, the messages and the exit status.\n",
        program.name, program.name, program.name);
}

}  // namespace

int run_generator(int argc, char** argv, const generator& program)
{
    pair_writer::catch_interruptions();
    if (argc < 2) {
        std::fputs(sample_count_usage, stdout);
        return command_line::wrong_use;
    }
    if (const auto answered =
            command_line::answer_common_option(program.name, argv[1], [&] { print_help(program); }))
        return *answered;
    const std::optional<std::int32_t> count = parse_sample_count(argv[1]);
    if (!count) {
        std::fwrite(sample_count_rejection.data(), 1, sample_count_rejection.size(), stdout);
        return command_line::wrong_use;
    }
    const pattern_name name = pattern_file_name(argv[1], program.suffix);
    const std::array<const char*, 1> names{name.data()};

    if (!pair_writer::open_outputs(pattern_file, names))
        return command_line::failure;
    program.write_pattern(pattern_file[0].file, *count);
    return pair_writer::replace_outputs(pattern_file) ? command_line::success : command_line::failure;
}

}  // namespace patterns
