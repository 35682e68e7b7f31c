// The sample text that the generators write: lowercase hex numbers without prefix or
// leading zeros, one space between two of them, nothing after the last.
#pragma once

#include "hex_digits.hpp"
#include "staged_output.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace patterns {

// Where the generators' counting values start.
inline constexpr std::uint32_t first_count_value = 0x8000;

// Counting values in text. All digits but the last change only once in 16 values, so
// they are formatted once and copied, and only the last digit is looked up each time.
struct counting_text {
    std::uint32_t value = 0;
    std::array<char, romtext::hex_room> lead{};  // the digits of value / 16; none for 0
    int lead_width = 0;
};

inline void set_lead(counting_text& c)
{
    const std::uint32_t lead = c.value >> 4;
    c.lead_width = lead == 0 ? 0 : static_cast<int>(romtext::put_hex(c.lead.data(), lead) - c.lead.data());
}

inline counting_text start_counting(std::uint32_t first)
{
    counting_text c;
    c.value = first;
    set_lead(c);
    return c;
}

// Room that put_count needs at its destination.
inline constexpr std::size_t count_room = romtext::hex_room + 1;

// Writes the current value and moves on to the next; returns the end of the digits.
inline char* put_count(char* out, counting_text& c)
{
    std::memcpy(out, c.lead.data(), c.lead.size());
    out += c.lead_width;
    *out++ = romtext::hex_digit[c.value & 15];
    if ((++c.value & 15) == 0)
        set_lead(c);
    return out;
}

// Writes items texts, each put_item(p) putting one at p within item_room bytes and
// returning its end, with one space after each but the last. They are formatted a batch
// at a time straight into the output's buffer.
template <typename Item>
void write_items(romtext::staged_output& out, std::int32_t items, std::size_t item_room, Item put_item)
{
    constexpr std::int32_t batch = 2048;
    std::int32_t i = 0;
    while (i < items) {
        const std::int32_t end = std::min(items, i + batch);
        char* p = romtext::output_room(out, static_cast<std::size_t>(end - i) * (item_room + 1));
        for (; i < end; ++i) {
            p = put_item(p);
            *p++ = ' ';
        }
        romtext::output_done(out, i == items ? p - 1 : p);
    }
}

}  // namespace patterns
