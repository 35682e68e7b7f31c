// What the viewers read: a ROM image (a MIF of the ROM's shape, or any table of samples:
// a sample a word of 1 to 16 bits, or 16-bit samples in lanes of a wider word, up to
// the ROM's 256 bits and its 131072 samples) or a sample text file, as the samples in
// romweave's order (word r of l lanes holds samples lr to lr + l - 1, the lowest in its
// lowest bits), and the define file that says how many of them the design uses.
#pragma once

#include "mif_reader.hpp"
#include "rom_shape.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

namespace viewers {

// The samples of a file, lowest byte first as in romweave's sample store.
struct rom_samples {
    romtext::sample_store store;
    std::int32_t count = 0;
    // The bits of a sample: 16, or a narrower table's WIDTH; and the table's shape, as a
    // MIF has it (the design's 256 x 8192 for a sample text file).
    std::int32_t sample_bits = romtext::sample_bits;
    std::int32_t word_bits = romtext::word_bits;
    std::int32_t words = romtext::rom_words;
    // Of a ROM image, the samples up to the end of the last word a data line gives (the
    // words after it a range's fill); of a sample text file, count.
    std::int32_t data_line_samples = 0;
};

enum class file_kind {
    rom_image,  // a MIF, whatever its name
    by_name,    // a MIF where the name ends in ".mif", else a sample text file
};

// Whether path names a ROM image where the kind goes by name: it ends in ".mif".
bool names_a_rom_image(const char* path);

// Reads path: a ROM image (every word it has) or a sample text file (every number it
// holds). Says on standard error what is wrong, as program, and returns false where it
// can't. The viewers' standard output is what they show.
bool read_rom_samples(const char* program, const char* path, rom_samples& samples, file_kind kind);

// Opens an input of a viewer's, its links followed as links.hpp tells; says on standard
// error why not, and returns null, where it can't.
std::FILE* open_viewed(const char* path);

// Reads the open sample text file at path into store and its number of samples into
// count. Says on standard error what is wrong, where it can't: holds tells how many
// samples fit, after a text holds more.
bool read_sample_text(const char* path, std::FILE* in, std::span<std::uint8_t> store, std::int32_t& count,
                      const char* holds);

// The size the define file at path names: one line "`define MACRO". Says on standard
// error what is wrong, and returns none, where it is no such file.
std::optional<romtext::rom_size> read_define(const char* path);

// What a viewer shows goes to standard output, in large writes: begin_showing before
// the first byte, and end_showing, which says on standard error, as program, why what
// could not be shown was not. True when all of it was written.
void begin_showing();
bool end_showing(const char* program, const char* what);

// Sample i of samples.
inline std::uint16_t sample_at(const rom_samples& samples, std::int32_t i)
{
    const auto at = static_cast<std::size_t>(i) * 2;
    return static_cast<std::uint16_t>(samples.store[at] | samples.store[at + 1] << 8);
}

}  // namespace viewers
