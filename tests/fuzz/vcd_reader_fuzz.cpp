// libFuzzer target for the VCD reader. An input is a dump, read as the bus "dac" (or the
// pins "p0,p1" where the input's first byte is odd) on the clock "clk" (or each 2 units
// where the second is), of 12 bits and from time 20 where the bytes' next bits are set:
// the reading must stay in bounds, take no more samples than fit, and refuse with a
// message and a line of the input.
#include "vcd_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    constexpr std::array<std::string_view, 1> vector{"dac"};
    constexpr std::array<std::string_view, 2> pins{"p0", "p1"};
    romtext::vcd_sampling sampling;
    sampling.bus = (data[0] & 1U) != 0 ? std::span<const std::string_view>{pins} : vector;
    if ((data[1] & 1U) != 0)
        sampling.every = 2;
    else
        sampling.clock = "clk";
    // A bus of 12 bits from the third bit, and sampling from time 20 from the fourth.
    if ((data[0] & 2U) != 0)
        sampling.bits = 12;
    if ((data[1] & 2U) != 0)
        sampling.from = 20;
    // Few samples fit, so that a dump of more is refused too.
    static std::array<std::uint16_t, 64> samples;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (file == nullptr)
        return 0;
    romtext::vcd_refusal refusal;
    romtext::vcd_passed_over passed;
    const romtext::vcd_capture read = romtext::read_vcd(file, sampling, samples, refusal, passed);
    const std::int64_t count = read.samples;
    std::fclose(file);

    check(count >= -1 && count <= static_cast<std::int64_t>(samples.size()));
    check(count == -1 || (read.bus_bits >= 1 && read.bus_bits <= 16));
    if (count == -1) {
        check(refusal.what[0] != '\0');
        const auto lines = std::count(data, data + size, '\n');
        check(refusal.line >= 0 && refusal.line <= lines + 1);
    }
    return 0;
}
