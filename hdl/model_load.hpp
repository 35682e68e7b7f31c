// The load that both simulators' C readers share: MIF_FILE read, for a sample_rom of
// WIDTH x DEPTH, by the MIF reader that romdump and romplot use, and the lines the
// model prints, in the words of its Verilog reader.
#pragma once

#include "mif_reader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace sample_rom {

// A line the model prints: "sample_rom: FILE:LINE: what", a warning or the refusal; the
// model's Verilog for Icarus holds the refusal in a reg of as many characters.
using model_line = std::array<char, 1024>;

struct model_load {
    romtext::mif_image image;
    std::array<model_line, 2> warnings{};
    std::size_t warning_count = 0;
    model_line refusal{};  // empty where the file loaded
};

// Reads mif_file for a model of width x depth into load: true where it loaded, with
// any warnings (a smaller MIF); false with them and the refusal.
bool load_mif(const char* mif_file, std::int32_t width, std::int32_t depth, model_load& load);

// The 32 bits of the model's word at address from bit lowest (a multiple of 8) up: zero
// past the file's WIDTH and DEPTH.
std::uint32_t word_bits(const romtext::mif_image& image, std::int32_t address, std::int32_t lowest);

}  // namespace sample_rom
