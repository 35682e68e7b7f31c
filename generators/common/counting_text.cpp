/*
 * Right-aligns the digits that put_hex makes: 8000 fills the last four places, first is the size
 * less 4, and '0' fills the places before.
 */
#include "counting_text.hpp"

#include <algorithm>

namespace patterns {

counting_text counting_from(std::uint32_t value)
{
    std::array<char, romtext::hex_room> text;
    const auto length = static_cast<std::size_t>(romtext::put_hex(text.data(), value) - text.data());
    counting_text c{};
    c.digits.fill('0');
    c.first = c.digits.size() - length;
    std::copy_n(text.begin(), length, c.digits.begin() + static_cast<std::ptrdiff_t>(c.first));
    return c;
}

}  // namespace patterns
