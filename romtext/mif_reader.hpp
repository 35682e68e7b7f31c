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
    std::size_t word_bytes = 0;
    std::vector<std::uint8_t> words;  // word a at a * word_bytes, its lowest byte first

    const std::uint8_t* word(std::int32_t address) const
    {
        return words.data() + static_cast<std::size_t>(address) * word_bytes;
    }
};

// The shape a reader takes only, and whose it is for the message: "WIDTH is 128,
// romdump's WIDTH is 256".
struct mif_shape {
    std::int32_t width;
    std::int32_t depth;  // 0 for any
    const char* whose;
};

struct mif_refusal {
    long line = 0;  // 0 where the file could not be read at all
    std::array<char, 512> what{};
};

// Reads the MIF text of in into image, allocated once for its WIDTH and DEPTH. With a
// shape, a MIF of another is refused. False, with the refusal, for anything else.
bool read_mif(std::FILE* in, mif_image& image, mif_refusal& refusal, const mif_shape* shape = nullptr);

}  // namespace romtext
