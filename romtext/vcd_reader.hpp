// A value change dump (VCD), as simulators and logic-analyzer software write it, read
// as the samples of one bus of up to 16 bits: a vector, or 1-bit signals taken as its
// bits, bit 0 first, as a logic analyzer names its pins. The bus is sampled on each
// rising edge of a clock, as a flip-flop samples it (the values before the edge's time
// step), or at a fixed period from the dump's first time until its last time, where the
// capture ends.
//
// The file is read strictly for the signals named: a damaged dump, a named signal that
// is not there or not bits, a bad value of one, an unknown bit in a sample once samples
// have begun, or a clock that never rises is refused with its line, never guessed at.
// Every other signal is passed over unjudged, whatever its type and values (VHDL's U
// and W, strings, reals): only the named signals' declarations and values are kept, so
// the memory a dump takes is bounded whatever its size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace romtext {

inline constexpr std::size_t bus_most_bits = 16;

// What a dump may hold, beyond which it is refused with its line.
inline constexpr std::size_t most_name_bytes = 4096;   // a signal's, a scope's or a code
inline constexpr std::size_t most_word_bytes = 65536;  // any word, a value's included
inline constexpr std::size_t most_scope_depth = 1024;

struct vcd_sampling {
    // One vector, or 1-bit signals, bit 0 first. A name is a signal's whole path (as
    // tb.dac.data) or its end after a dot (dac.data, data); with or without its bit range.
    std::span<const std::string_view> bus{};
    std::string_view clock{};  // sampled on its rising edges, where not empty
    std::uint64_t every = 0;   // else one sample each `every` units of the dump's time
    std::uint64_t from = 0;    // no sampling point before this time of the dump
    int bits = 0;              // where not 0, the bits a vector must have; else up to 16
};

// Lines before the dump's first $ command that are no VCD, as sigrok-cli 0.7.2 puts its
// "META samplerate: 1000000" there: up to most_lines_before_dump are passed over, the
// first kept to be told; with more, the file is no VCD.
inline constexpr long most_lines_before_dump = 16;

// What the reading passed over: lines before the dump, and the sampling points before
// the bus was first all 0s and 1s (a bus is x until its reset, a VHDL one U).
struct vcd_passed_over {
    long lines = 0;  // lines before the dump
    long first_line = 0;
    std::array<char, 200> first{};  // the first one's text, cut to fit
    std::uint64_t points = 0;       // sampling points
};

struct vcd_refusal {
    long line = 0;  // the line the refusal is about
    std::array<char, 200> what{};
};

// What the reading took: how many samples, -1 where the file is refused; and how many
// bits the dump declares the bus to have (a vector's size, or the pins named).
struct vcd_capture {
    std::int64_t samples = -1;
    int bus_bits = 0;
};

// Reads the open VCD to its end, the bus's samples into samples, and what it passed over
// into passed. Refused, with refusal, where the file is no VCD, is damaged where it
// matters, or holds more samples than samples.
vcd_capture read_vcd(std::FILE* in, const vcd_sampling& sampling, std::span<std::uint16_t> samples,
                     vcd_refusal& refusal, vcd_passed_over& passed);

// A dump of another form than VCD, known by its first bytes: what it is, and the tool
// that writes a VCD of it, before the file's name and after it (none where the tool
// takes no such name).
struct foreign_dump {
    std::string_view magic;
    const char* what;
    const char* tool_before_name;
    const char* tool_after_name;  // nullptr where the name is not part of it
};

// The most of a file's first bytes that foreign_dump_of looks at.
inline constexpr std::size_t dump_head_bytes = 9;

// The foreign dump that a file beginning with head is, or nullptr: an FST (GTKWave's,
// Verilator's --trace-fst), a gzip-compressed file, or a GHDL waveform (GHW).
const foreign_dump* foreign_dump_of(std::string_view head);

}  // namespace romtext
