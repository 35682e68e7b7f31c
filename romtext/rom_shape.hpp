// The design's sample ROM, as every program and test knows it: 8192 words, each 16
// samples of 16 bits, and the eleven sizes of it that the design builds for. Every other
// number of the ROM is derived from these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace romtext {

inline constexpr std::int32_t rom_words = 8192;
inline constexpr std::int32_t samples_per_word = 16;
inline constexpr std::int32_t sample_bits = 16;

inline constexpr std::int32_t word_bits = samples_per_word * sample_bits;
inline constexpr std::int32_t row_bytes = word_bits / 8;  // a row of the store: one word
inline constexpr std::int32_t rom_samples = rom_words * samples_per_word;
inline constexpr std::int32_t last_address = rom_words - 1;
inline constexpr std::size_t word_digits = word_bits / 4;  // in hexadecimal

// The samples in file order, low byte first: a row of row_bytes is one word.
inline constexpr std::size_t sample_store_bytes = std::size_t{rom_words} * row_bytes;
using sample_store = std::array<std::uint8_t, sample_store_bytes>;

// A size of the ROM that the design builds for: the generators' token for it, and the
// macro of the define file.
struct rom_size {
    std::string_view token;
    std::int32_t samples;
    std::string_view macro;
};

inline constexpr std::array<rom_size, 11> rom_sizes{{
    {"128", 128, "MEMSIZE_128SPS"},
    {"256", 256, "MEMSIZE_256SPS"},
    {"512", 512, "MEMSIZE_512SPS"},
    {"1k", 1024, "MEMSIZE_1KSPS"},
    {"2k", 2048, "MEMSIZE_2KSPS"},
    {"4k", 4096, "MEMSIZE_4KSPS"},
    {"8k", 8192, "MEMSIZE_8KSPS"},
    {"16k", 16384, "MEMSIZE_16KSPS"},
    {"32k", 32768, "MEMSIZE_32KSPS"},
    {"64k", 65536, "MEMSIZE_64KSPS"},
    {"128k", 131072, "MEMSIZE_128KSPS"},
}};

static_assert(rom_sizes.back().samples == rom_samples, "the largest size fills the ROM");

}  // namespace romtext
