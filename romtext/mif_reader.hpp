// A Memory Initialization File read strictly, as the ROM model sample_rom.v reads it:
//
//   -- a comment to the end of the line      % a comment over any number of lines %
//   WIDTH = 256;                             decimal, 1 to most_word_bits
//   DEPTH = 8192;                            decimal, 1 to most_words
//   ADDRESS_RADIX = HEX;                     BIN, OCT, DEC, UNS or HEX; HEX when left out
//   DATA_RADIX = HEX;                        the same
//   CONTENT BEGIN
//       address : value;
//       address : value value ...;           the values fill the addresses that follow
//       [first..last] : value ...;           the values, repeated, fill the range
//   END;                                     then only comments and white space
//
// Keywords and radixes in any case, the header's statements in any order (the last of a
// keyword counts), any white space and comments between tokens. A value of fewer digits
// than the word is zero-extended; a DEC value may be negative, two's complement in WIDTH
// bits; a later entry for an address overrides an earlier one; a word no entry names is
// zero. Anything else is refused with the line and what was wrong, in the model's words;
// a file whose first statement is none of the header's is "not a MIF", and one that
// starts with a UTF-8 byte-order mark is told so.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace romtext {

inline constexpr std::int32_t most_word_bits = 1024;
inline constexpr std::int32_t most_words = std::int32_t{1} << 20;

struct mif_image {
    std::int32_t width = 0;  // bits of a word
    std::int32_t depth = 0;  // words
    long width_line = 0;     // of the WIDTH and DEPTH statements that count
    long depth_line = 0;
    std::size_t word_bytes = 0;
    std::vector<std::uint8_t> words;  // word a at a * word_bytes, its lowest byte first
    // 1 for a word that a data line (address : value) gives, 0 for one that a range
    // ([first..last] : value) fills or that no entry names: where the data lines end.
    std::vector<std::uint8_t> from_data_line;

    const std::uint8_t* word(std::int32_t address) const
    {
        return words.data() + static_cast<std::size_t>(address) * word_bytes;
    }
};

// The shape a reader takes, and whose it is for the message: "WIDTH is 128, romdump's
// WIDTH is 256". With smaller_too, a MIF of a smaller WIDTH or DEPTH is taken as well,
// as FPGA tools load one into a larger memory: its words zero-extended, the words past
// its DEPTH zero.
//
// With lane_bits, the shape is a table of samples of at most lane_bits bits: a WIDTH of
// 1 to lane_bits (a sample a word) or a multiple of lane_bits up to width (a sample a
// lane of lane_bits), and depth the most samples, so that DEPTH is at most the words
// that hold them: "WIDTH is 24, romplot's WIDTH is 1 to 16, or a multiple of 16 up to
// 256".
struct mif_shape {
    std::int32_t width;
    std::int32_t depth;  // 0 for any
    const char* whose;
    bool smaller_too = false;
    std::int32_t lane_bits = 0;
};

struct mif_refusal {
    long line = 0;  // 0 where the file could not be read at all
    std::array<char, 512> what{};
};

// Where a MIF read with smaller_too is smaller than the shape, what it leaves zero: a
// warning at the WIDTH statement, "WIDTH is 12, the model's WIDTH is 16: the bits from
// 12 up are zero", and one at the DEPTH statement. How many, 0 to 2; any once the
// header is read (image.width is set), whether or not the content is then refused.
struct mif_warning {
    long line = 0;
    std::array<char, 160> what{};
};
std::size_t smaller_than_shape(const mif_image& image, const mif_shape& shape,
                               std::array<mif_warning, 2>& warnings);

// Reads the MIF text of in into image, allocated once for its WIDTH and DEPTH. With a
// shape, a MIF of another is refused. False, with the refusal, for anything else.
bool read_mif(std::FILE* in, mif_image& image, mif_refusal& refusal, const mif_shape* shape = nullptr);

}  // namespace romtext
