// The sample-count token that both generators take: how many numbers to write, and the
// start of the name of the file they go to.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace patterns {

struct sample_count_token {
    std::string_view token;
    std::int32_t count;
};

inline constexpr std::array<sample_count_token, 11> sample_count_tokens{{
    {"128", 128},
    {"256", 256},
    {"512", 512},
    {"1k", 1024},
    {"2k", 2048},
    {"4k", 4096},
    {"8k", 8192},
    {"16k", 16384},
    {"32k", 32768},
    {"64k", 65536},
    {"128k", 131072},
}};

// Both generators show the same usage text, which names sampgen.
inline constexpr const char* sample_count_usage =
    "Please enter sample number followed by command: sampgen <sample number>\n";
// The tokens of the table, in its order.
inline constexpr const char* sample_count_rejection =
    "The valid sample number should be : 128, 256, 512, 1k, 2k, 4k, 8k, 16k, 32k, 64k, 128k\n";

// The count of a token, matched whole and case sensitive; none for any other text.
std::optional<std::int32_t> parse_sample_count(std::string_view token);

// Room for the longest token, the longest suffix and the NUL.
inline constexpr std::size_t pattern_name_size = 4 + 8 + 1;
using pattern_name = std::array<char, pattern_name_size>;

// The token immediately followed by the suffix, NUL-terminated: "1k" and "tsp.txt" give
// "1ktsp.txt". The token must be one of the table's and the suffix at most 8 bytes.
pattern_name pattern_file_name(std::string_view token, std::string_view suffix);

}  // namespace patterns
