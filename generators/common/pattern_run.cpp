#include "pattern_run.hpp"

#include "exit_status.hpp"
#include "sample_count.hpp"

#include <cstdio>

namespace patterns {

namespace {

// Both generators show the same usage text, which names sampgen.
constexpr const char* usage = "Please enter sample number followed by command: sampgen <sample number>\n";
constexpr const char* rejection =
    "The valid sample number should be : 128, 256, 512, 1k, 2k, 4k, 8k, 16k, 32k, 64k, 128k\n";

romtext::staged_output pattern_file;

}  // namespace

int run_generator(int argc, char** argv, std::string_view suffix, pattern_writer write_pattern)
{
    if (argc < 2) {
        std::fputs(usage, stdout);
        return romtext::wrong_use;
    }
    const std::optional<std::int32_t> count = parse_sample_count(argv[1]);
    if (!count) {
        std::fputs(rejection, stdout);
        return romtext::wrong_use;
    }
    const pattern_name name = pattern_file_name(argv[1], suffix);

    if (romtext::stage_output(pattern_file, name.data())) {
        write_pattern(pattern_file, *count);
        if (romtext::finish_output(pattern_file) && romtext::install_output(pattern_file))
            return romtext::success;
    }
    romtext::discard_output(pattern_file);
    std::printf("Can't write %s\n", name.data());
    return romtext::failure;
}

}  // namespace patterns
