#include "pattern_run.hpp"

#include "exit_status.hpp"
#include "interruptions.hpp"
#include "outputs.hpp"
#include "sample_count.hpp"

#include <array>

namespace patterns {

namespace {

std::array<romtext::output_file, 1> pattern_file;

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
        std::fwrite(sample_count_rejection.data(), 1, sample_count_rejection.size(), stdout);
        return romtext::wrong_use;
    }
    const pattern_name name = pattern_file_name(argv[1], suffix);
    const std::array<const char*, 1> names{name.data()};

    if (!romtext::open_outputs(pattern_file, names))
        return romtext::failure;
    write_pattern(pattern_file[0].file, *count);
    return romtext::replace_outputs(pattern_file) ? romtext::success : romtext::failure;
}

}  // namespace patterns
