#include "rom_image.hpp"

#include "hex_digits.hpp"

#include <algorithm>
#include <string_view>

namespace romweave {

namespace {

constexpr std::string_view mif_header =
    "WIDTH=256;\n"
    "DEPTH=8192;\n\n"
    "ADDRESS_RADIX=HEX;\n"
    "DATA_RADIX=HEX;\n\n"
    "CONTENT BEGIN\n";
constexpr std::string_view address_lead = "      ";
constexpr std::string_view data_separator = "            :   ";
constexpr std::string_view fill_separator = "] :   ";
constexpr std::string_view line_end = ";\n";
constexpr std::string_view mif_end = "END;\n";

// The decimal number after key in text; -1 where key is missing.
constexpr std::int32_t number_after(std::string_view text, std::string_view key)
{
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos)
        return -1;
    std::int32_t n = 0;
    for (std::size_t i = at + key.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

// The header states the ROM's shape in its own words.
static_assert(number_after(mif_header, "WIDTH=") == romtext::word_bits);
static_assert(number_after(mif_header, "DEPTH=") == romtext::rom_words);

constexpr std::array<char, romtext::word_digits> zero_word = [] {
    std::array<char, romtext::word_digits> zeros{};
    zeros.fill('0');
    return zeros;
}();

void write_text(std::FILE* out, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), out);
}

char* put(char* p, std::string_view text)
{
    return std::copy(text.begin(), text.end(), p);
}

// The most that a data line holds.
constexpr std::size_t data_line_room =
    address_lead.size() + romtext::hex_room + data_separator.size() + romtext::word_digits + line_end.size();

// "      r            :   " and the word, highest byte of the row first.
char* put_data_line(char* p, const std::uint8_t* row, std::int32_t r)
{
    p = put(p, address_lead);
    p = romtext::put_hex(p, static_cast<std::uint32_t>(r));
    p = put(p, data_separator);
    for (int b = romtext::row_bytes - 1; b >= 0; --b)
        p = romtext::put_byte_digits(p, row[b]);
    return put(p, line_end);
}

// The data lines are gathered and written a block at a time: one write a line costs
// more than making the line.
constexpr std::int32_t lines_per_write = 64;
std::array<char, lines_per_write * data_line_room> data_lines;

void write_data_lines(std::FILE* out, const romtext::sample_store& store, std::int32_t rows)
{
    for (std::int32_t first = 0; first < rows; first += lines_per_write) {
        const std::int32_t last = std::min(rows, first + lines_per_write);
        char* p = data_lines.data();
        for (std::int32_t r = first; r < last; ++r)
            p = put_data_line(p, store.data() + static_cast<std::size_t>(r) * romtext::row_bytes, r);
        std::fwrite(data_lines.data(), 1, static_cast<std::size_t>(p - data_lines.data()), out);
    }
}

// Every address from rows to the last one holds zero.
void write_fill_line(std::FILE* out, std::int32_t rows)
{
    write_text(out, address_lead);
    std::fputc('[', out);
    romtext::write_hex(out, static_cast<std::uint32_t>(rows));
    write_text(out, "..");
    romtext::write_hex(out, static_cast<std::uint32_t>(romtext::last_address));
    write_text(out, fill_separator);
    write_text(out, {zero_word.data(), zero_word.size()});
    write_text(out, line_end);
}

}  // namespace

void write_rom_image(std::FILE* out, const romtext::sample_store& store, std::int32_t rows)
{
    write_text(out, mif_header);
    write_data_lines(out, store, rows);
    // With 8191 rows the fill line is left out, so the last address is then named nowhere.
    if (rows < romtext::last_address)
        write_fill_line(out, rows);
    write_text(out, mif_end);
}

}  // namespace romweave
