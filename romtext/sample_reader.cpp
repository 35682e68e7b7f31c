#include "sample_reader.hpp"

#include "hex_digits.hpp"
#include "white_space.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace romtext {

namespace {

constexpr std::string_view utf8_byte_order_mark = "\xef\xbb\xbf";

// The text is read a block at a time. The words of a block are read up to its last white
// space, so that no word there runs past the bytes read; the word cut off after it is
// carried to the start of the buffer and read whole with the next block. After the bytes
// read comes a stop byte that is no white space, and after the text's last word a space.
std::array<unsigned char, sample_text_block_size + 1> text;

// Where the reading is: the next byte, the line it is on, the next sample's place.
struct reading_place {
    const unsigned char* next;
    long line;
    std::uint8_t* sample;
};

// Reads the words before end, each followed by white space, into the store up to
// store_end. Stops at end (the outcome samples_read) or at a refused word, left at
// its start.
reading_outcome read_words(reading_place& at, const unsigned char* end, const std::uint8_t* store_end)
{
    const unsigned char* p = at.next;
    long line = at.line;
    std::uint8_t* sample = at.sample;
    reading_outcome outcome = reading_outcome::samples_read;
    for (;;) {
        for (; white_space[*p]; ++p)
            line += *p == '\n';
        if (p == end)
            break;

        // One number: an optional sign, an optional 0x or 0X, one or more digits, and
        // white space after it.
        const unsigned char* word = p;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
            p += 2;
        const unsigned char* digits = p;
        std::uint32_t value = 0;
        for (std::int8_t d; (d = hex_digit_values[*p]) >= 0; ++p)
            value = value << 4 | static_cast<std::uint8_t>(d);
        if (p == digits || !white_space[*p]) {
            p = word;
            outcome = reading_outcome::not_a_number;
            break;
        }
        if (sample == store_end) {
            p = word;
            outcome = reading_outcome::too_many_samples;
            break;
        }
        // Its low 16 bits, negated first for a "-", are the sample: low byte first.
        const std::uint32_t bits = negative ? 0U - value : value;
        sample[0] = static_cast<std::uint8_t>(bits);
        sample[1] = static_cast<std::uint8_t>(bits >> 8);
        sample += 2;
        line += *p++ == '\n';  // the white space after it
    }
    at = {p, line, sample};
    return outcome;
}

// The end of the words of a block of length bytes that are read whole: after its last
// white space, or 0 where it has none.
std::size_t words_end(std::size_t length)
{
    while (length > 0 && !white_space[text[length - 1]])
        --length;
    return length;
}

// Whether a word of length bytes that fills the buffer, with no end in sight, can still
// be a number: a sign, a 0x and digits, nothing else. A word that can't is refused at
// once, whatever follows it.
bool may_be_number(std::size_t length)
{
    const unsigned char* p = text.data();
    const unsigned char* const end = p + length;
    if (*p == '+' || *p == '-')
        ++p;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    return std::all_of(p, end, [](unsigned char c) { return hex_digit_values[c] >= 0; });
}

// What is kept of such a word of digits: its first bytes, which a refusal shows, and its
// last eight digits, which make the low bits of its value. Returns the new length.
std::size_t shorten_long_word(std::size_t length)
{
    constexpr std::size_t first = excerpt_limit + 1;
    constexpr std::size_t last_digits = 8;
    static_assert(first + last_digits < smallest_text_block, "a shortened word leaves room to read on");
    std::copy(text.data() + length - last_digits, text.data() + length, text.data() + first);
    return first + last_digits;
}

}  // namespace

sample_reading read_samples(std::FILE* in, std::span<std::uint8_t> store, std::size_t block_size)
{
    block_size = std::clamp(block_size, smallest_text_block, sample_text_block_size);
    reading_place at{text.data(), 1, store.data()};
    const std::uint8_t* const store_end = store.data() + store.size();
    reading_outcome outcome = reading_outcome::samples_read;
    std::size_t carried = 0;  // bytes of a word cut off at the last block's end
    bool first_block = true;
    bool marked = false;  // the text's first byte is a byte-order mark's
    for (;;) {
        std::size_t length = carried + std::fread(text.data() + carried, 1, block_size - carried, in);
        if (first_block)
            marked = length > 0 && text[0] == static_cast<unsigned char>(utf8_byte_order_mark[0]);
        first_block = false;
        const bool last = length < block_size;
        if (last)
            text[length++] = ' ';
        text[length] = '\0';
        const std::size_t end = last ? length : words_end(length);
        if (end == 0 && !may_be_number(length)) {
            at.next = text.data();
            outcome = reading_outcome::not_a_number;
            break;
        }
        if (end == 0) {
            carried = shorten_long_word(length);
            continue;
        }
        at.next = text.data();
        outcome = read_words(at, text.data() + end, store_end);
        if (outcome != reading_outcome::samples_read || last)
            break;
        carried = length - end;
        std::memmove(text.data(), text.data() + end, carried);
    }

    sample_reading r;
    r.outcome = std::ferror(in) != 0 ? reading_outcome::unreadable : outcome;
    r.byte_count = static_cast<std::int32_t>(at.sample - store.data());
    r.line = at.line;
    if (outcome == reading_outcome::not_a_number) {
        const unsigned char* word = at.next;
        std::size_t kept = 0;
        while (kept < r.excerpt.size() && !white_space[word[kept]])
            ++kept;
        std::copy_n(word, kept, r.excerpt.begin());
        r.excerpt_length = kept;
        r.byte_order_mark = marked && r.byte_count == 0 &&
                            std::string_view{r.excerpt.data(), kept}.starts_with(utf8_byte_order_mark);
    }
    return r;
}

}  // namespace romtext
