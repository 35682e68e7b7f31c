/*
 * Builds and prints messages in which a name's control bytes can't act on the terminal.
 * append_name walks a name character by character: utf8_length measures one, is_control tests it,
 * and it is copied or escaped whole. shown_name does this in one of four static buffers, and
 * print_name and say_at each use up a turn of them too. The buffers and their turn are shared
 * without a lock, so the calls belong in one thread.
 */
#include "say.hpp"

#include <algorithm>
#include <array>
#include <climits>

namespace command_line {

namespace {

constexpr std::string_view hex = "0123456789abcdef";

// How many bytes of valid UTF-8 start at text (1 to 4), or 0 where none does: no
// overlong form, no surrogate, nothing past U+10FFFF.
std::size_t utf8_length(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII. Further
    // down, the bounds on the second byte do the rest: 0xe0 0x80 would begin an overlong form,
    // 0xed 0xa0 a surrogate, and 0xf4 0x90 a value past U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    return length;
}

// A control the terminal acts on: C0, DEL, and C1 (U+0080 to U+009F, as UTF-8).
bool is_control(std::string_view character)
{
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1)
        return lead < 0x20 || lead == 0x7f;
    return lead == 0xc2 && static_cast<unsigned char>(character[1]) < 0xa0;
}

}  // namespace

void append_words(std::span<char> text, std::size_t& length, std::string_view words)
{
    if (text.empty())
        return;
    // length must be below text.size(), or this subtraction wraps round.
    const std::size_t n = std::min(words.size(), text.size() - 1 - length);
    std::copy_n(words.begin(), n, text.begin() + static_cast<std::ptrdiff_t>(length));
    length += n;
    text[length] = '\0';
}

void append_name(std::span<char> text, std::size_t& length, std::string_view name)
{
    if (text.empty())
        return;
    while (!name.empty()) {
        std::size_t n = utf8_length(name);
        const bool escaped = n == 0 || is_control(name.substr(0, n));
        // A byte that starts no valid character has length 0; counting it as 1 escapes it alone
        // and moves the loop on.
        n = std::max<std::size_t>(n, 1);
        const std::size_t room = escaped ? n * escaped_growth : n;
        // Reaching the size is already too much, as the '\0' needs a byte: in 6 bytes with 2 used,
        // an escape of 4 doesn't fit. Stopping here, not skipping, keeps the result a cut of the
        // name without gaps.
        if (length + room >= text.size())
            break;
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            if (escaped) {
                text[length++] = '\\';
                text[length++] = 'x';
                text[length++] = hex[c >> 4];
                text[length++] = hex[c & 0xf];
            } else {
                text[length++] = name[i];
            }
        }
        name.remove_prefix(n);
    }
    text[length] = '\0';
}

void escape_name(std::span<char> text, std::string_view name)
{
    std::size_t length = 0;
    append_name(text, length, name);
}

void print_name(std::FILE* to, std::string_view name)
{
    std::fputs(shown_name(name), to);
}

void say_at(std::FILE* to, std::string_view path, long line, const char* what)
{
    if (line == 0)
        std::fprintf(to, "%s: %s\n", shown_name(path), what);
    else
        std::fprintf(to, "%s:%ld: %s\n", shown_name(path), line, what);
}

const char* shown_name(std::string_view name)
{
    static std::array<std::array<char, PATH_MAX * escaped_growth + 1>, 4> shown;
    static std::size_t next = 0;
    std::array<char, PATH_MAX* escaped_growth + 1>& text = shown[next];
    next = (next + 1) % shown.size();
    escape_name(text, name);
    return text.data();
}

}  // namespace command_line
