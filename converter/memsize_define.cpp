/*
 * Picks the design's size macro for a row count by an exact match of samples in rom_sizes, and
 * writes it as a Verilog define.
 */
#include "memsize_define.hpp"

#include "rom_shape.hpp"

namespace romweave {

namespace {

const romtext::rom_size* find_rom_size(std::int32_t rows)
{
    for (const romtext::rom_size& size : romtext::rom_sizes)
        if (size.samples == rows * romtext::samples_per_word)
            return &size;
    return nullptr;
}

}  // namespace

std::string_view memsize_macro(std::int32_t rows)
{
    const romtext::rom_size* size = find_rom_size(rows);
    // The fallback looks like a true match of the first size; is_design_size tells the two apart.
    return size != nullptr ? size->macro : romtext::rom_sizes.front().macro;
}

bool is_design_size(std::int32_t rows)
{
    return find_rom_size(rows) != nullptr;
}

void write_memsize_define(std::FILE* out, std::int32_t rows)
{
    const std::string_view macro = memsize_macro(rows);
    std::fprintf(out, "`define %.*s\n", static_cast<int>(macro.size()), macro.data());
}

}  // namespace romweave
