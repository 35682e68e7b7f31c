// A value change dump (VCD), as Icarus, Verilator and logic-analyzer software write it,
// read as the samples of one bus of up to 16 bits: a vector, or 1-bit signals taken as
// its bits, bit 0 first, as a logic analyzer names its pins. The bus is sampled on each
// rising edge of a clock, as a flip-flop samples it (the values before the edge's time
// step), or at a fixed period from the dump's first time until its last time, where the
// capture ends.
//
// The file is read strictly: a damaged dump, a signal that is not there, x or z in a
// sample, or a clock that never rises is refused with its line, never guessed at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace romtext {

inline constexpr std::size_t bus_most_bits = 16;

struct vcd_sampling {
    // One vector, or 1-bit signals, bit 0 first. A name is a signal's whole path (as
    // tb.dac.data) or its end after a dot (dac.data, data); with or without its bit range.
    std::span<const std::string_view> bus{};
    std::string_view clock{};  // sampled on its rising edges, where not empty
    std::uint64_t every = 0;   // else one sample each `every` units of the dump's time
};

// Lines before the dump's first $ command that are no VCD, as sigrok-cli 0.7.2 puts its
// "META samplerate: 1000000" there: up to most_lines_before_dump are passed over, the
// first kept to be told; with more, the file is no VCD.
inline constexpr long most_lines_before_dump = 16;
struct vcd_preamble {
    long lines = 0;  // how many were passed over
    long first_line = 0;
    std::array<char, 200> first{};  // the first one's text, cut to fit
};

struct vcd_refusal {
    long line = 0;  // the line the refusal is about
    std::array<char, 200> what{};
};

// Reads the open VCD to its end, the bus's samples into samples, and what came before
// the dump into preamble. Returns how many, or -1 with refusal where the file is
// refused, or holds more samples than samples.
std::int64_t read_vcd(std::FILE* in, const vcd_sampling& sampling, std::span<std::uint16_t> samples,
                      vcd_refusal& refusal, vcd_preamble& preamble);

}  // namespace romtext
