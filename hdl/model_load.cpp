/*
 * Reads a MIF against the model's width and depth, then gives out its words in 32-bit pieces.
 * load_mif starts from an empty model_load, so nothing of an earlier load stays, and turns
 * warnings and refusal into finished lines; word_bits reads the image it filled.
 */
#include "model_load.hpp"

#include <cstdio>

namespace sample_rom {

bool load_mif(const char* mif_file, std::int32_t width, std::int32_t depth, model_load& load)
{
    load = model_load{};
    std::FILE* in = std::fopen(mif_file, "r");
    if (in == nullptr) {
        std::snprintf(load.refusal.data(), load.refusal.size(), "sample_rom: %s: can't open", mif_file);
        return false;
    }
    const romtext::mif_shape shape{width, depth, "the model's", true};
    romtext::mif_refusal refusal;
    const bool read = romtext::read_mif(in, load.image, refusal, &shape);
    std::fclose(in);
    std::array<romtext::mif_warning, 2> warnings;
    // Warnings are made for a refused file too, unless its image has width 0 and so no shape to
    // compare.
    load.warning_count = load.image.width == 0 ? 0 : romtext::smaller_than_shape(load.image, shape, warnings);
    for (std::size_t i = 0; i < load.warning_count; ++i)
        std::snprintf(load.warnings[i].data(), load.warnings[i].size(), "sample_rom: %s:%ld: warning: %s",
                      mif_file, warnings[i].line, warnings[i].what.data());
    if (read)
        return true;
    if (refusal.line == 0)
        std::snprintf(load.refusal.data(), load.refusal.size(), "sample_rom: %s: %s", mif_file,
                      refusal.what.data());
    else
        std::snprintf(load.refusal.data(), load.refusal.size(), "sample_rom: %s:%ld: %s", mif_file,
                      refusal.line, refusal.what.data());
    return false;
}

std::uint32_t word_bits(const romtext::mif_image& image, std::int32_t address, std::int32_t lowest)
{
    if (address < 0 || address >= image.depth || lowest < 0)
        return 0;
    const std::uint8_t* word = image.word(address);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t byte = static_cast<std::size_t>(lowest) / 8 + i;
        // Bytes past the word stay zero: with word_bytes 5 and lowest 32, byte 4 fills bits 0 to 7
        // and the rest are 0.
        if (byte < image.word_bytes)
            bits |= std::uint32_t{word[byte]} << (8 * i);
    }
    return bits;
}

}  // namespace sample_rom
