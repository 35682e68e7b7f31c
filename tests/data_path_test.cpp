// The diagnosis as a library: explain() on a ROM and a capture made from it with faults
// planted, each row the findings that must come out, in a few words (described()).
// Every rule of the diagnosis has a row: the wholes, a range that moves, a stuck bit
// beside a whole, each order of lanes, samples missing and held, and the order that
// picks among explanations (fewest unexplained, then fewest findings, then earliest start).
#include "data_path.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using romcheck::explanation;
using samples = std::vector<std::uint16_t>;

samples ramp(unsigned count)
{
    samples s;
    for (unsigned i = 0; i < count; ++i)
        s.push_back(static_cast<std::uint16_t>(0x8000 + i));
    return s;
}

std::uint16_t reversed(std::uint16_t v)
{
    unsigned r = 0;
    for (int b = 0; b < 16; ++b)
        r |= (v >> b & 1U) << (15 - b);
    return static_cast<std::uint16_t>(r);
}

// The pairs: a count, and its bits reversed.
samples pairs(unsigned count)
{
    samples s;
    for (unsigned i = 0; i < count / 2; ++i) {
        s.push_back(static_cast<std::uint16_t>(0x8000 + i));
        s.push_back(reversed(static_cast<std::uint16_t>(0x8000 + i)));
    }
    return s;
}

// A tone of 7 periods in the loop, not a whole number of samples a period.
samples tone(unsigned count)
{
    samples s;
    for (unsigned i = 0; i < count; ++i)
        s.push_back(
            static_cast<std::uint16_t>(std::lround(0x8000 + 30000 * std::sin(2 * M_PI * 7 * i / count))));
    return s;
}

// count samples of the ROM's loop from start, each through change.
samples played(
    const samples& rom, unsigned start, unsigned count,
    const std::function<std::uint16_t(std::uint16_t)>& change = [](std::uint16_t v) { return v; })
{
    samples s;
    for (unsigned k = 0; k < count; ++k)
        s.push_back(change(rom[(start + k) % rom.size()]));
    return s;
}

// The ROM's loop from 0, each word's samples in the order lane[p] gives.
samples in_lanes(const samples& rom, unsigned mask, unsigned count)
{
    samples s;
    for (unsigned k = 0; k < count; ++k) {
        const unsigned n = k % static_cast<unsigned>(rom.size());
        s.push_back(rom[(n & ~15U) | ((n % 16) ^ mask)]);
    }
    return s;
}

samples held(samples s, unsigned at, unsigned extra)
{
    s.insert(s.begin() + at + 1, extra, s[at]);
    return s;
}

samples without(samples s, unsigned at, unsigned count)
{
    s.erase(s.begin() + at, s.begin() + at + count);
    return s;
}

// The diagnosis in a few words: its start, then each finding.
std::string described(const explanation& e)
{
    std::string text = "start " + std::to_string(e.start);
    for (const romcheck::bit_finding& f :
         std::span{e.bit_findings}.first(static_cast<std::size_t>(e.bit_finding_count))) {
        const std::string bits = f.first == f.last
                                     ? "bit " + std::to_string(f.first)
                                     : "bits " + std::to_string(f.first) + "-" + std::to_string(f.last);
        switch (f.kind) {
        case romcheck::bit_finding_kind::top_bit_inverted:
            text += "; top bit inverted";
            break;
        case romcheck::bit_finding_kind::every_bit_inverted:
            text += "; every bit inverted";
            break;
        case romcheck::bit_finding_kind::bits_reversed:
            text += "; reversed";
            break;
        case romcheck::bit_finding_kind::bytes_swapped:
            text += "; bytes swapped";
            break;
        case romcheck::bit_finding_kind::stuck:
            text += "; " + bits + " stuck at " + std::to_string(f.value);
            break;
        case romcheck::bit_finding_kind::carried:
            text += "; " + bits + " from " + std::to_string(f.rom_bit) +
                    (f.first == f.last ? "" : "-" + std::to_string(f.rom_bit + f.last - f.first)) +
                    (f.inverted ? " inverted" : "");
            break;
        }
    }
    if (romcheck::lanes_moved(e))
        text += std::string{"; lanes "} + e.lanes->name;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(e.skip_count, romcheck::skips_kept); ++i) {
        const romcheck::skip& s = e.skips[static_cast<std::size_t>(i)];
        text += s.kind == romcheck::skip_kind::missing
                    ? "; " + std::to_string(s.count) + " missing from " + std::to_string(s.rom) + " before " +
                          std::to_string(s.capture)
                    : "; " + std::to_string(s.rom) + " held for " + std::to_string(s.count) + " at " +
                          std::to_string(s.capture);
    }
    if (e.unexplained > 0)
        text += "; " + std::to_string(e.unexplained) + " unexplained from " +
                std::to_string(e.first_unexplained.capture);
    return text;
}

std::array<explanation, 8> found;

std::string diagnosis(const samples& rom, const samples& capture, std::int32_t width = 16)
{
    const std::size_t n = romcheck::explain(rom, capture, width, found);
    EXPECT_GE(n, 1U);
    return described(found[0]);
}

struct path_case {
    std::string name;
    samples rom;
    samples capture;
    std::string expected;
};

void check(const std::vector<path_case>& cases)
{
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(diagnosis(c.rom, c.capture), c.expected);
    }
}

TEST(data_path, bit_findings)
{
    const samples p = pairs(4096);
    const auto bit = [](int j) { return static_cast<std::uint16_t>(1U << j); };
    check({
        {"clean", p, played(p, 10, 3000), "start 10"},
        {"top_bit", p, played(p, 0, 3000, [&](std::uint16_t v) { return v ^ bit(15); }),
         "start 0; top bit inverted"},
        {"every_bit", p, played(p, 0, 3000, [](std::uint16_t v) { return static_cast<std::uint16_t>(~v); }),
         "start 0; every bit inverted"},
        // The ramp's bits 10-14 never change: the whole, not bits stuck, explains them.
        {"bytes_swapped_ramp", ramp(1024),
         played(ramp(1024), 0, 1024,
                [](std::uint16_t v) { return static_cast<std::uint16_t>(v >> 8 | v << 8); }),
         "start 0; bytes swapped"},
        {"bytes_swapped", p,
         played(p, 0, 3000, [](std::uint16_t v) { return static_cast<std::uint16_t>(v >> 8 | v << 8); }),
         "start 0; bytes swapped"},
        {"two_swapped", p,
         played(p, 0, 3000,
                [&](std::uint16_t v) {
                    return static_cast<std::uint16_t>((v & ~0x0300U) | (v >> 8 & 1U) << 9 |
                                                      (v >> 9 & 1U) << 8);
                }),
         "start 0; bit 8 from 9; bit 9 from 8"},
        {"one_inverted", p, played(p, 0, 3000, [&](std::uint16_t v) { return v ^ bit(3); }),
         "start 0; bit 3 from 3 inverted"},
        // Under a window of 64 samples, the capture's bits alone decide.
        {"inverted_in_40", p, played(p, 0, 40, [&](std::uint16_t v) { return v ^ bit(3); }),
         "start 0; bit 3 from 3 inverted"},
        {"stuck", p, played(p, 0, 3000, [&](std::uint16_t v) { return v | bit(6); }),
         "start 0; bit 6 stuck at 1"},
        // A stuck bit is a finding of its own beside a whole, which it does not undo.
        {"reversed_one_stuck", p,
         played(p, 0, 3000,
                [&](std::uint16_t v) { return static_cast<std::uint16_t>(reversed(v) & ~bit(4)); }),
         "start 0; reversed; bit 4 stuck at 0"},
        // The ramp reversed, one bit whose source changes stuck: the whole, and that bit.
        {"ramp_reversed_one_stuck", ramp(1024),
         played(ramp(1024), 0, 1024,
                [&](std::uint16_t v) { return static_cast<std::uint16_t>(reversed(v) & ~bit(12)); }),
         "start 0; reversed; bit 12 stuck at 0"},
        // A 12-bit DAC on ROM bits 15:4, read as 16 bits: one range, and the bits above it.
        {"range_moved", p,
         played(p, 0, 3000, [](std::uint16_t v) { return static_cast<std::uint16_t>(v >> 4); }),
         "start 0; bits 0-11 from 4-15; bit 12 stuck at 0; bit 13 stuck at 0; bit 14 stuck at 0; bit 15 "
         "stuck at 0"},
    });
}

// Each order of lanes on a tone, which no other explanation fits: a word's places in the
// order the name says (place p carries lane p ^ mask), the start the ROM sample its first
// place carries.
TEST(data_path, lane_orders)
{
    const samples t = tone(4096);
    const std::vector<std::pair<std::string, unsigned>> orders{
        {"in order", 0},
        {"reversed in each word of 16", 15},
        {"reversed in each half of 8", 7},
        {"reversed in each group of 4", 3},
        {"swapped in pairs", 1},
        {"with the two halves of 8 swapped", 8},
    };
    ASSERT_EQ(orders.size(), romcheck::lane_orders.size());
    std::vector<path_case> cases;
    for (const auto& [name, mask] : orders) {
        std::string expected = "start " + std::to_string(mask);
        if (mask != 0)
            expected += "; lanes " + name;
        cases.push_back({name, t, in_lanes(t, mask, 3000), expected});
    }
    check(cases);
}

TEST(data_path, missing_samples)
{
    const samples p = pairs(4096);
    check({
        {"one", p, without(played(p, 0, 3000), 500, 1), "start 0; 1 missing from 500 before 500"},
        {"sixteen", p, without(played(p, 0, 3000), 500, 16), "start 0; 16 missing from 500 before 500"},
        {"seventeen", p, without(played(p, 0, 3000), 500, 17), "start 0; 2483 unexplained from 500"},
    });
}

samples glitched(samples s, unsigned at)
{
    s[at] ^= 0x0101;
    return s;
}

// A fault is found wherever it sits past the first capture sample: in the first window
// that a start is found by, just after it, in the middle and at the end; on every
// pattern. The manual's order (fewest unexplained, then fewest findings) holds at each.
TEST(data_path, fault_wherever_it_sits)
{
    std::vector<path_case> cases;
    for (const auto& [name, rom] :
         {std::pair{"ramp", ramp(4096)}, {"pairs", pairs(4096)}, {"tone", tone(4096)}}) {
        const samples clean = played(rom, 100, 3000);
        for (const unsigned at : {1U, 5U, 9U, 40U, 63U, 64U, 500U, 2990U}) {
            const std::string place = std::string{name} + "_" + std::to_string(at);
            cases.push_back(
                {place + "_held", rom, held(clean, at - 1, 3),
                 "start 100; " + std::to_string(100 + at - 1) + " held for 3 at " + std::to_string(at)});
            cases.push_back(
                {place + "_missing", rom, without(clean, at, 2),
                 "start 100; 2 missing from " + std::to_string(100 + at) + " before " + std::to_string(at)});
            cases.push_back({place + "_wrong", rom, glitched(clean, at),
                             "start 100; 1 unexplained from " + std::to_string(at)});
        }
        cases.push_back({std::string{name} + "_last_held", rom, held(clean, 2999, 3),
                         "start 100; 3099 held for 3 at 3000"});
        cases.push_back({std::string{name} + "_last_wrong", rom, glitched(clean, 2999),
                         "start 100; 1 unexplained from 2999"});
        cases.push_back({std::string{name} + "_missing_before_last", rom, without(clean, 2997, 2),
                         "start 100; 2 missing from 3097 before 2997"});
    }
    // Deep in a capture of the whole 128k ROM, from its first sample on.
    for (const auto& [name, rom] : {std::pair{"ramp128k", ramp(131072)}, {"pairs128k", pairs(131072)}}) {
        const samples clean = played(rom, 0, 131072);
        cases.push_back({std::string{name} + "_40000_missing", rom, without(clean, 40000, 1),
                         "start 0; 1 missing from 40000 before 40000"});
        cases.push_back({std::string{name} + "_40000_held", rom, held(clean, 39999, 1),
                         "start 0; 39999 held for 1 at 40000"});
    }
    check(cases);
}

// The capture's clock against the ROM's: each ROM sample twice or three times, one
// sample taken in two or three; with a bit map too, and from a start inside a run.
TEST(data_path, clock_steps)
{
    const auto repeated = [](const samples& s, unsigned times, unsigned skip_first) {
        samples out;
        for (const std::uint16_t v : s)
            out.insert(out.end(), times, v);
        out.erase(out.begin(), out.begin() + skip_first);
        return out;
    };
    const auto taken = [](const samples& rom, unsigned start, unsigned every, unsigned count) {
        samples out;
        for (unsigned i = 0; i < count; ++i)
            out.push_back(rom[(start + every * i) % rom.size()]);
        return out;
    };
    const auto stuck_0 = [](std::uint16_t v) { return static_cast<std::uint16_t>(v & ~1U); };
    const auto invert_14 = [](std::uint16_t v) { return static_cast<std::uint16_t>(v ^ 0x4000U); };
    const auto swapped = [](std::uint16_t v) {
        return static_cast<std::uint16_t>((v & ~0x18U) | ((v >> 3) & 1U) << 4 | ((v >> 4) & 1U) << 3);
    };
    struct step_case {
        const char* name;
        samples rom;
        samples capture;
        std::int32_t every;
        std::int32_t repeats;
        std::string expected;
    };
    const samples r = ramp(4096);
    const samples t = tone(4096);
    const samples p = pairs(4096);
    const std::vector<step_case> cases{
        {"ramp_twice", r, repeated(played(r, 100, 1500), 2, 0), 1, 2, "start 100"},
        {"ramp_twice_in_a_run", r, repeated(played(r, 100, 1500), 2, 1), 1, 2, "start 100"},
        {"tone_three_times", t, repeated(played(t, 100, 1000), 3, 0), 1, 3, "start 100"},
        {"pairs_twice", p, repeated(played(p, 100, 1500), 2, 0), 1, 2, "start 100"},
        {"tone_twice_bits_swapped", t, repeated(played(t, 100, 1500, swapped), 2, 0), 1, 2,
         "start 100; bit 3 from 4; bit 4 from 3"},
        {"ramp_every_other", r, taken(r, 100, 2, 1500), 2, 1, "start 100"},
        {"tone_every_third", t, taken(t, 7, 3, 1300), 3, 1, "start 7"},
        // A slow tone taken every other sample: its fast bits toggle at random either way,
        // so the rates can't tell; the clocks as one explain nothing, and the step does.
        {"tone_every_other", t, taken(t, 1944, 2, 1500), 2, 1, "start 1944"},
        // A bit stuck takes its rate away: bit 0 of a ramp each twice, stuck, reads as
        // each four times by the rates.
        {"ramp_twice_bit_0_stuck", r, repeated(played(r, 100, 1500, stuck_0), 2, 0), 1, 2,
         "start 100; bit 0 stuck at 0"},
        // A step the rates point to clearly, where the clocks as one leave a sample
        // unexplained: each twice, and one glitch.
        {"ramp_twice_glitch", r, glitched(repeated(played(r, 100, 1500), 2, 0), 1000), 1, 2,
         "start 100; 1 unexplained from 1000"},
        // Each run's other samples are checked too: a glitch in a sample's second copy.
        {"ramp_twice_glitch_in_a_copy", r, glitched(repeated(played(r, 100, 1500), 2, 0), 1001), 1, 2,
         "start 100; 1 unexplained from 1001"},
        {"tone_three_times_glitch_in_a_copy", t, glitched(repeated(played(t, 100, 1000), 3, 1), 1500), 1, 3,
         "start 100; 1 unexplained from 1500"},
        // Every other sample of a ramp is the ramp a bit on; with a bit inverted, the
        // step and the one bit are the simpler.
        {"ramp_every_other_bit_inverted", r, taken(played(r, 0, 4096, invert_14), 695, 2, 1500), 2, 1,
         "start 695; bit 14 from 14 inverted"},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(romcheck::explain(c.rom, c.capture, 16, found), 1U);
        EXPECT_EQ(found[0].step_every, c.every);
        EXPECT_EQ(found[0].step_repeats, c.repeats);
        EXPECT_EQ(described(found[0]), c.expected);
    }
}

// Faults of timing, each named for what it is: the top 4 bits a sample late, a bit that
// flips in a third of the samples; two glitches are neither.
TEST(data_path, late_and_flaky_bits)
{
    const samples t = tone(4096);
    const samples clean = played(t, 100, 3000);
    // From the start, the high byte the register held: the ROM sample before.
    const samples before = played(t, 99, 3000);
    samples late = clean;
    for (std::size_t k = 0; k < late.size(); ++k)
        late[k] = static_cast<std::uint16_t>((clean[k] & 0x0fffU) | (before[k] & 0xf000U));
    samples flaky = clean;
    std::uint32_t state = 1;
    for (std::uint16_t& v : flaky) {
        state = state * 1664525U + 1013904223U;
        if ((state >> 16) % 3 == 0)
            v ^= 0x20;
    }
    samples glitches = clean;
    glitches[700] ^= 1;
    glitches[1400] ^= 1;
    ASSERT_GE(romcheck::explain(t, late, 16, found), 1U);
    EXPECT_EQ(found[0].late_bits, 0xf000U);
    EXPECT_EQ(found[0].flaky_bit, -1);
    EXPECT_EQ(found[0].unexplained, 0);
    ASSERT_GE(romcheck::explain(t, flaky, 16, found), 1U);
    EXPECT_EQ(found[0].late_bits, 0U);
    EXPECT_EQ(found[0].flaky_bit, 5);
    EXPECT_NEAR(static_cast<double>(found[0].flaky_samples), 1000.0, 100.0);
    EXPECT_EQ(found[0].unexplained, 0);
    ASSERT_GE(romcheck::explain(t, glitches, 16, found), 1U);
    EXPECT_EQ(found[0].late_bits, 0U);
    EXPECT_EQ(found[0].flaky_bit, -1);
    EXPECT_EQ(found[0].unexplained, 2);
}

// Data that don't follow the ROM: noise, the ROM's own samples shuffled. No explanation
// makes half of them agree.
TEST(data_path, unrelated_captures)
{
    const samples rom = tone(4096);
    samples noise;
    std::uint32_t state = 12345;
    for (int k = 0; k < 3000; ++k) {
        state = state * 1664525U + 1013904223U;
        noise.push_back(static_cast<std::uint16_t>(state >> 16));
    }
    samples shuffled = played(rom, 0, 3000);
    for (std::size_t k = shuffled.size() - 1; k > 0; --k) {
        state = state * 1664525U + 1013904223U;
        std::swap(shuffled[k], shuffled[(state >> 8) % (k + 1)]);
    }
    samples half = played(rom, 7, 3000);
    std::copy(noise.begin(), noise.begin() + 1600, half.begin() + 1400);
    samples most = played(rom, 7, 3000);
    std::copy(noise.begin(), noise.begin() + 1400, most.begin() + 1600);
    for (const auto& [name, capture, follows] : {std::tuple{"noise", noise, false},
                                                 {"shuffled", shuffled, false},
                                                 {"under_half", half, false},
                                                 {"over_half", most, true}}) {
        SCOPED_TRACE(name);
        ASSERT_GE(romcheck::explain(rom, capture, 16, found), 1U);
        EXPECT_EQ(romcheck::follows_rom(found[0], std::ssize(capture)), follows);
    }
    EXPECT_EQ(romcheck::agreeing_percent(found[0], 3000), 54);
}

// Past its limits explain() explains nothing, and writes nothing: a capture of one sample
// more than capture_limit, a ROM of one more than rom_limit.
TEST(data_path, limits_refused_at_entry)
{
    const samples rom = ramp(1024);
    const samples longest = played(rom, 5, static_cast<unsigned>(romcheck::capture_limit));
    ASSERT_GE(romcheck::explain(rom, longest, 16, found), 1U);
    EXPECT_EQ(described(found[0]), "start 5");
    samples too_long = longest;
    too_long.push_back(too_long.back());
    found[0] = explanation{};
    EXPECT_EQ(romcheck::explain(rom, too_long, 16, found), 0U);
    EXPECT_EQ(found[0].start, 0);
    const samples too_large_rom = ramp(131072 + 1);  // the largest ROM's samples, and one
    EXPECT_EQ(romcheck::explain(too_large_rom, played(rom, 0, 100), 16, found), 0U);
}

// A sample held for 1 to 16 extra samples is one finding, on every pattern; 17 is more
// than a stall.
TEST(data_path, held_samples)
{
    std::vector<path_case> cases;
    for (const auto& [name, rom] :
         {std::pair{"ramp", ramp(4096)}, {"pairs", pairs(4096)}, {"tone", tone(4096)}})
        for (unsigned extra = 1; extra <= 16; ++extra)
            cases.push_back({std::string{name} + "_" + std::to_string(extra), rom,
                             held(played(rom, 0, 3000), 500, extra),
                             "start 0; 500 held for " + std::to_string(extra) + " at 501"});
    check(cases);
    const samples p = pairs(4096);
    EXPECT_NE(diagnosis(p, held(played(p, 0, 3000), 500, 17)), "start 0; 500 held for 17 at 501");
    // Held early, and bits the first samples can't show swapped: the map is found again
    // from where the walk put the samples.
    const samples swapped = played(p, 0, 3000, [](std::uint16_t v) {
        return static_cast<std::uint16_t>((v & ~0x300U) | (v >> 8 & 1U) << 9 | (v >> 9 & 1U) << 8);
    });
    EXPECT_EQ(diagnosis(p, held(swapped, 500, 5)),
              "start 0; bit 8 from 9; bit 9 from 8; 500 held for 5 at 501");
}

}  // namespace

namespace {

// The steps the toggle rates point to, a stuck bit's rate passed over: each sample
// twice with bit 0 or bit 5 stuck is among them (a ramp's bit 0 stuck reads as each four
// times as well), and every other with bit 3 stuck.
TEST(clock_relation, stuck_bit_passed_over)
{
    const samples r = ramp(4096);
    struct rate_case {
        const char* name;
        unsigned stuck;
        bool twice;
        romcheck::clock_step step;
    };
    for (const rate_case c :
         {rate_case{"twice_bit_0", 0, true, {1, 2}}, rate_case{"twice_bit_5", 5, true, {1, 2}},
          rate_case{"every_other_bit_3", 3, false, {2, 1}}}) {
        SCOPED_TRACE(c.name);
        samples capture;
        for (unsigned k = 0; k < 3000; ++k) {
            const auto v = static_cast<std::uint16_t>(r[(100 + k) % r.size()] & ~(1U << c.stuck));
            if (c.twice)
                capture.insert(capture.end(), 2, v);
            else if (k % 2 == 0)
                capture.push_back(v);
        }
        std::array<romcheck::clock_step, 2> steps{};
        const std::size_t n = romcheck::likely_steps(r, capture, 16, steps);
        EXPECT_TRUE(std::any_of(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(n),
                                [&](const romcheck::clock_step step) {
                                    return step.every == c.step.every && step.repeats == c.step.repeats;
                                }));
    }
}

// One seeded property: a random combination of a data path's faults (a start; each
// sample twice, or every other, or neither; two bits crossed, one inverted, one stuck;
// or samples held or missing at random places) planted on each pattern; the diagnosis
// leaves no sample unexplained and has no more findings than were planted: what was
// planted, or an explanation the order ranks at least as well.
struct planted {
    samples capture;
    std::int32_t findings = 0;
    std::string what;
};

planted plant(const samples& rom, std::mt19937& random)
{
    const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    planted p;
    const unsigned start = pick(static_cast<unsigned>(rom.size()));
    const unsigned cross = pick(15);  // bits cross and cross + 1
    const unsigned invert = pick(16);
    const unsigned stuck = pick(16);
    const bool crossed = pick(2) == 0;
    const bool inverted = pick(2) == 0 && invert != cross && invert != cross + 1;
    const bool stuck_bit = pick(3) == 0 && stuck != cross && stuck != cross + 1 && stuck != invert;
    const auto change = [&](std::uint16_t v) {
        unsigned out = v;
        if (crossed)
            out =
                (out & ~(3U << cross)) | (v >> cross & 1U) << (cross + 1) | (v >> (cross + 1) & 1U) << cross;
        if (inverted)
            out ^= 1U << invert;
        if (stuck_bit)
            out &= ~(1U << stuck);
        return static_cast<std::uint16_t>(out);
    };
    p.findings = (crossed ? 2 : 0) + (inverted ? 1 : 0) + (stuck_bit ? 1 : 0);
    p.what = "start " + std::to_string(start) + (crossed ? " crossed " + std::to_string(cross) : "") +
             (inverted ? " inverted " + std::to_string(invert) : "") +
             (stuck_bit ? " stuck " + std::to_string(stuck) : "");
    const unsigned clock = pick(4);  // 0, 1: as one; 2: each twice; 3: every other
    samples s = played(rom, start, 3000, change);
    if (clock == 2) {
        samples twice;
        for (const std::uint16_t v : s)
            twice.insert(twice.end(), 2, v);
        s = twice;
        p.what += " twice";
        ++p.findings;
    } else if (clock == 3) {
        samples taken;
        for (std::size_t i = 0; i < s.size(); i += 2)
            taken.push_back(s[i]);
        s = taken;
        p.what += " every other";
        ++p.findings;
    } else {
        // Holds and misses at places past the first 64 and apart.
        const unsigned skips = pick(3);
        for (unsigned k = 0; k < skips; ++k) {
            const unsigned at = 64 + static_cast<unsigned>(k * (s.size() - 128) / 3) + pick(200);
            const unsigned count = 1 + pick(4);
            s = pick(2) == 0 ? held(s, at, count) : without(s, at, count);
            ++p.findings;
        }
        p.what += " " + std::to_string(skips) + " skips";
    }
    p.capture = s;
    return p;
}

TEST(data_path, planted_at_random)
{
    std::mt19937 random(20270104);
    const std::array<std::pair<const char*, samples>, 4> patterns{
        {{"ramp", ramp(4096)}, {"pairs", pairs(4096)}, {"tone", tone(4096)}, {"short_ramp", ramp(1024)}}};
    int wrong = 0;
    for (int round = 0; round < 40; ++round)
        for (const auto& [name, rom] : patterns) {
            const planted p = plant(rom, random);
            ASSERT_GE(romcheck::explain(rom, p.capture, 16, found), 1U);
            if (found[0].unexplained == 0 && found[0].findings <= p.findings)
                continue;
            ADD_FAILURE() << name << ", planted " << p.what << " (" << p.findings
                          << " findings): " << described(found[0]);
            ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
