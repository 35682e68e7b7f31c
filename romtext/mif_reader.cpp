#include "mif_reader.hpp"

#include "hex_digits.hpp"
#include "white_space.hpp"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace romtext {

namespace {

// A name (keyword, radix) is shown in full in a message, up to this many characters.
constexpr std::size_t name_shown = 200;

// A number as it is read, wider than any word, so that one too wide shows; its limbs
// from used up are zero.
constexpr std::size_t number_limbs = (most_word_bits + 64) / 32;
struct wide_number {
    std::array<std::uint32_t, number_limbs> limbs{};
    std::size_t used = 0;
    bool overflow = false;
};

// n times base plus digit: the decimal radixes' step, through every limb in use.
void multiply_add(wide_number& n, std::uint32_t base, std::uint32_t digit)
{
    std::uint64_t carry = digit;
    for (std::size_t i = 0; i < n.used; ++i) {
        const std::uint64_t x = std::uint64_t{n.limbs[i]} * base + carry;
        n.limbs[i] = static_cast<std::uint32_t>(x);
        carry = x >> 32;
    }
    // (A base of at most 16 leaves a carry of a few bits: one more limb holds it.)
    if (carry != 0 && n.used < number_limbs)
        n.limbs[n.used++] = static_cast<std::uint32_t>(carry);
    else if (carry != 0)
        n.overflow = true;
}

// The digits of a number in a base of 2, 8 or 16, as their characters, most
// significant first, from the first that is not zero: each a few bits, so that they can
// be put in place once all are read, with no multiplication. Where they all lie in the
// text's buffer, they are read there; else copied into own, a character at a time.
// Past what number_limbs hold, any digit overflows.
constexpr std::size_t number_bits = number_limbs * 32;
struct digit_run {
    const unsigned char* digits = nullptr;
    std::size_t count = 0;
    bool overflow = false;
    std::array<unsigned char, number_bits> own;
};

void add_digit(digit_run& run, unsigned char digit)
{
    if (run.count == 0 && digit == '0')
        return;
    if (run.count < run.own.size())
        run.own[run.count++] = digit;
    else
        run.overflow = true;
}

// The value of a digit's character, run's digit i.
std::uint32_t digit_at(const digit_run& run, std::size_t i)
{
    return static_cast<std::uint32_t>(hex_digit_values[run.digits[i]]);
}

// The number run's digits make in base 2 or 16, bits bits a digit, the last lowest: a
// limb is whole digits, each limb's digits shifted in.
template <std::uint32_t bits>
void put_whole_digits(const digit_run& run, wide_number& n)
{
    constexpr std::size_t digits_a_limb = 32 / bits;
    std::size_t limb = 0;
    std::size_t end = run.count;
    for (; end >= digits_a_limb && limb < number_limbs; end -= digits_a_limb) {
        std::uint32_t value = 0;
        for (std::size_t d = 0; d < digits_a_limb; ++d)
            value = value << bits | digit_at(run, end - digits_a_limb + d);
        n.limbs[limb++] = value;
    }
    if (end > 0 && limb < number_limbs) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < end; ++i)
            value = value << bits | digit_at(run, i);
        n.limbs[limb++] = value;
        end = 0;
    }
    n.overflow = run.overflow || end > 0;  // (the first digit is not 0: a limb past the last is not)
    n.used = limb;
}

// The same in base 8: a digit may straddle two limbs, so the digits are gathered in a
// 64-bit value, 32 bits at a time to a limb.
void put_octal_digits(const digit_run& run, wide_number& n)
{
    n.overflow = run.overflow;
    std::size_t limb = 0;
    std::uint64_t gathered = 0;
    std::uint32_t gathered_bits = 0;
    for (std::size_t i = run.count; i-- > 0;) {
        gathered |= std::uint64_t{digit_at(run, i)} << gathered_bits;
        gathered_bits += 3;
        if (gathered_bits < 32)
            continue;
        if (limb == number_limbs) {
            n.overflow = true;
            break;
        }
        n.limbs[limb++] = static_cast<std::uint32_t>(gathered);
        gathered >>= 32;
        gathered_bits -= 32;
    }
    if (gathered != 0 && limb < number_limbs)
        n.limbs[limb++] = static_cast<std::uint32_t>(gathered);
    else if (gathered != 0)
        n.overflow = true;
    n.used = limb;
    while (n.used > 0 && n.limbs[n.used - 1] == 0)
        --n.used;
}

void put_digits(const digit_run& run, std::uint32_t bits_a_digit, wide_number& n)
{
    if (bits_a_digit == 4)
        put_whole_digits<4>(run, n);
    else if (bits_a_digit == 1)
        put_whole_digits<1>(run, n);
    else
        put_octal_digits(run, n);
}

bool bit(const wide_number& n, std::size_t b)
{
    return (n.limbs[b / 32] >> (b % 32) & 1U) != 0;
}

// Whether any bit from b up is set.
bool any_bit_from(const wide_number& n, std::size_t b)
{
    if (n.overflow)
        return true;
    for (std::size_t i = b / 32; i < n.used; ++i)
        if ((i == b / 32 ? n.limbs[i] >> (b % 32) : n.limbs[i]) != 0)
            return true;
    return false;
}

// Whether n is at most 2^k.
bool at_most_power_of_two(const wide_number& n, std::size_t k)
{
    if (any_bit_from(n, k + 1))
        return false;
    if (!bit(n, k))
        return true;
    for (std::size_t i = 0; i < k; ++i)
        if (bit(n, i))
            return false;
    return true;
}

// The text, read a buffer at a time and taken a character at a time, with the line of
// each and room to look a few ahead; a number's digits are scanned in the buffer itself.
constexpr std::size_t text_buffer_bytes = 16384;
struct mif_text {
    std::FILE* in;
    mif_refusal& refusal;
    long line = 1;           // of the next character
    int last_in_file = EOF;  // the last character the file gave
    long token_line = 1;     // where the token being read starts
    std::array<int, 4> pushed{};
    std::size_t pushed_count = 0;
    std::array<char, 4> address_radix{"HEX"};
    std::array<char, 4> data_radix{"HEX"};
    std::array<unsigned char, text_buffer_bytes> buffer{};
    std::size_t next = 0;  // in buffer, of the next character; end, where it holds none
    std::size_t end = 0;
    bool last_from_buffer = false;  // the character get gave last is the buffer's at next - 1
};

// Whether the buffer holds a character after a refill, where it held none. (Kept out of
// get, which it would slow.)
[[gnu::noinline]] bool refill(mif_text& t)
{
    t.next = 0;
    t.end = std::fread(t.buffer.data(), 1, t.buffer.size(), t.in);
    return t.end > 0;
}

int get(mif_text& t)
{
    int c = EOF;
    t.last_from_buffer = false;
    if (t.pushed_count > 0) {
        c = t.pushed[--t.pushed_count];
    } else if (t.next < t.end || refill(t)) {
        c = t.buffer[t.next++];
        t.last_in_file = c;
        t.last_from_buffer = true;
    }
    t.line += c == '\n';
    return c;
}

// A character's value as a hexadecimal digit, or more than any base where it is none
// (EOF too): the table's -1 read unsigned.
std::uint32_t digit_value(int c)
{
    return c == EOF ? UINT32_MAX
                    : static_cast<std::uint32_t>(hex_digit_values[static_cast<unsigned char>(c)]);
}

// The digits below base from c on, c just read, into run; returns the character after
// them, read. Where c came from the buffer and the digits end within it, they are
// scanned there and left in place.
int gather_digits(mif_text& t, int c, std::uint32_t base, digit_run& run)
{
    if (digit_value(c) >= base)
        return c;
    if (t.last_from_buffer) {
        const std::size_t end = t.end;
        std::size_t i = t.next;
        while (i < end && digit_value(t.buffer[i]) < base)
            ++i;
        if (i < t.end) {
            run.digits = &t.buffer[t.next - 1];
            run.count = i - t.next + 1;
            for (; run.count > 0 && run.digits[0] == '0'; --run.count)
                ++run.digits;
            t.last_in_file = t.buffer[i - 1];
            t.next = i;
            return get(t);
        }
    }
    for (; digit_value(c) < base; c = get(t))
        add_digit(run, static_cast<unsigned char>(c));
    run.digits = run.own.data();
    return c;
}

// Past the white space from the next character on that the buffer holds, where nothing
// is pushed back, counting its lines. What follows, get reads.
void skip_white_space(mif_text& t)
{
    if (t.pushed_count > 0)
        return;
    // (In locals: a store to t may change what t.buffer holds, as the compiler sees it.)
    const unsigned char* const buffer = t.buffer.data();
    const std::size_t end = t.end;
    std::size_t i = t.next;
    long lines = 0;
    for (; i < end && white_space[buffer[i]]; ++i)
        lines += buffer[i] == '\n';
    if (i > t.next)
        t.last_in_file = buffer[i - 1];
    t.next = i;
    t.line += lines;
}

void unget(mif_text& t, int c)
{
    if (c == EOF)
        return;
    t.line -= c == '\n';
    t.pushed[t.pushed_count++] = c;
    t.last_from_buffer = false;
}

[[gnu::format(printf, 3, 4)]] bool refuse(mif_text& t, long line, const char* format, ...)
{
    t.refusal.line = line;
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(t.refusal.what.data(), t.refusal.what.size(), format, args);
    va_end(args);
    return false;
}

bool is_decimal_digit(int c)
{
    return c >= '0' && c <= '9';
}

bool is_name_char(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_decimal_digit(c) || c == '_';
}

// The next character that is neither white space nor in a comment, its line in
// token_line; EOF at the end, on the file's last line.
bool next_token(mif_text& t, int& c)
{
    for (;;) {
        do {
            skip_white_space(t);
            c = get(t);
        } while (is_white_space(c));
        t.token_line = c == EOF ? t.line - (t.last_in_file == '\n') : t.line;
        if (c == '%') {
            int d = get(t);
            while (d != '%' && d != EOF)
                d = get(t);
            if (d == EOF)
                return refuse(t, t.token_line, "a %% comment that does not end");
        } else if (c == '-') {
            int d = get(t);
            if (d != '-') {
                unget(t, d);
                return true;
            }
            while (d != '\n' && d != EOF)
                d = get(t);
        } else {
            return true;
        }
    }
}

bool expect_token(mif_text& t, int expected)
{
    int c = 0;
    if (!next_token(t, c))
        return false;
    return c == expected || refuse(t, t.token_line, "a missing %c", expected);
}

// A keyword or radix that starts with c, just read: letters, digits and _, in upper
// case; empty where c is none of them.
using name_text = std::array<char, name_shown + 4>;
void read_name(mif_text& t, int c, name_text& name)
{
    std::size_t length = 0;
    bool cut = false;
    for (; is_name_char(c); c = get(t)) {
        cut = length == name_shown;
        if (!cut)
            name[length++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (cut)
        length = static_cast<std::size_t>(
            std::copy_n("...", 3, name.begin() + static_cast<std::ptrdiff_t>(length)) - name.begin());
    name[length] = '\0';
    unget(t, c);
}

bool is_name(const name_text& name, std::string_view word)
{
    return name.data() == word;
}

// Whether the token that starts with c, just read, is END; if not, the text is back
// where it was, past c.
bool starts_end(mif_text& t, int c)
{
    if (c != 'E' && c != 'e')
        return false;
    const int n = get(t);
    const int d = get(t);
    const int e = get(t);
    const bool is_end = (n == 'N' || n == 'n') && (d == 'D' || d == 'd') && !is_name_char(e);
    unget(t, e);
    if (!is_end) {
        unget(t, d);
        unget(t, n);
    }
    return is_end;
}

bool stop_at_number(mif_text& t, const char* radix, bool digit)
{
    return digit ? refuse(t, t.token_line, "a digit outside the radix %s", radix)
                 : refuse(t, t.token_line, "a value that is not %s", radix);
}

// What Verilog alone counts as a hexadecimal digit.
bool is_verilog_digit(int c)
{
    return c == 'x' || c == 'X' || c == 'z' || c == 'Z' || c == '?' || c == '_';
}

// The bits of a digit in base 2, 8 or 16; 0 for base 10, whose digits are multiplied in.
std::uint32_t bits_a_digit(std::uint32_t base)
{
    return base == 2 ? 1 : base == 8 ? 3 : base == 16 ? 4 : 0;
}

// The digits of base from c on, just read; a name character after them is a digit
// outside the radix.
bool read_digits(mif_text& t, int c, std::uint32_t base, const char* radix, wide_number& value)
{
    const std::uint32_t bits = bits_a_digit(base);
    if (bits == 0) {
        for (; digit_value(c) < base; c = get(t))
            multiply_add(value, base, digit_value(c));
    } else {
        digit_run run;
        c = gather_digits(t, c, base, run);
        put_digits(run, bits, value);
    }
    if (is_name_char(c))
        return stop_at_number(t, radix, true);
    unget(t, c);
    return true;
}

// A hexadecimal number from c on, just read: its digits, where the characters that only
// Verilog counts as digits (x, z, ?, _) are refused, once past them and the digits
// among them.
bool read_hex(mif_text& t, int c, wide_number& value)
{
    if (digit_value(c) >= 16 && !is_verilog_digit(c))
        return stop_at_number(t, "HEX", is_name_char(c));
    digit_run run;
    c = gather_digits(t, c, 16, run);
    put_digits(run, 4, value);
    if (!is_verilog_digit(c)) {
        unget(t, c);
        return true;
    }
    while (digit_value(c) < 16 || is_verilog_digit(c))
        c = get(t);
    unget(t, c);
    return stop_at_number(t, "HEX", true);
}

// A number in radix, one of the five the header takes, which its first letter tells.
bool read_number(mif_text& t, int c, const char* radix, wide_number& value, bool& negative)
{
    negative = radix[0] == 'D' && c == '-';
    if (negative)
        c = get(t);
    if (radix[0] == 'H')
        return read_hex(t, c, value);
    if (!is_decimal_digit(c))
        return stop_at_number(t, radix, is_name_char(c));
    const std::uint32_t base = radix[0] == 'B' ? 2 : radix[0] == 'O' ? 8 : 10;
    return read_digits(t, c, base, radix, value);
}

// The decimal number of a header statement; saturated where it is larger than any.
bool read_header_number(mif_text& t, const name_text& keyword, std::uint64_t& n, long& line)
{
    int c = 0;
    if (!next_token(t, c))
        return false;
    line = t.token_line;
    if (!is_decimal_digit(c))
        return refuse(t, t.token_line, "%s is not a decimal number", keyword.data());
    wide_number value;
    if (!read_digits(t, c, 10, "DEC", value))
        return false;
    n = any_bit_from(value, 63) ? UINT64_MAX : std::uint64_t{value.limbs[1]} << 32 | value.limbs[0];
    return true;
}

bool is_radix(const name_text& name)
{
    for (const char* radix : {"BIN", "OCT", "DEC", "UNS", "HEX"})
        if (is_name(name, radix))
            return true;
    return false;
}

// Whether a WIDTH or DEPTH of n, on line, is one the reader takes: the shape's limit
// where it has one (or at most it, with smaller_too), and within what a MIF may be.
bool fits_shape(mif_text& t, const char* keyword, std::uint64_t n, long line, const mif_shape* shape,
                std::int32_t limit, std::int32_t most, const char* has, const char* unit)
{
    if (limit != 0 &&
        (shape->smaller_too ? n > static_cast<std::uint64_t>(limit) : n != static_cast<std::uint64_t>(limit)))
        return refuse(t, line, "%s is %llu, %s %s is %d", keyword, static_cast<unsigned long long>(n),
                      shape->whose, keyword, limit);
    if (limit != 0 && shape->smaller_too)
        most = std::min(most, limit);
    return (n >= 1 && n <= static_cast<std::uint64_t>(most)) ||
           refuse(t, line, "%s is %llu: %s 1 to %d %s", keyword, static_cast<unsigned long long>(n), has,
                  most, unit);
}

// Whether a WIDTH and DEPTH are a table of samples of the shape's (lane_bits set).
bool fits_sample_table(mif_text& t, std::uint64_t width, long width_line, std::uint64_t depth,
                       long depth_line, const mif_shape& shape)
{
    const auto lane = static_cast<std::uint64_t>(shape.lane_bits);
    const auto widest = static_cast<std::uint64_t>(shape.width);
    if (width < 1 || (width > lane && (width % lane != 0 || width > widest)))
        return refuse(t, width_line, "WIDTH is %llu, %s WIDTH is 1 to %d, or a multiple of %d up to %d",
                      static_cast<unsigned long long>(width), shape.whose, shape.lane_bits, shape.lane_bits,
                      shape.width);
    const std::uint64_t most_words =
        static_cast<std::uint64_t>(shape.depth) / (width > lane ? width / lane : 1);
    return (depth >= 1 && depth <= most_words) ||
           refuse(t, depth_line, "DEPTH is %llu, %s DEPTH at WIDTH %llu is 1 to %llu",
                  static_cast<unsigned long long>(depth), shape.whose, static_cast<unsigned long long>(width),
                  static_cast<unsigned long long>(most_words));
}

bool allocate(mif_image& image, std::uint64_t width, long width_line, std::uint64_t depth, long depth_line)
{
    image.width = static_cast<std::int32_t>(width);
    image.depth = static_cast<std::int32_t>(depth);
    image.width_line = width_line;
    image.depth_line = depth_line;
    image.word_bytes = (static_cast<std::size_t>(width) + 7) / 8;
    image.words.assign(image.word_bytes * static_cast<std::size_t>(depth), 0);
    image.from_data_line.assign(static_cast<std::size_t>(depth), 0);
    return true;
}

// WIDTH, DEPTH and the radixes, up to CONTENT BEGIN; the image allocated for them.
bool read_header(mif_text& t, mif_image& image, const mif_shape* shape)
{
    std::uint64_t width = 0;
    std::uint64_t depth = 0;
    long width_line = 0;
    long depth_line = 0;
    long at = 1;
    bool any_statement = false;  // a file in another form is no MIF, not an unknown keyword
    for (;;) {
        int c = 0;
        if (!next_token(t, c))
            return false;
        at = t.token_line;
        if (c == EOF)
            return refuse(t, at, "no CONTENT BEGIN");
        name_text name;
        read_name(t, c, name);
        if (is_name(name, "CONTENT")) {
            if (!next_token(t, c))
                return false;
            read_name(t, c, name);
            if (!is_name(name, "BEGIN"))
                return refuse(t, t.token_line, "no BEGIN after CONTENT");
            break;
        }
        if (is_name(name, "WIDTH") || is_name(name, "DEPTH")) {
            std::uint64_t n = 0;
            long line = 0;
            if (!expect_token(t, '=') || !read_header_number(t, name, n, line) || !expect_token(t, ';'))
                return false;
            if (is_name(name, "WIDTH")) {
                width = n;
                width_line = at;
            } else {
                depth = n;
                depth_line = at;
            }
        } else if (is_name(name, "ADDRESS_RADIX") || is_name(name, "DATA_RADIX")) {
            name_text radix;
            if (!expect_token(t, '=') || !next_token(t, c))
                return false;
            read_name(t, c, radix);
            if (!is_radix(radix))
                return refuse(t, t.token_line, "an unknown radix %s", radix.data());
            if (!expect_token(t, ';'))
                return false;
            std::copy_n(radix.begin(), 4,
                        (is_name(name, "DATA_RADIX") ? t.data_radix : t.address_radix).begin());
        } else if (!any_statement && t.line == 1 && get(t) == 0xef && get(t) == 0xbb && get(t) == 0xbf) {
            return refuse(t, at, "the file starts with a UTF-8 byte-order mark; save it without one");
        } else if (!any_statement) {
            return refuse(t, at, "not a MIF (no WIDTH, DEPTH and CONTENT BEGIN)");
        } else if (name[0] == '\0') {
            return refuse(t, at, "not a keyword");
        } else {
            return refuse(t, at, "an unknown keyword %s", name.data());
        }
        any_statement = true;
    }
    if (width_line == 0)
        return refuse(t, at, "no WIDTH before CONTENT");
    if (depth_line == 0)
        return refuse(t, at, "no DEPTH before CONTENT");
    if (shape != nullptr && shape->lane_bits != 0)
        return fits_sample_table(t, width, width_line, depth, depth_line, *shape) &&
               allocate(image, width, width_line, depth, depth_line);
    const std::int32_t width_limit = shape == nullptr ? 0 : shape->width;
    const std::int32_t depth_limit = shape == nullptr ? 0 : shape->depth;
    return fits_shape(t, "WIDTH", width, width_line, shape, width_limit, most_word_bits, "a word has",
                      "bits") &&
           fits_shape(t, "DEPTH", depth, depth_line, shape, depth_limit, most_words, "a MIF has", "words") &&
           allocate(image, width, width_line, depth, depth_line);
}

// An address, first character c: below DEPTH.
bool read_address(mif_text& t, const mif_image& image, int c, std::int32_t& address)
{
    const long line = t.token_line;
    wide_number value;
    bool negative = false;
    if (!read_number(t, c, t.address_radix.data(), value, negative))
        return false;
    if (negative || any_bit_from(value, 31) || value.limbs[0] >= static_cast<std::uint32_t>(image.depth))
        return refuse(t, line, "an address past the last one, %d (DEPTH-1)", image.depth - 1);
    address = static_cast<std::int32_t>(value.limbs[0]);
    return true;
}

// A value, first character c, into the word at address: WIDTH bits at most, or for DEC,
// WIDTH bits in two's complement.
bool read_value(mif_text& t, mif_image& image, int c, std::int32_t address)
{
    const long line = t.token_line;
    wide_number value;
    bool negative = false;
    if (!read_number(t, c, t.data_radix.data(), value, negative))
        return false;
    const auto width = static_cast<std::size_t>(image.width);
    if (negative ? !at_most_power_of_two(value, width - 1) : any_bit_from(value, width))
        return refuse(t, line, "a value wider than %d bits", image.width);
    if (negative) {
        std::uint64_t carry = 1;
        for (std::uint32_t& limb : value.limbs) {
            const std::uint64_t x = std::uint64_t{~limb} + carry;
            limb = static_cast<std::uint32_t>(x);
            carry = x >> 32;
        }
    }
    std::uint8_t* word = image.words.data() + static_cast<std::size_t>(address) * image.word_bytes;
    // The limbs, lowest first, are the word's bytes, lowest first, where the machine
    // keeps a limb's lowest byte first.
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; i + 4 <= image.word_bytes; i += 4)
            std::memcpy(word + i, &value.limbs[i / 4], 4);
    for (; i < image.word_bytes; ++i)
        word[i] = static_cast<std::uint8_t>(value.limbs[i / 4] >> (8 * (i % 4)));
    if (width % 8 != 0)
        word[image.word_bytes - 1] &= static_cast<std::uint8_t>((1U << (width % 8)) - 1);
    return true;
}

// The values after "first : " or "[first..last] : ", up to their ";": each at the next
// address, and over a range repeated to its end.
bool read_values(mif_text& t, mif_image& image, std::int32_t first, std::int32_t last, bool is_range)
{
    std::int32_t count = 0;
    long value_line = t.token_line;
    long before_line = t.token_line;
    int c = 0;
    if (!next_token(t, c))
        return false;
    while (c != ';') {
        // Another entry, or END, where the ; after a value is missing: the entry's
        // address was read as one more value.
        if (c == EOF)
            return refuse(t, value_line, "no ; after the values");
        if (c == ':')
            return refuse(t, before_line, "no ; after the values");
        if (starts_end(t, c))
            return refuse(t, value_line, "no ; after the values");
        const std::int64_t address = std::int64_t{first} + count;
        if (address > last && is_range)
            return refuse(t, t.token_line, "more values than the range has addresses");
        if (address > last)
            return refuse(t, t.token_line, "an address past the last one, %d (DEPTH-1)", image.depth - 1);
        before_line = value_line;
        value_line = t.token_line;
        if (!read_value(t, image, c, static_cast<std::int32_t>(address)) || !next_token(t, c))
            return false;
        image.from_data_line[static_cast<std::size_t>(address)] = is_range ? 0 : 1;
        ++count;
    }
    if (count == 0)
        return refuse(t, t.token_line, "no value");
    if (is_range)
        for (std::int64_t a = std::int64_t{first} + count; a <= last; ++a) {
            std::copy_n(image.word(first + static_cast<std::int32_t>((a - first) % count)), image.word_bytes,
                        image.words.data() + static_cast<std::size_t>(a) * image.word_bytes);
            image.from_data_line[static_cast<std::size_t>(a)] = 0;
        }
    return true;
}

// The entries after CONTENT BEGIN, up to END; and after it nothing but comments.
bool read_content(mif_text& t, mif_image& image)
{
    for (;;) {
        int c = 0;
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (!next_token(t, c))
            return false;
        if (c == EOF)
            return refuse(t, t.token_line, "no END;");
        if (c == '[') {
            if (!next_token(t, c) || !read_address(t, image, c, first) || !expect_token(t, '.'))
                return false;
            if (get(t) != '.')
                return refuse(t, t.token_line, "no .. in the range");
            if (!next_token(t, c) || !read_address(t, image, c, last) || !expect_token(t, ']'))
                return false;
            if (first > last)
                return refuse(t, t.token_line, "a range whose first address is past its last");
            if (!expect_token(t, ':') || !read_values(t, image, first, last, true))
                return false;
        } else if (starts_end(t, c)) {
            if (!expect_token(t, ';') || !next_token(t, c))
                return false;
            return c == EOF || refuse(t, t.token_line, "text after END;");
        } else if (!read_address(t, image, c, first) || !expect_token(t, ':') ||
                   !read_values(t, image, first, image.depth - 1, false)) {
            return false;
        }
    }
}

}  // namespace

std::size_t smaller_than_shape(const mif_image& image, const mif_shape& shape,
                               std::array<mif_warning, 2>& warnings)
{
    std::size_t count = 0;
    const auto warn = [&](const char* keyword, long line, std::int32_t n, std::int32_t limit,
                          const char* what) {
        if (limit == 0 || n >= limit)
            return;
        mif_warning& w = warnings[count++];
        w.line = line;
        std::snprintf(w.what.data(), w.what.size(), "%s is %d, %s %s is %d: the %s from %d up are zero",
                      keyword, n, shape.whose, keyword, limit, what, n);
    };
    warn("WIDTH", image.width_line, image.width, shape.width, "bits");
    warn("DEPTH", image.depth_line, image.depth, shape.depth, "words");
    return count;
}

bool read_mif(std::FILE* in, mif_image& image, mif_refusal& refusal, const mif_shape* shape)
{
    mif_text text{in, refusal};
    const bool read = read_header(text, image, shape) && read_content(text, image);
    if (std::ferror(in) != 0) {
        refusal.line = 0;
        std::snprintf(refusal.what.data(), refusal.what.size(), "can't read");
        return false;
    }
    return read;
}

}  // namespace romtext
