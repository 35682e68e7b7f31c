/*
 * Matches tokens against rom_sizes by exact text, so 1K is refused, and joins token and suffix
 * into a file name.
 */
#include "sample_count.hpp"

#include <algorithm>
#include <cassert>

namespace patterns {

std::optional<std::int32_t> parse_sample_count(std::string_view token)
{
    for (const romtext::rom_size& size : romtext::rom_sizes)
        if (size.token == token)
            return size.samples;
    return std::nullopt;
}

pattern_name pattern_file_name(std::string_view token, std::string_view suffix)
{
    // Strictly less leaves a NUL: 128k and tgsp.txt take 12 of 13.
    assert(token.size() + suffix.size() < pattern_name_size);
    pattern_name name{};
    std::copy(suffix.begin(), suffix.end(), std::copy(token.begin(), token.end(), name.begin()));
    return name;
}

}  // namespace patterns
