// The C reader of sample_rom.v under Verilator: DPI-C functions in the static library
// libsample_rom_dpi.a, linked into the model:
//
//   verilator --binary -DSAMPLE_ROM_C_READER tb.v sample_rom.v DIR/libsample_rom_dpi.a
//
// sample_rom_read loads MIF_FILE, printing the warnings of a smaller MIF, and returns
// what was wrong ("" where it loaded), for the model to stop on with $fatal; then the
// model takes each word from sample_rom_bits, 32 bits at a time. One load at a time:
// the model's initial block makes both calls with no delay between them.
#include "model_load.hpp"

#include <cstdio>

namespace {

sample_rom::model_load load;

}  // namespace

extern "C" const char* sample_rom_read(const char* mif_file, int width, int depth)
{
    const bool loaded = sample_rom::load_mif(mif_file, width, depth, load);
    for (std::size_t i = 0; i < load.warning_count; ++i)
        std::printf("%s\n", load.warnings[i].data());
    return loaded ? "" : load.refusal.data();
}

extern "C" unsigned sample_rom_bits(int address, int lowest_bit)
{
    return sample_rom::word_bits(load.image, address, lowest_bit);
}
