// The sample text file: hexadecimal numbers separated by white space, read into the
// sample store that the ROM image is made of.
#pragma once

#include "rom_shape.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace romtext {

// The sample text file's name is the one romweave is given and this.
inline constexpr const char* sample_text_suffix = ".txt";
// The hint where a program was given the name with it, before the command that works.
inline constexpr const char* name_goes_without_suffix = "The name goes without .txt: ";

// The text is read in blocks of this many bytes; a word may cross a block's end.
inline constexpr std::size_t sample_text_block_size = 65536;
inline constexpr std::size_t smallest_text_block = 64;

enum class reading_outcome : std::uint8_t {
    samples_read,      // every number went into the store
    not_a_number,      // refused: see line and excerpt
    too_many_samples,  // refused: a number past the end of the store
    unreadable,        // the file could not be read
};

// How much of a refused text the message shows; one byte more is kept to tell that
// the text goes on.
inline constexpr std::size_t excerpt_limit = 40;

struct sample_reading {
    reading_outcome outcome = reading_outcome::samples_read;
    std::int32_t byte_count = 0;
    long line = 1;  // counted by line feeds; that of the refused text
    std::array<char, excerpt_limit + 1> excerpt{};
    std::size_t excerpt_length = 0;
    bool byte_order_mark = false;  // refused: the text starts with UTF-8's, as some editors save it
};

// Reads the open sample text file to its end, or to the first refusal, into store: the
// ROM's sample store, or a larger one for a capture of what the ROM played. A smaller
// block (from smallest_text_block) only makes the words of a short text cross many
// block ends, as a fuzzer wants them to.
sample_reading read_samples(std::FILE* in, std::span<std::uint8_t> store,
                            std::size_t block_size = sample_text_block_size);

}  // namespace romtext
