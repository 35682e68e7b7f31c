// libFuzzer target for the MIF reader. An input is a MIF text: the reading must stay in
// bounds and agree with a plain reading of the whole text by index: the same verdict,
// the same words, the same line for a refusal. The shape the reader takes (WIDTH x
// DEPTH) is picked by the input's length, so that narrow, ROM-sized and very wide words
// all come up.
#include "mif_reader.hpp"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Each input is read twice, once by romtext::read_mif from a memory stream and once by
// plain_reading from the whole text, and check aborts where the two differ. In plain_reading, read
// drives the header and then the entries, and next hands the other methods one character with
// blanks and comments skipped. They share at, the place reached, and token, the start of the last
// token, which most refusals point at. A method returns false once refuse has set the line, and
// its callers pass that up at once, so the first refusal stands.
constexpr std::array<romtext::mif_shape, 3> shapes{{{16, 256, "the"}, {256, 64, "the"}, {1000, 4, "the"}}};

// Aborts, which libFuzzer reports as a crash and saves with its input. Unlike assert, this still
// works when NDEBUG is defined.
void check(bool holds)
{
    if (!holds)
        std::abort();
}

using bits = std::vector<bool>;  // lowest first

// n * base + digit, on the bytes of n, lowest first; false where it no longer fits.
bool multiply_add(std::vector<std::uint8_t>& n, unsigned base, unsigned digit)
{
    // The digit enters as the first carry. With bytes ff 00, base 16 and digit 1: ff * 16 + 1 is
    // ff1, so f1 stays and f is carried, giving f1 0f, which is 0ff1. A carry left after the
    // highest byte means the number has outgrown the vector.
    unsigned carry = digit;
    for (std::uint8_t& byte : n) {
        const unsigned x = byte * base + carry;
        byte = static_cast<std::uint8_t>(x);
        carry = x >> 8;
    }
    return carry == 0;
}

// Tells whether a bit at from or higher is set, so whether the number needs more than from bits. A
// from past the end gives false.
bool any_from(const bits& n, std::size_t from)
{
    for (std::size_t i = from; i < n.size(); ++i)
        if (n[i])
            return true;
    return false;
}

// The plain reading: the text whole, and an index into it.
struct plain_reading {
    std::string_view text;
    // The caller sets text, width and depth before read. The shape is what the header must state,
    // not something learnt from it.
    int width = 0;
    int depth = 0;
    std::size_t at = 0;
    std::size_t token = 0;  // where the last token starts
    std::string address_radix = "HEX";
    std::string data_radix = "HEX";
    std::vector<bits> words;
    long refused_line = 0;

    // Turns a position into a line, counted from 1, by the newlines before it: a newline itself
    // belongs to the line it ends. The result is false in all cases, so a caller can write "return
    // refuse(...)" or "condition || refuse(...)".
    bool refuse(std::size_t position)
    {
        refused_line = 1;
        for (std::size_t i = 0; i < position; ++i)
            refused_line += text[i] == '\n';
        return false;
    }
    // Bytes come as 0 to 255 and the end as -1, so a byte of ff is not mistaken for the end. At
    // the end take returns -1 too and leaves at where it is.
    int peek(std::size_t ahead = 0) const
    {
        return at + ahead < text.size() ? static_cast<unsigned char>(text[at + ahead]) : -1;
    }
    int take() { return at < text.size() ? static_cast<unsigned char>(text[at++]) : -1; }
    static bool is_name_char(int c) { return c >= 0 && c < 128 && (std::isalnum(c) != 0 || c == '_'); }

    // The next token's first character, taken; -1 at the end, on the last character.
    bool next(int& c)
    {
        for (;;) {
            while (peek() >= 0 &&
                   std::string_view{" \t\n\r\v\f"}.find(static_cast<char>(peek())) != std::string_view::npos)
                ++at;
            // At the end, token falls back to the last character, so a text cut short is refused
            // on its last line and not on an empty line after the final newline. An empty text has
            // no last character and keeps 0.
            token = at < text.size() || text.empty() ? at : text.size() - 1;
            c = take();
            if (c == '%') {
                // A % comment runs to the next %, over line ends too. One that is never closed is
                // refused where it opens.
                const std::size_t end = text.find('%', at);
                if (end == std::string_view::npos)
                    return refuse(token);
                at = end + 1;
            } else if (c == '-' && peek() == '-') {
                // A -- comment may end with the text instead of a newline. The test for it comes
                // before a number sees its sign, so in DEC -5 is a value but --5 is a comment.
                const std::size_t end = text.find('\n', at);
                at = end == std::string_view::npos ? text.size() : end + 1;
            } else {
                return true;
            }
        }
    }
    bool expect(int wanted)
    {
        int c = 0;
        return next(c) && (c == wanted || refuse(token));
    }
    // The whole name in upper case, so that keywords match in any case. It is empty when c cannot
    // be in a name, and an empty name matches no keyword.
    std::string name(int c)
    {
        std::string upper;
        if (!is_name_char(c))
            return upper;
        upper += static_cast<char>(std::toupper(c));
        while (is_name_char(peek()))
            upper += static_cast<char>(std::toupper(take()));
        return upper;
    }
    // Takes the rest of END only when the whole word is there. E is a hex digit as well, so
    // callers ask this before they read a number: E0 or ENDS is not the end, and then nothing is
    // taken.
    bool is_end(int c)
    {
        const bool end = (c == 'E' || c == 'e') && std::toupper(peek()) == 'N' &&
                         std::toupper(peek(1)) == 'D' && !is_name_char(peek(2));
        if (end)
            at += 2;
        return end;
    }
    // A number from its first character c, in radix, as WIDTH + 64 bits.
    bool number(int c, const std::string& radix, bits& value, bool& negative)
    {
        // Kept because a refusal belongs to the number's first character, its sign included.
        const std::size_t start = token;
        negative = radix == "DEC" && c == '-';
        if (negative)
            c = take();
        const std::string_view digits = radix == "BIN"   ? "01"
                                        : radix == "OCT" ? "01234567"
                                        : radix == "HEX" ? "0123456789abcdefABCDEF"
                                                         : "0123456789";
        const std::string_view verilog = radix == "HEX" ? "xXzZ?_" : "";
        auto is_digit = [&](int d) {
            return d >= 0 && digits.find(static_cast<char>(d)) != std::string_view::npos;
        };
        auto is_verilog = [&](int d) {
            return d >= 0 && verilog.find(static_cast<char>(d)) != std::string_view::npos;
        };
        // Outside HEX any decimal digit may begin a number, even one too large for the radix. A 5
        // in BIN passes here, is not taken by the loop, and is then refused as a name character
        // right after the number.
        if (radix == "HEX" ? !is_digit(c) && !is_verilog(c) : c < '0' || c > '9')
            return refuse(start);
        // 64 bits more than a word, so that a number somewhat too large is still held exactly and
        // seen as too large by its high bits.
        std::vector<std::uint8_t> bytes((static_cast<std::size_t>(width) + 64) / 8);
        bool fits = true;
        bool refused = false;
        // Steps back so that the loop takes the first digit too. This is sound because c was just
        // taken: the end, -1, has been refused above. The loop runs on after an overflow or a
        // refused character, so that the whole number is passed over.
        for (--at; is_digit(peek()) || is_verilog(peek());) {
            const int d = take();
            refused = refused || is_verilog(d);
            const unsigned base = radix == "BIN" ? 2 : radix == "OCT" ? 8 : radix == "HEX" ? 16 : 10;
            if (!refused && fits)
                fits = multiply_add(
                    bytes, base,
                    static_cast<unsigned>(std::isdigit(d) ? d - '0' : std::tolower(d) - 'a' + 10));
        }
        // In HEX a number simply ends at the first character that is no digit, so 1G is the number
        // 1 and then a token G. In the other radices 1G is refused.
        if (refused || (radix != "HEX" && is_name_char(peek())))
            return refuse(start);
        value.assign(bytes.size() * 8, false);
        for (std::size_t i = 0; i < value.size(); ++i)
            value[i] = (bytes[i / 8] >> (i % 8) & 1) != 0;
        // What did not fit leaves meaningless low bits, so the top bit is set by hand. It lies
        // above bit 31 and above the word's width, so both address and word refuse the number.
        if (!fits)
            value.back() = true;
        return true;
    }
    bool address(int c, int& a)
    {
        const std::size_t start = token;
        bits value;
        bool negative = false;
        if (!number(c, address_radix, value, negative))
            return false;
        // With bits 31 and up clear, the loop below gathers bits 30 to 0 and cannot overflow an
        // int.
        if (negative || any_from(value, 31))
            return refuse(start);
        a = 0;
        for (std::size_t i = 31; i-- > 0;)
            a = a * 2 + (value[i] ? 1 : 0);
        return a < depth || refuse(start);
    }
    bool word(int c, bits& w)
    {
        const std::size_t start = token;
        bool negative = false;
        if (!number(c, data_radix, w, negative))
            return false;
        const auto width_bits = static_cast<std::size_t>(width);
        if (!negative && any_from(w, width_bits))
            return refuse(start);
        if (negative) {
            // A negative value may go down to -2^(width-1): its top bit may be set only if the
            // bits below are clear. For 16 bits, -32768 passes and -32769 is refused, while
            // without a sign 65535 passes.
            bool magnitude_fits = !any_from(w, width_bits);
            if (magnitude_fits && w[width_bits - 1])
                for (std::size_t i = 0; i + 1 < width_bits; ++i)
                    magnitude_fits = magnitude_fits && !w[i];
            if (!magnitude_fits)
                return refuse(start);
            // Two's complement: invert the bits and add one, with carry as the one still to add.
            // For -1, bit 0 inverts to 0 and becomes 1, which ends the carry, and the other bits
            // invert to 1: ffff. For -0 the carry runs through and the word stays 0.
            bool carry = true;
            for (std::size_t i = 0; i < width_bits; ++i) {
                const bool b = !w[i];
                w[i] = b != carry;
                carry = b && carry;
            }
        }
        w.resize(width_bits);
        return true;
    }
    // Reads values up to the ; into the words from first on. Only a range repeats them to fill the
    // rest; a single address passes depth - 1 as last, merely as a limit.
    bool values(int first, int last, bool range)
    {
        int count = 0;
        // Where the last value and the one before it start. Until there are such values, both
        // stand at the colon.
        std::size_t value_at = token;
        std::size_t before_at = token;
        int c = 0;
        if (!next(c))
            return false;
        while (c != ';') {
            // A missing ; shows only later, so the refusal goes back to the last value. If a colon
            // comes, that last value was really the next entry's address, and the refusal goes one
            // further back: in "0 : 7" and, on the next line, "1 : 8;" it falls on the 7.
            if (c == -1 || is_end(c))
                return refuse(value_at);
            if (c == ':')
                return refuse(before_at);
            if (first + count > last)
                return refuse(token);
            before_at = value_at;
            value_at = token;
            bits w;
            if (!word(c, w))
                return false;
            const int address = first + count;
            words[static_cast<std::size_t>(address)] = w;
            ++count;
            if (!next(c))
                return false;
        }
        if (count == 0)
            return refuse(token);
        // The values repeat in order: [0..4] with two values gives address 2 the word of 0, 3 that
        // of 1 and 4 that of 0. The count of 0 refused above would divide by zero here.
        for (int a = first + count; range && a <= last; ++a) {
            const int repeated = first + (a - first) % count;
            words[static_cast<std::size_t>(a)] = words[static_cast<std::size_t>(repeated)];
        }
        return true;
    }
    bool header_number(long long& n)
    {
        int c = 0;
        if (!next(c))
            return false;
        if (c < '0' || c > '9')
            return refuse(token);
        n = 0;
        for (--at; peek() >= '0' && peek() <= '9';) {
            const int digit = take() - '0';
            n = n > 100000000 ? n : n * 10 + digit;  // past any WIDTH or DEPTH: large enough
        }
        return !is_name_char(peek()) || refuse(token);
    }
    bool read()
    {
        // -1 means not given, which differs from a given 0. A key given again replaces the earlier
        // value and its position.
        long long w = -1;
        long long d = -1;
        std::size_t w_at = 0;
        std::size_t d_at = 0;
        std::size_t key_at = 0;
        for (;;) {
            int c = 0;
            if (!next(c))
                return false;
            key_at = token;
            if (c == -1)
                return refuse(token);
            const std::string key = name(c);
            if (key == "CONTENT") {
                if (!next(c))
                    return false;
                if (name(c) != "BEGIN")
                    return refuse(token);
                break;
            }
            if (key == "WIDTH" || key == "DEPTH") {
                long long n = 0;
                if (!expect('=') || !header_number(n) || !expect(';'))
                    return false;
                (key == "WIDTH" ? w : d) = n;
                (key == "WIDTH" ? w_at : d_at) = key_at;
            } else if (key == "ADDRESS_RADIX" || key == "DATA_RADIX") {
                if (!expect('=') || !next(c))
                    return false;
                const std::string radix = name(c);
                if (radix != "BIN" && radix != "OCT" && radix != "DEC" && radix != "UNS" && radix != "HEX")
                    return refuse(token);
                if (!expect(';'))
                    return false;
                (key == "ADDRESS_RADIX" ? address_radix : data_radix) = radix;
            } else {
                return refuse(key_at);
            }
        }
        // The shape is compared only after the whole header, so a syntax error in the header is
        // refused first. A missing key is refused at CONTENT, a wrong number at its own key.
        if (w == -1 || d == -1)
            return refuse(key_at);
        if (w != width)
            return refuse(w_at);
        if (d != depth)
            return refuse(d_at);
        // Words that no entry names stay 0, and a later entry overwrites an earlier one.
        words.assign(static_cast<std::size_t>(depth), bits(static_cast<std::size_t>(width), false));
        for (;;) {
            int c = 0;
            int first = 0;
            int last = 0;
            if (!next(c))
                return false;
            if (c == -1)
                return refuse(token);
            if (c == '[') {
                if (!next(c) || !address(c, first) || !expect('.'))
                    return false;
                // The second dot must follow the first directly, so it is taken without next,
                // which would skip blanks and comments between them.
                if (take() != '.')
                    return refuse(token);
                if (!next(c) || !address(c, last) || !expect(']'))
                    return false;
                if (first > last)
                    return refuse(token);
                if (!expect(':') || !values(first, last, true))
                    return false;
            } else if (is_end(c)) {
                return expect(';') && next(c) && (c == -1 || refuse(token));
            } else if (!address(c, first) || !expect(':') || !values(first, depth - 1, false)) {
                return false;
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The length modulo 3 picks the shape: 3 bytes give 16 x 256, 4 bytes 256 x 64, 5 bytes 1000 x
    // 4.
    const romtext::mif_shape& shape = shapes[size % shapes.size()];
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (in == nullptr)
        return 0;
    romtext::mif_image image;
    romtext::mif_refusal refusal;
    const bool read = romtext::read_mif(in, image, refusal, &shape);
    std::fclose(in);

    plain_reading plain;
    plain.text = {reinterpret_cast<const char*>(data), size};
    plain.width = shape.width;
    plain.depth = shape.depth;
    const bool plain_read = plain.read();
    check(read == plain_read);
    if (!read) {
        // After a refusal only the line is compared, and the image is left alone.
        check(refusal.line == plain.refused_line);
        return 0;
    }
    check(image.width == shape.width && image.depth == shape.depth);
    // Checked before the words are read through image.word, so that the loop below stays within
    // them. There bit b of a word is bit b % 8 of byte b / 8: bit 9 is bit 1 of byte 1.
    check(image.words.size() == image.word_bytes * static_cast<std::size_t>(image.depth));
    for (std::int32_t a = 0; a < image.depth; ++a)
        for (std::size_t b = 0; b < static_cast<std::size_t>(image.width); ++b)
            check(((image.word(a)[b / 8] >> (b % 8) & 1) != 0) ==
                  plain.words[static_cast<std::size_t>(a)][b]);
    return 0;
}
