#include "picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace romplot {

double x_of(std::int32_t i, std::int32_t count)
{
    return count > 1 ? plot_left + static_cast<double>(i) * plot_width / (count - 1)
                     : plot_left + plot_width / 2.0;
}

namespace {

// One character of UTF-8 at the start of text: its code point and its length in bytes,
// or length 0 where the bytes are no well-formed UTF-8 (a stray or missing byte, an
// overlong form, a surrogate, past U+10FFFF).
struct utf8_char {
    char32_t code = 0;
    std::size_t length = 0;
};

utf8_char first_utf8_char(std::string_view text)
{
    constexpr std::array<char32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return {lead, 1};
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || text.size() < length)
        return {};
    char32_t code = lead & (0x7fU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xc0) != 0x80)
            return {};
        code = code << 6 | (c & 0x3fU);
    }
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return {};
    return {code, length};
}

// A character that XML allows in text and that shows as itself: no control character,
// and not U+FFFE or U+FFFF.
bool is_shown(char32_t c)
{
    return c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0) && c != 0xfffe && c != 0xffff;
}

}  // namespace

void put_text(std::string_view text)
{
    constexpr std::string_view replacement = "\xef\xbf\xbd";
    while (!text.empty()) {
        const utf8_char c = first_utf8_char(text);
        const std::size_t length = c.length == 0 ? 1 : c.length;
        if (c.length == 0 || !is_shown(c.code))
            std::fwrite(replacement.data(), 1, replacement.size(), stdout);
        else if (c.code == '&')
            std::fputs("&amp;", stdout);
        else if (c.code == '<')
            std::fputs("&lt;", stdout);
        else if (c.code == '>')
            std::fputs("&gt;", stdout);
        else
            std::fwrite(text.data(), 1, length, stdout);
        text.remove_prefix(length);
    }
}

[[gnu::format(printf, 2, 3)]] void add_to(title_line& line, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const int n =
        std::vsnprintf(line.text.data() + line.length, line.text.size() - line.length, format, args);
    va_end(args);
    line.length = std::min(line.length + static_cast<std::size_t>(std::max(n, 0)), line.text.size() - 1);
}

namespace {

// A title's font size: as given, or smaller where its characters, some 0.55 of the
// size wide each in a sans-serif font, would run past the plot's right edge.
double fitted_size(std::size_t characters, double size)
{
    const double fits = plot_width / (0.55 * static_cast<double>(std::max<std::size_t>(characters, 1)));
    return std::floor(std::min(size, fits) * 10) / 10;
}

constexpr double title_size = 16;
constexpr double second_title_size = 13;

}  // namespace

void begin_picture(const char* name, const title_line& rest, int y)
{
    viewers::begin_showing();
    std::printf(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
        "<rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n"
        "<text x=\"%d\" y=\"%d\" font-family=\"sans-serif\" font-size=\"%g\" fill=\"#202020\">",
        picture_width, picture_height, picture_width, picture_height, plot_left, y,
        fitted_size(std::strlen(name) + rest.length, title_size));
    put_text(name);
    put_text({rest.text.data(), rest.length});
    std::printf("</text>\n");
}

void put_second_title(const title_line& line)
{
    std::printf("<text x=\"%d\" y=\"40\" font-family=\"sans-serif\" font-size=\"%g\" fill=\"#202020\">",
                plot_left, fitted_size(line.length, second_title_size));
    put_text({line.text.data(), line.length});
    std::printf("</text>\n");
}

void add_title_tail(title_line& line, const viewers::rom_samples& samples, const char* macro)
{
    if (samples.sample_bits != romtext::sample_bits)
        add_to(line, ", %d bit%s each", samples.sample_bits, samples.sample_bits == 1 ? "" : "s");
    if (macro != nullptr)
        add_to(line, ", %s", macro);
}

}  // namespace romplot
