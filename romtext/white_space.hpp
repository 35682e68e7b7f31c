// White space, as every text the programs read takes it (sample text, MIF, VCD): space,
// tab, line feed, carriage return, vertical tab and form feed, as isspace() has them in
// the C locale, whatever the user's locale.
#pragma once

#include <array>
#include <string_view>

namespace romtext {

inline constexpr std::array<bool, 256> white_space = [] {
    std::array<bool, 256> table{};
    for (const char c : std::string_view{" \t\n\r\v\f"})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// The same of a byte from getc(): EOF is none.
inline bool is_white_space(int c)
{
    return c >= 0 && c < static_cast<int>(white_space.size()) && white_space[static_cast<unsigned char>(c)];
}

}  // namespace romtext
