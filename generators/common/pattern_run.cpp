#include "pattern_run.hpp"

#include "exit_status.hpp"
#include "interruptions.hpp"
#include "sample_count.hpp"
#include "staged_output.hpp"

#include <cstring>

namespace patterns {

namespace {

romtext::staged_output pattern_file;

}  // namespace

int run_generator(int argc, char** argv, std::string_view suffix, pattern_writer write_pattern)
{
    romtext::catch_interruptions();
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

    bool written = romtext::stage_output(pattern_file, name.data());
    if (written) {
        write_pattern(pattern_file.file, *count);
        written = romtext::finish_output(pattern_file);
    }
    romtext::hold_interruptions();
    if (written && romtext::install_output(pattern_file)) {
        romtext::drop_replaced(pattern_file);
    } else {
        written = false;
        romtext::discard_output(pattern_file);
        std::printf("Can't write %s: %s\n", name.data(), std::strerror(pattern_file.error));
    }
    romtext::release_interruptions();
    return written ? romtext::success : romtext::failure;
}

}  // namespace patterns
