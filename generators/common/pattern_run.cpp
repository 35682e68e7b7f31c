#include "pattern_run.hpp"

#include "exit_status.hpp"
#include "sample_count.hpp"
#include "staged_output.hpp"

namespace patterns {

namespace {

romtext::staged_output pattern_file;

}  // namespace

int run_generator(int argc, char** argv, std::string_view suffix, pattern_writer write_pattern)
{
    if (argc < 2) {
        std::fputs(sample_count_usage, stdout);
        return romtext::wrong_use;
    }
    const std::optional<std::int32_t> count = parse_sample_count(argv[1]);
    if (!count) {
        std::fputs(sample_count_rejection, stdout);
        return romtext::wrong_use;
    }
    const pattern_name name = pattern_file_name(argv[1], suffix);

    if (romtext::stage_output(pattern_file, name.data())) {
        write_pattern(pattern_file.file, *count);
        if (romtext::finish_output(pattern_file) && romtext::install_output(pattern_file))
            return romtext::success;
    }
    romtext::discard_output(pattern_file);
    std::printf("Can't write %s\n", name.data());
    return romtext::failure;
}

}  // namespace patterns
