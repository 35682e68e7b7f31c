#include "sample_reader.hpp"

#include <cassert>
#include <cerrno>
#include <unistd.h>

namespace romweave {

namespace {

// What a byte can be in a sample text: a digit's value 0 to 15, or one of these. The NUL
// that ends every piece is an other_byte, so every loop over digits or white space stops
// at the end of a piece without counting.
enum : std::uint8_t { space_byte = 16, plus_byte, minus_byte, x_byte, other_byte };

constexpr std::array<std::uint8_t, 256> byte_class = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(other_byte);
    for (unsigned c = 0; c < 10; ++c)
        table['0' + c] = static_cast<std::uint8_t>(c);
    for (unsigned c = 0; c < 6; ++c) {
        table['a' + c] = static_cast<std::uint8_t>(10 + c);
        table['A' + c] = static_cast<std::uint8_t>(10 + c);
    }
    for (const char c : {' ', '\t', '\n', '\r', '\v', '\f'})
        table[static_cast<unsigned char>(c)] = space_byte;
    table['+'] = plus_byte;
    table['-'] = minus_byte;
    table['x'] = x_byte;
    table['X'] = x_byte;
    return table;
}();

using byte_ptr = const unsigned char*;

void keep_excerpt(sample_reading& r, byte_ptr from, byte_ptr to)
{
    for (; from != to && r.excerpt_length < r.excerpt.size(); ++from)
        r.excerpt[r.excerpt_length++] = static_cast<char>(*from);
}

// A number ended: its low 16 bits, negated first for a "-", become the next sample.
void store_sample(sample_reading& r, sample_store& store)
{
    if (static_cast<std::size_t>(r.byte_count) == store.size()) {
        r.outcome = reading_outcome::too_many_samples;
        r.phase = token_phase::done;
        return;
    }
    const std::uint32_t sample = r.negative ? 0U - r.value : r.value;
    store[static_cast<std::size_t>(r.byte_count)] = static_cast<std::uint8_t>(sample);
    store[static_cast<std::size_t>(r.byte_count) + 1] = static_cast<std::uint8_t>(sample >> 8);
    r.byte_count += 2;
    r.phase = token_phase::between;
}

void refuse(sample_reading& r)
{
    r.outcome = reading_outcome::not_a_number;
    r.phase = token_phase::refused;
}

/*
 * The common case, fast: white space and whole numbers without sign that start with a
 * digit 1 to f. It returns at the end of the piece, or at anything else (a sign, a
 * leading 0, a number that the piece cuts, a byte that is not allowed) with the phase
 * set for scan_text to go on from there, and token at the number it stopped in. The
 * store is bytes, which may alias anything, so the state is kept in locals meanwhile.
 */
byte_ptr scan_numbers(sample_reading& r, sample_store& store, byte_ptr p, byte_ptr end, byte_ptr& token)
{
    long line = r.line;
    std::uint8_t* at = store.data() + r.byte_count;
    std::uint8_t* const store_end = store.data() + store.size();
    std::uint32_t value = 0;
    std::uint8_t k = byte_class[*p];
    for (;;) {
        while (k == space_byte) {
            line += *p == '\n';
            k = byte_class[*++p];
        }
        token = p;
        if (k == 0 || k >= 16) {
            r.phase = p == end ? token_phase::between : token_phase::number_start;
            break;
        }
        // Most samples have four or five digits: the first four come without a loop.
        value = k;
        if ((k = byte_class[p[1]]) < 16) {
            value = value << 4 | k;
            if ((k = byte_class[p[2]]) < 16) {
                value = value << 4 | k;
                if ((k = byte_class[p[3]]) < 16) {
                    value = value << 4 | k;
                    p += 3;
                } else {
                    p += 2;
                }
            } else {
                p += 1;
            }
        }
        while ((k = byte_class[*++p]) < 16)
            value = value << 4 | k;
        if (k != space_byte) {
            r.phase = token_phase::digits;
            break;
        }
        if (at == store_end) {
            r.outcome = reading_outcome::too_many_samples;
            r.phase = token_phase::done;
            break;
        }
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        at += 2;
    }
    r.line = line;
    r.byte_count = static_cast<std::int32_t>(at - store.data());
    r.value = value;
    r.negative = false;
    r.excerpt_length = 0;
    return p;
}

}  // namespace

void scan_text(sample_reading& r, sample_store& store, std::string_view text)
{
    assert(text.data()[text.size()] == '\0');
    auto p = reinterpret_cast<byte_ptr>(text.data());
    const byte_ptr end = p + text.size();
    byte_ptr token = p;  // the current number's first byte in this piece
    while (p != end) {
        const std::uint8_t k = byte_class[*p];
        switch (r.phase) {
        case token_phase::between:
            p = scan_numbers(r, store, p, end, token);
            break;
        case token_phase::number_start:
            r.negative = k == minus_byte;
            p += k == plus_byte || k == minus_byte;
            r.phase = token_phase::first_digit;
            break;
        case token_phase::first_digit:
            if (k >= 16) {
                refuse(r);
                break;
            }
            r.value = k;
            r.phase = k == 0 ? token_phase::lead_zero : token_phase::digits;
            ++p;
            break;
        case token_phase::lead_zero:
            if (k == x_byte) {
                r.phase = token_phase::prefix;
                ++p;
            } else {
                r.phase = token_phase::digits;
            }
            break;
        case token_phase::prefix:
            if (k >= 16)
                refuse(r);
            else
                r.phase = token_phase::digits;
            break;
        case token_phase::digits:
            for (std::uint8_t d = k; d < 16; d = byte_class[*++p])
                r.value = r.value << 4 | d;
            if (p == end)
                break;
            if (byte_class[*p] == space_byte)
                store_sample(r, store);
            else
                refuse(r);
            break;
        case token_phase::refused: {
            // The refused text runs up to white space; the message needs only its start.
            byte_ptr stop = p;
            while (stop != end && byte_class[*stop] != space_byte)
                ++stop;
            keep_excerpt(r, token, stop);
            if (stop != end || r.excerpt_length == r.excerpt.size())
                r.phase = token_phase::done;
            return;
        }
        case token_phase::done:
            return;
        }
    }
    if (r.phase != token_phase::between)
        keep_excerpt(r, token, end);
}

void finish_text(sample_reading& r, sample_store& store)
{
    switch (r.phase) {
    case token_phase::lead_zero:
    case token_phase::digits:
        store_sample(r, store);
        break;
    case token_phase::first_digit:
    case token_phase::prefix:
        refuse(r);
        break;
    case token_phase::between:
    case token_phase::number_start:
    case token_phase::refused:
    case token_phase::done:
        break;
    }
    if (r.phase != token_phase::between)
        r.phase = token_phase::done;
}

sample_reading read_samples(int fd, sample_store& store)
{
    sample_reading reading;
    std::array<char, 64 * 1024 + 1> piece;
    while (reading.phase != token_phase::done) {
        const ssize_t n = read(fd, piece.data(), piece.size() - 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reading.outcome = reading_outcome::unreadable;
            break;
        }
        if (n == 0) {
            finish_text(reading, store);
            break;
        }
        piece[static_cast<std::size_t>(n)] = '\0';
        scan_text(reading, store, {piece.data(), static_cast<std::size_t>(n)});
    }
    return reading;
}

}  // namespace romweave
