#include "sample_reader.hpp"

#include "hex_digits.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace romweave {

namespace {

constexpr std::string_view utf8_byte_order_mark = "\xef\xbb\xbf";

constexpr bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Each byte's value as a hexadecimal digit, either case; -1 for a byte that is none.
constexpr std::array<std::int8_t, 256> digit_values = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (int d = 0; d < 16; ++d)
        table[static_cast<unsigned char>(romtext::hex_digits[static_cast<std::size_t>(d)])] =
            static_cast<std::int8_t>(d);
    for (int d = 10; d < 16; ++d)
        table[static_cast<unsigned char>("ABCDEF"[d - 10])] = static_cast<std::int8_t>(d);
    return table;
}();

int digit_value(int c)
{
    return c == EOF ? -1 : digit_values[static_cast<unsigned char>(c)];
}

}  // namespace

sample_reading read_samples(std::FILE* in, sample_store& store)
{
    reading_outcome outcome = reading_outcome::samples_read;
    std::int32_t byte_count = 0;
    long line = 1;
    // The bytes of the current number as they are taken, as much as a refusal shows.
    std::array<char, excerpt_limit + 1> excerpt;
    std::size_t kept = 0;
    auto take = [&](int c) {
        if (kept < excerpt.size())
            excerpt[kept++] = static_cast<char>(c);
        return getc_unlocked(in);
    };

    int c = getc_unlocked(in);
    // A byte-order mark starts with it; then the text's first word is its first bytes.
    const bool marked = c == 0xef;
    for (;;) {
        for (; is_space(c); c = getc_unlocked(in))
            line += c == '\n';
        if (c == EOF)
            break;

        // One number: an optional sign, an optional 0x or 0X, one or more digits, and
        // white space or the end of the text after it.
        kept = 0;
        const bool negative = c == '-';
        if (c == '+' || c == '-')
            c = take(c);
        int digits = 0;
        if (c == '0') {
            c = take(c);
            digits = 1;
            if (c == 'x' || c == 'X') {
                c = take(c);
                digits = 0;
            }
        }
        std::uint32_t value = 0;
        for (int d = digit_value(c); d >= 0; d = digit_value(c)) {
            value = value << 4 | static_cast<std::uint32_t>(d);
            ++digits;
            c = take(c);
        }
        if (digits == 0 || (c != EOF && !is_space(c))) {
            // The refused text runs up to white space; the message needs only its start.
            while (c != EOF && !is_space(c) && kept < excerpt.size())
                c = take(c);
            outcome = reading_outcome::not_a_number;
            break;
        }

        if (static_cast<std::size_t>(byte_count) == store.size()) {
            outcome = reading_outcome::too_many_samples;
            break;
        }
        // Its low 16 bits, negated first for a "-", are the sample: low byte first.
        const std::uint32_t sample = negative ? 0U - value : value;
        store[static_cast<std::size_t>(byte_count)] = static_cast<std::uint8_t>(sample);
        store[static_cast<std::size_t>(byte_count) + 1] = static_cast<std::uint8_t>(sample >> 8);
        byte_count += 2;
    }

    sample_reading r;
    r.outcome = std::ferror(in) != 0 ? reading_outcome::unreadable : outcome;
    r.byte_count = byte_count;
    r.line = line;
    std::copy_n(excerpt.begin(), kept, r.excerpt.begin());
    r.excerpt_length = kept;
    r.byte_order_mark = r.outcome == reading_outcome::not_a_number && marked && byte_count == 0 &&
                        std::string_view{excerpt.data(), kept}.starts_with(utf8_byte_order_mark);
    return r;
}

}  // namespace romweave
