#include "rom_image.hpp"

#include "hex_digits.hpp"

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
constexpr std::size_t data_line_room =
    address_lead.size() + romtext::hex_room + data_separator.size() + word_digits + line_end.size();

char* put(char* p, std::string_view text)
{
    return std::copy(text.begin(), text.end(), p);
}

// "      r            :   " and the word, highest byte of the row first.
void write_data_line(romtext::staged_output& out, const std::uint8_t* row, std::int32_t r)
{
    char* p = romtext::output_room(out, data_line_room);
    p = put(p, address_lead);
    p = romtext::put_hex(p, static_cast<std::uint32_t>(r));
    p = put(p, data_separator);
#pragma GCC unroll 32
    for (int b = row_bytes - 1; b >= 0; --b)
        p = romtext::put_byte_digits(p, row[b]);
    p = put(p, line_end);
    romtext::output_done(out, p);
}

// Every address from rows to the last one holds zero; with 8191 rows the fill line is
// left out, so address 1fff is then not named at all.
void write_fill_line(romtext::staged_output& out, std::int32_t rows)
{
    char* p = romtext::output_room(out, address_lead.size() + 1 + romtext::hex_room + fill_tail.size());
    p = put(p, address_lead);
    *p++ = '[';
    p = romtext::put_hex(p, static_cast<std::uint32_t>(rows));
    p = put(p, fill_tail);
    romtext::output_done(out, p);
}

}  // namespace

bool write_rom_image(const sample_store& store, std::int32_t rows, romtext::staged_output& out)
{
    if (!romtext::stage_output(out, rom_image_path))
        return false;
    romtext::write_text(out, mif_header);
    for (std::int32_t r = 0; r < rows; ++r)
        write_data_line(out, store.data() + static_cast<std::size_t>(r) * row_bytes, r);
    if (rows <= rom_depth - 2)
        write_fill_line(out, rows);
    romtext::write_text(out, mif_end);
    return romtext::finish_output(out);
}

}  // namespace romweave
