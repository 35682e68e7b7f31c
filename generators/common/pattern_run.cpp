/*
 * Takes a generator from its arguments to its exit status. The token is checked before an output
 * is opened, so a wrong one ends the run with no file begun; a valid one gives both the count and
 * the start of the file's name. write_pattern then fills the file that open_outputs made ready,
 * and the result of replace_outputs decides the status.
 */
#include "pattern_run.hpp"

#include "command_line.hpp"
#include "exit_status.hpp"
#include "interruptions.hpp"
#include "out_of_memory.hpp"
#include "outputs.hpp"
#include "sample_count.hpp"

#include <array>

namespace patterns {

namespace {

std::array<pair_writer::output_file, 1> pattern_file;

// "write the pattern into COUNTtsp.txt, COUNT one of" and the list of counts.
std::array<char, 192> what_it_does;

// The description is a view of what_it_does, so that array is static: the text must outlive this
// call.
command_line::program_help help_of(const generator& program)
{
    std::size_t length = static_cast<std::size_t>(
        std::snprintf(what_it_does.data(), what_it_does.size(),
                      "write the pattern into COUNT%s, COUNT one of", program.suffix));
    // The first token follows a space, the others a comma. snprintf counts also what it cuts off,
    // so length must stay below the array's size.
    for (const romtext::rom_size& size : romtext::rom_sizes)
        length +=
            static_cast<std::size_t>(std::snprintf(what_it_does.data() + length, what_it_does.size() - length,
                                                   &size == romtext::rom_sizes.data() ? " %.*s" : ", %.*s",
                                                   static_cast<int>(size.token.size()), size.token.data()));
    return {program.name,
            "COUNT",
            {what_it_does.data(), length},
            "the pattern, the messages and the exit status",
            sample_count_usage};
}

}  // namespace

int run_generator(int argc, char** argv, const generator& program)
{
    command_line::say_when_out_of_memory(program.name, stderr, command_line::failure,
                                         pair_writer::remove_temporary_files);
    pair_writer::catch_interruptions();
    if (const auto answered = command_line::answer_common_use(argc, argv, help_of(program), stdout))
        return *answered;
    const std::optional<std::int32_t> count = parse_sample_count(argv[1]);
    if (!count) {
        std::fwrite(sample_count_rejection.data(), 1, sample_count_rejection.size(), stdout);
        return command_line::wrong_use;
    }
    // A token that parse_sample_count found is in the table, as pattern_file_name requires.
    const pattern_name name = pattern_file_name(argv[1], program.suffix);
    const std::array<const char*, 1> names{name.data()};

    if (!pair_writer::open_outputs(pattern_file, names))
        return command_line::failure;
    program.write_pattern(pattern_file[0].file, *count);
    return pair_writer::replace_outputs(pattern_file) ? command_line::success : command_line::failure;
}

}  // namespace patterns
