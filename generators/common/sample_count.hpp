// The sample-count token that both generators take: how many numbers to write, and the
// start of the name of the file they go to.
#pragma once

#include "rom_shape.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace patterns {

// Both generators show the same usage text, which names sampgen.
inline constexpr const char* sample_count_usage =
    "Please enter sample number followed by command: sampgen <sample number>\n";
inline constexpr std::string_view sample_count_rejection =
    "The valid sample number should be : 128, 256, 512, 1k, 2k, 4k, 8k, 16k, 32k, 64k, 128k\n";

// Whether line lists the tokens of the ROM's sizes in their order, after its ": ", one
// ", " between two, and ends there.
constexpr bool lists_every_token(std::string_view line)
{
    std::size_t at = line.find(": ");
    if (at == std::string_view::npos)
        return false;
    at += 2;
    for (std::size_t i = 0; i < romtext::rom_sizes.size(); ++i) {
        const std::string_view token = romtext::rom_sizes[i].token;
        const std::string_view separator = i + 1 < romtext::rom_sizes.size() ? ", " : "\n";
        if (line.substr(at, token.size()) != token ||
            line.substr(at + token.size(), separator.size()) != separator)
            return false;
        at += token.size() + separator.size();
    }
    return at == line.size();
}
static_assert(lists_every_token(sample_count_rejection));

// The count of a token of the ROM's sizes, matched whole and case sensitive; none for
// any other text.
std::optional<std::int32_t> parse_sample_count(std::string_view token);

// Room for the longest token, the longest suffix and the NUL.
inline constexpr std::size_t pattern_name_size = 4 + 8 + 1;
using pattern_name = std::array<char, pattern_name_size>;

// The token immediately followed by the suffix, NUL-terminated: "1k" and "tsp.txt" give
// "1ktsp.txt". The token must be one of the table's and the suffix at most 8 bytes.
pattern_name pattern_file_name(std::string_view token, std::string_view suffix);

}  // namespace patterns
