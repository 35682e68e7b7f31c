#include "memsize_define.hpp"

#include "sample_reader.hpp"

#include <array>

namespace romweave {

namespace {

struct memsize {
    std::int32_t bytes;  // of the whole rows
    std::string_view macro;
};

constexpr std::array<memsize, 11> memsizes{{
    {256, "MEMSIZE_128SPS"},
    {512, "MEMSIZE_256SPS"},
    {1024, "MEMSIZE_512SPS"},
    {2048, "MEMSIZE_1KSPS"},
    {4096, "MEMSIZE_2KSPS"},
    {8192, "MEMSIZE_4KSPS"},
    {16384, "MEMSIZE_8KSPS"},
    {32768, "MEMSIZE_16KSPS"},
    {65536, "MEMSIZE_32KSPS"},
    {131072, "MEMSIZE_64KSPS"},
    {262144, "MEMSIZE_128KSPS"},
}};

constexpr std::string_view other_size_macro = "MEMSIZE_128SPS";

const memsize* find_memsize(std::int32_t rows)
{
    for (const memsize& m : memsizes)
        if (m.bytes == rows * row_bytes)
            return &m;
    return nullptr;
}

}  // namespace

std::string_view memsize_macro(std::int32_t rows)
{
    const memsize* m = find_memsize(rows);
    return m != nullptr ? m->macro : other_size_macro;
}

bool is_design_size(std::int32_t rows)
{
    return find_memsize(rows) != nullptr;
}

void write_memsize_define(std::FILE* out, std::int32_t rows)
{
    const std::string_view macro = memsize_macro(rows);
    std::fprintf(out, "`define %.*s\n", static_cast<int>(macro.size()), macro.data());
}

}  // namespace romweave
