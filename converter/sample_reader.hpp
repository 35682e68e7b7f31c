// The sample text file: hexadecimal numbers separated by white space, read into the
// sample store that the ROM image is made of.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace romweave {

// 8192 rows of 32 bytes: 131072 samples, low byte first.
inline constexpr std::size_t sample_store_bytes = 0x40000;
inline constexpr std::int32_t row_bytes = 32;
using sample_store = std::array<std::uint8_t, sample_store_bytes>;

enum class reading_outcome : std::uint8_t {
    samples_read,      // every number so far went into the store
    not_a_number,      // refused: see line and excerpt
    too_many_samples,  // refused: a number past the end of the store
    unreadable,        // the file could not be read
};

// How much of a refused text the message shows; one byte more is kept to tell that
// the text goes on.
inline constexpr std::size_t excerpt_limit = 40;

// Where the scan stands: in white space; at a number's first byte; at its first digit,
// after its sign if any; after a first digit 0, which may start "0x"; after "0x"; in
// the digits; copying a refused text; finished.
enum class token_phase : std::uint8_t {
    between,
    number_start,
    first_digit,
    lead_zero,
    prefix,
    digits,
    refused,
    done
};

struct sample_reading {
    reading_outcome outcome = reading_outcome::samples_read;
    std::int32_t byte_count = 0;
    long line = 1;  // counted by line feeds; that of the refused text
    std::array<char, excerpt_limit + 1> excerpt{};
    std::size_t excerpt_length = 0;
    // Where the scan stands between two pieces of text.
    token_phase phase = token_phase::between;
    bool negative = false;
    std::uint32_t value = 0;
};

// Reads the open sample text file to its end, or to the first refusal, into store.
sample_reading read_samples(int fd, sample_store& store);

// The same reading fed piece by piece: a number may be split anywhere between pieces.
// Every piece must be followed by a NUL byte, which is not part of it.
void scan_text(sample_reading& reading, sample_store& store, std::string_view piece);
void finish_text(sample_reading& reading, sample_store& store);

}  // namespace romweave
