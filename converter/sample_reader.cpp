#include "sample_reader.hpp"

#include "hex_digits.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace romweave {

namespace {

constexpr int end_of_text = -1;

// The file's bytes, a buffer at a time.
struct byte_source {
    int fd;
    std::size_t read_size;
    const unsigned char* next = nullptr;
    const unsigned char* end = nullptr;
    bool failed = false;
};

std::array<unsigned char, default_read_size> read_buffer;

// Reads the next buffer and returns its first byte; end_of_text at the end of the file
// and after a read error.
int refill(byte_source& in)
{
    ssize_t n = 0;
    do
        n = read(in.fd, read_buffer.data(), in.read_size);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        in.failed = n < 0;
        in.next = in.end = nullptr;
        return end_of_text;
    }
    in.next = read_buffer.data();
    in.end = in.next + n;
    return *in.next++;
}

inline int next_byte(byte_source& in)
{
    return in.next != in.end ? *in.next++ : refill(in);
}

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
    return c == end_of_text ? -1 : digit_values[static_cast<unsigned char>(c)];
}

}  // namespace

sample_reading read_samples(int fd, sample_store& store, std::size_t read_size)
{
    byte_source in{fd, std::min(read_size, read_buffer.size())};
    reading_outcome outcome = reading_outcome::samples_read;
    std::int32_t byte_count = 0;
    long line = 1;
    // The bytes of the current number as they are taken, as much as a refusal shows.
    std::array<char, excerpt_limit + 1> excerpt;
    std::size_t kept = 0;
    auto take = [&](int c) {
        if (kept < excerpt.size())
            excerpt[kept++] = static_cast<char>(c);
        return next_byte(in);
    };

    int c = next_byte(in);
    for (;;) {
        for (; is_space(c); c = next_byte(in))
            line += c == '\n';
        if (c == end_of_text)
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
        if (digits == 0 || (c != end_of_text && !is_space(c))) {
            // The refused text runs up to white space; the message needs only its start.
            while (c != end_of_text && !is_space(c) && kept < excerpt.size())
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
    r.outcome = in.failed ? reading_outcome::unreadable : outcome;
    r.byte_count = byte_count;
    r.line = line;
    std::copy_n(excerpt.begin(), kept, r.excerpt.begin());
    r.excerpt_length = kept;
    return r;
}

}  // namespace romweave
