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
constexpr std::string_view fill_tail =
    "..1fff] :   0000000000000000000000000000000000000000000000000000000000000000;\n";
constexpr std::string_view line_end = ";\n";
constexpr std::string_view mif_end = "END;\n";
constexpr std::size_t word_digits = 2 * static_cast<std::size_t>(row_bytes);

void write_text(std::FILE* out, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), out);
}

char* put(char* p, std::string_view text)
{
    return std::copy(text.begin(), text.end(), p);
}

// "      r            :   " and the word, highest byte of the row first, gathered in one
// line and written at once.
void write_data_line(std::FILE* out, const std::uint8_t* row, std::int32_t r)
{
    std::array<char, address_lead.size() + romtext::hex_room + data_separator.size() + word_digits +
                         line_end.size()>
        line;
    char* p = put(line.data(), address_lead);
    p = romtext::put_hex(p, static_cast<std::uint32_t>(r));
    p = put(p, data_separator);
    for (int b = row_bytes - 1; b >= 0; --b)
        p = romtext::put_byte_digits(p, row[b]);
    p = put(p, line_end);
    std::fwrite(line.data(), 1, static_cast<std::size_t>(p - line.data()), out);
}

// Every address from rows to the last one holds zero.
void write_fill_line(std::FILE* out, std::int32_t rows)
{
    write_text(out, address_lead);
    std::fputc('[', out);
    romtext::write_hex(out, static_cast<std::uint32_t>(rows));
    write_text(out, fill_tail);
}

}  // namespace

void write_rom_image(std::FILE* out, const sample_store& store, std::int32_t rows)
{
    write_text(out, mif_header);
    for (std::int32_t r = 0; r < rows; ++r)
        write_data_line(out, store.data() + static_cast<std::size_t>(r) * row_bytes, r);
    // With 8191 rows the fill line is left out, so address 1fff is then named nowhere.
    if (rows <= rom_depth - 2)
        write_fill_line(out, rows);
    write_text(out, mif_end);
}

}  // namespace romweave
