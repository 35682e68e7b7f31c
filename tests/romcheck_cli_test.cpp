// romcheck on captures with a fault planted in them: each fault found and named in the
// data path's words, none on a clean capture; the JSON form; wrong use and damaged
// VCDs refused with their line, exit status 2.
#include "scratch_project.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::bits_reversed;
using testing_support::lines_of;
using testing_support::run_in;
using testing_support::scratch_project;
using testing_support::write_file;

// The three program paths come from macros that this file does not define, so whatever builds the
// test has to supply ROMCHECK, ROMWEAVE and SAMPGEN. Every test below runs romcheck as a separate
// process and judges it by its exit status and its text. Only two tests also run sampgen and
// romweave, to have a real ROM image to read.
const std::string romcheck = ROMCHECK;
const std::string romweave = ROMWEAVE;
const std::string sampgen = SAMPGEN;
// Runs given this option have standard error in their out as well. The cases of exit status 2 need
// it, since their message is compared through out. A run without it compares what romcheck says on
// standard output alone, as the JSON tests do.
const testing_support::run_options with_errors{.errors_too = true};

using samples = std::vector<unsigned>;

// Sample i is 8000 + i in hexadecimal, kept to 16 bits, so the ramp comes round after 65536
// samples: sample 32768 is 0000, and ramp(131072) holds every value twice. In a short ramp the
// upper bits stand still. In ramp(1024), 8000 to 83ff, only bits 0 to 9 change, which decides the
// faults that can be told apart on it.
samples ramp(unsigned count)
{
    samples s;
    for (unsigned i = 0; i < count; ++i)
        s.push_back((0x8000 + i) & 0xffff);
    return s;
}

// Each value is followed by its own mirror image, so both ends of the sample move even in a short
// table. For i = 2 the pair is 8002 and 4001. With 2048 samples, i runs to 1023: the plain values
// move bits 0 to 9 and the mirrored ones bits 6 to 15, so no bit stands still. count should be
// even, as an odd one gives one sample fewer, and at most 65536, past which 8000 + i no longer
// fits 16 bits.
samples pairs(unsigned count)
{
    samples s;
    for (unsigned i = 0; i < count / 2; ++i) {
        s.push_back(0x8000 + i);
        s.push_back(bits_reversed(0x8000 + i));
    }
    return s;
}

// One period of a sine fills the table, so that played in a loop it joins up with itself. The
// values run from 32768 - 30000 = 2768 to 32768 + 30000 = 62768, and so fit 16 bits without a
// mask.
samples sine(unsigned count)
{
    samples s;
    // M_PI comes early in the product, so all of it is done in double. Dividing i by count first,
    // as whole numbers, would give 0 for each sample.
    for (unsigned i = 0; i < count; ++i)
        s.push_back(static_cast<unsigned>(std::lround(0x8000 + 30000 * std::sin(2 * M_PI * i / count))));
    return s;
}

// Writes the sample text that romcheck reads: four hexadecimal digits and a line end for each
// sample, leading zeros kept. The expected messages lean on the fixed width, taking substr(0, 4)
// of one sample's text to get its digits without the line end.
std::string text_of(const samples& s)
{
    std::string text;
    for (const unsigned v : s) {
        // A 16-bit sample needs 6 of these bytes: four digits, the line end and the closing zero.
        char line[8];
        std::snprintf(line, sizeof line, "%04x\n", v);
        text += line;
    }
    return text;
}

// What reaches the DAC from ROM sample start on, count samples, the ROM in a loop; the
// lanes of each word through lane_mask (each place p carries lane p ^ lane_mask).
samples played(const samples& rom, unsigned start, unsigned count, unsigned lane_mask = 0)
{
    // rom must not be empty, since its size divides the position. With a lane_mask other than 0
    // its size must also be a multiple of 16, or a lane of the last, broken word could be read
    // from past the end. With mask 0 a table of any length will do, as the sine of 1000 samples in
    // the JSON test.
    samples s;
    for (unsigned k = 0; k < count; ++k) {
        const unsigned p = (start + k) % rom.size();
        // The upper bits of p choose the word of 16 and the low four bits the lane, and only the
        // lane is changed by the mask. With mask 15 the lanes run backwards: p = 32 reads sample
        // 47, and p = 33 sample 46. With mask 8 the halves change places: p = 0 reads sample 8,
        // and p = 8 sample 0.
        s.push_back(rom[(p & ~15U) | ((p & 15U) ^ lane_mask)]);
    }
    return s;
}

// Passes each sample through a function that stands for the wiring between ROM and DAC. The
// samples are taken by value, so the caller's own stay as they were and one table can serve
// several faults.
samples through(samples s, const std::function<unsigned(unsigned)>& wire)
{
    // The mask lets a wire function shift bits out at the top without clearing them itself.
    // Swapping the bytes of 8001 as v >> 8 | v << 8 gives 800180, and the mask leaves 0180.
    for (unsigned& v : s)
        v = wire(v) & 0xffff;
    return s;
}

// Gives bit b of v as 0 or 1, ready to be shifted to another place. Bits 4 and 5 are crossed by
// clearing both with ~0x30 and putting back bit(v, 4) << 5 and bit(v, 5) << 4.
unsigned bit(unsigned v, int b)
{
    return (v >> b) & 1U;
}

// One planted fault: the ROM, what was captured of it, and what romcheck must answer. status is 0
// where the capture is the ROM in order and 1 where something was found. The order of lines is not
// checked, only that each is there.
struct fault_case {
    const char* name;
    samples rom;
    samples capture;
    int status;
    std::vector<std::string> lines;  // each of them said, or the start of a line said
};

// True where a line of said begins with line. Expected lines can therefore stop short of a part
// that is not of interest, but a short one also accepts more: "capture bit 4 carries ROM bit 5" is
// found in a line that goes on with ", inverted" too. Where a message has to be exact, compare the
// whole text, as says_exactly does.
bool said_line(const std::vector<std::string>& said, const std::string& line)
{
    return std::any_of(said.begin(), said.end(), [&](const std::string& s) { return s.starts_with(line); });
}

// Builds the table of captures and the words expected for them. The positions in those words
// follow from the start given to played and from the index where the capture is changed, so a
// change to one of these numbers needs the same sum done again in the expected line.
std::vector<fault_case> fault_cases()
{
    const samples ramp1k = ramp(1024);
    const samples pairs2k = pairs(2048);
    const samples sine4k = sine(4096);
    // Capture sample 1000 would have been ROM sample (300 + 1000) % 1024 = 276, the one the
    // message must name. Taking it out leaves 2999 samples.
    samples missing = played(ramp1k, 300, 3000);
    missing.erase(missing.begin() + 1000);
    // The new sample 500 is a copy of sample 499, which is ROM sample 100 + 499 = 599. The insert
    // may take its value from the very vector it changes, as the standard library allows for this.
    samples repeated = played(sine4k, 100, 3000);
    repeated.insert(repeated.begin() + 500, repeated[499]);
    // Samples 700, 701 and 702 go, the end of the erased range not being part of it. They are ROM
    // samples 800 to 802, as the capture starts at 100.
    samples three_missing = played(sine4k, 100, 3000);
    three_missing.erase(three_missing.begin() + 700, three_missing.begin() + 703);
    // With a start of 0 and no wrap, a capture index is its ROM index too, so both numbers in the
    // message are 1234. The XOR turns over bits 2 and 10 of that one sample, which no rule about
    // bits, lanes or places can account for.
    samples glitch = played(sine4k, 0, 3000);
    glitch[1234] ^= 0x0404;
    // Copied after the first fault was planted, so it holds that one and two more, which makes the
    // "2 more disagree" of its message.
    samples glitches = glitch;
    glitches[2000] ^= 1;
    glitches[2500] ^= 1;
    // Five more copies of sample 699 go in as samples 700 to 704, and the capture grows from 2000
    // to 2005 samples. The expected answer is a single line for the five, not five repeats.
    samples held = played(pairs2k, 0, 2000);
    held.insert(held.begin() + 700, 5, held[699]);
    // The tone for 1400 samples, then 1600 of noise: under half agree.
    samples astray = played(sine4k, 30, 3000);
    // A fixed seed makes the noise the same on each run, and with it the percentage in the
    // expected line. The 1400 good samples of 3000 are 46.7%, which is where "no more than 47%"
    // comes from.
    std::uint32_t state = 99;
    for (std::size_t k = 1400; k < astray.size(); ++k) {
        // The arithmetic is on 32 unsigned bits and wraps by definition. The upper 16 bits become
        // the sample, so it needs no mask.
        state = state * 1664525U + 1013904223U;
        astray[k] = state >> 16;
    }
    // Several faults in one capture. The lanes are reversed, bits 3 and 4 are crossed and bit 7 is
    // held at 1, before a sample is taken out and another repeated. The start of 77 is lane 13 of
    // the word at 64, and 13 ^ 15 = 2, so the message must say ROM sample 66.
    samples all_at_once = through(played(pairs(8192), 77, 16384, 15), [](unsigned v) {
        return (v & ~0x18U) | bit(v, 3) << 4 | bit(v, 4) << 3 | 0x80U;
    });
    // The sample taken out is at place 5077 of the ROM, lane 5 of the word at 5072. Reversed that
    // is lane 10, ROM sample 5082.
    all_at_once.erase(all_at_once.begin() + 5000);
    // This has to come after the erase, which has moved the later samples down by one. Sample 8999
    // is now the one played at k = 9000: place 9077 - 8192 = 885, lane 5 of the word at 880, and
    // reversed ROM sample 890. One sample out and one in leave the length at 16384.
    all_at_once.insert(all_at_once.begin() + 9000, all_at_once[8999]);
    // How some expected numbers come about: lanes_reversed starts at place 32, whose lane 0 reads
    // lane 15, ROM sample 47. sine_wraps plays 10000 samples from 4000 and so passes the end of
    // its 4096 three times. In range_moved, v >> 4 leaves nothing for capture bits 12 to 15, so
    // the first of them is reported stuck at 0. ramp_top_bit_alike has status 0, because a start
    // at 100 + 32768 = 32868 accounts for it with no fault at all; the inverted bit is then only
    // named as another reading.
    return {
        {"ramp_clean",
         ramp1k,
         played(ramp1k, 300, 3000),
         0,
         {"the capture is the ROM in order: 3000 samples from ROM sample 300"}},
        {"pairs_clean",
         pairs2k,
         played(pairs2k, 0, 2048),
         0,
         {"the capture is the ROM in order: 2048 samples from ROM sample 0"}},
        {"sine_wraps",
         sine4k,
         played(sine4k, 4000, 10000),
         0,
         {"the capture is the ROM in order: 10000 samples from ROM sample 4000"}},
        {"sine_short",
         sine4k,
         played(sine4k, 1234, 20),
         0,
         {"the capture is the ROM in order: 20 samples from ROM sample 1234"}},
        {"top_bit",
         sine4k,
         through(played(sine4k, 10, 4096), [](unsigned v) { return v ^ 0x8000; }),
         1,
         {"the capture starts at ROM sample 10 and holds 4096 samples",
          "the top bit is inverted: offset binary read as two's complement"}},
        {"all_reversed",
         sine4k,
         through(played(sine4k, 0, 4096), bits_reversed),
         1,
         {"the bits are reversed: capture bit 0 carries ROM bit 15, and bit 15 ROM bit 0"}},
        {"bytes_swapped",
         sine4k,
         through(played(sine4k, 0, 4096), [](unsigned v) { return v >> 8 | v << 8; }),
         1,
         {"the two bytes are swapped: capture bits 0-7 carry ROM bits 8-15, and 8-15 carry 0-7"}},
        {"two_bits_swapped",
         pairs2k,
         through(played(pairs2k, 0, 2048),
                 [](unsigned v) { return (v & ~0x30U) | bit(v, 4) << 5 | bit(v, 5) << 4; }),
         1,
         {"capture bit 4 carries ROM bit 5", "capture bit 5 carries ROM bit 4"}},
        {"bit_inverted",
         sine4k,
         through(played(sine4k, 0, 4096), [](unsigned v) { return v ^ 4; }),
         1,
         {"capture bit 2 carries ROM bit 2, inverted"}},
        {"stuck_at_1",
         ramp1k,
         through(played(ramp1k, 0, 1024), [](unsigned v) { return v | 0x20; }),
         1,
         {"capture bit 5 is stuck at 1"}},
        {"stuck_at_0",
         pairs2k,
         through(played(pairs2k, 0, 2048), [](unsigned v) { return v & ~0x200U; }),
         1,
         {"capture bit 9 is stuck at 0"}},
        {"lanes_reversed",
         pairs2k,
         played(pairs2k, 32, 2048, 15),
         1,
         {"the capture starts at ROM sample 47 and holds 2048 samples",
          "the samples of each word arrive reversed in each word of 16"}},
        {"lane_halves",
         sine4k,
         played(sine4k, 0, 4096, 8),
         1,
         {"the samples of each word arrive with the two halves of 8 swapped"}},
        {"missing",
         ramp1k,
         missing,
         1,
         {"the capture starts at ROM sample 300 and holds 2999 samples",
          "ROM sample 276 is missing before capture sample 1000; the rest then agrees"}},
        {"three_missing",
         sine4k,
         three_missing,
         1,
         {"3 ROM samples from sample 800 are missing before capture sample 700; the rest then agrees"}},
        {"repeated",
         sine4k,
         repeated,
         1,
         {"capture sample 500 repeats ROM sample 599; the rest then agrees"}},
        {"unexplained",
         sine4k,
         glitch,
         1,
         {"capture sample 1234 (ROM sample 1234) is not explained: expected " +
          text_of({sine4k[1234]}).substr(0, 4) + ", seen " + text_of({sine4k[1234] ^ 0x0404}).substr(0, 4) +
          "; no other sample disagrees"}},
        {"three_unexplained",
         sine4k,
         glitches,
         1,
         {"capture sample 1234 (ROM sample 1234) is not explained: expected " +
          text_of({sine4k[1234]}).substr(0, 4) + ", seen " + text_of({sine4k[1234] ^ 0x0404}).substr(0, 4) +
          "; 2 more disagree"}},
        // A stalled DAC: one sample held, one finding.
        {"held",
         pairs2k,
         held,
         1,
         {"the capture starts at ROM sample 0 and holds 2005 samples",
          "ROM sample 699 is held for 5 extra samples at capture sample 700; the rest then agrees"}},
        // A 12-bit DAC on ROM bits 15:4, read as 16 bits: the range that moved is one line.
        {"range_moved",
         pairs2k,
         through(played(pairs2k, 0, 2048), [](unsigned v) { return v >> 4; }),
         1,
         {"capture bits 0-11 carry ROM bits 4-15", "capture bit 12 is stuck at 0"}},
        // The ramp's bit 12 never changes: inverted, it is also a bit stuck at 1.
        {"unchanging_inverted",
         ramp1k,
         through(played(ramp1k, 0, 1024), [](unsigned v) { return v ^ 0x1000; }),
         1,
         {"capture bit 12 carries ROM bit 12, inverted",
          "capture bit 12 never changes: the capture can't tell ROM bit 12 inverted from a bit stuck at 1"}},
        {"all_at_once",
         pairs(8192),
         all_at_once,
         1,
         {"the capture starts at ROM sample 66 and holds 16384 samples", "capture bit 3 carries ROM bit 4",
          "capture bit 4 carries ROM bit 3", "capture bit 7 is stuck at 1",
          "the samples of each word arrive reversed in each word of 16",
          "ROM sample 5082 is missing before capture sample 5000; the rest then agrees",
          "capture sample 9000 repeats ROM sample 890; the rest then agrees"}},
        // A ramp of 64k: its top bit inverted is the same capture as a start 32768 on.
        // Data that don't follow the ROM get one line, and no finding.
        {"astray",
         sine4k,
         astray,
         1,
         {"the capture does not follow the ROM: no start or bit map makes more than 47% of its samples "
          "agree"}},
        {"ramp_top_bit_alike",
         ramp(65536),
         through(played(ramp(65536), 100, 65536), [](unsigned v) { return v ^ 0x8000; }),
         0,
         {"the capture is the ROM in order: 65536 samples from ROM sample 32868",
          "the capture can't tell this from a start at 100, top bit inverted"}},
    };
}

// Runs romcheck once for each planted fault, in one project whose two files are written anew each
// time. The checks are EXPECTs, so a case that fails does not keep the later ones from running,
// and the trace says which case it was.
TEST(romcheck, finds_each_planted_fault)
{
    const scratch_project project;
    for (const fault_case& c : fault_cases()) {
        SCOPED_TRACE(c.name);
        write_file(project.work() / "rom.txt", text_of(c.rom));
        write_file(project.work() / "capture.txt", text_of(c.capture));
        // Standard error is taken in so that, should romcheck refuse a file, the reason shows in
        // the failure message.
        const auto checked = run_in(project.work(), romcheck, {"rom.txt", "capture.txt"}, with_errors);
        EXPECT_EQ(checked.status, c.status) << checked.out;
        const std::vector<std::string> said = lines_of(checked.out);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(said_line(said, line)) << "not said: " << line << "\n" << checked.out;
        // Once the capture is found not to follow the ROM, a list of findings would mean nothing,
        // so this line must stand alone.
        if (said_line(said, "the capture does not follow the ROM")) {
            EXPECT_EQ(said.size(), 1U) << checked.out;
        }
        // A clean capture: the verdict, and at most what else would fit as well.
        for (std::size_t i = 1; c.status == 0 && i < said.size(); ++i)
            EXPECT_TRUE(said[i].starts_with("the capture can't tell this from ")) << checked.out;
    }
}

// What romcheck says, line for line and nothing more: a sample held, and a DAC clocked
// twice as fast with two bits swapped.
TEST(romcheck, says_exactly)
{
    // Here the whole output is compared, so a line too many, a changed word or another order fails
    // the test. finds_each_planted_fault would let these pass, as it looks only for the beginnings
    // of lines.
    const scratch_project project;
    const samples tone = sine(4096);
    write_file(project.work() / "rom.txt", text_of(tone));
    // As in the case named repeated: the copy of sample 499 is ROM sample 599, and the capture is
    // 3001 samples long.
    samples held = played(tone, 100, 3000);
    held.insert(held.begin() + 500, held[499]);
    // Each of 1500 samples is put in twice, as seen by a capture clock of double the speed, which
    // makes 3000. Bits 3 and 4 are crossed on top, so the rate and the wiring both have to be
    // found for the samples to agree.
    samples twice;
    for (const unsigned v : played(tone, 100, 1500)) {
        const unsigned swapped = (v & ~0x18U) | bit(v, 3) << 4 | bit(v, 4) << 3;
        twice.insert(twice.end(), 2, swapped);
    }
    write_file(project.work() / "held.txt", text_of(held));
    write_file(project.work() / "twice.txt", text_of(twice));
    const auto said_of_held = run_in(project.work(), romcheck, {"rom.txt", "held.txt"});
    EXPECT_EQ(said_of_held.status, 1);
    EXPECT_EQ(said_of_held.out,
              "the capture starts at ROM sample 100 and holds 3001 samples\n"
              "capture sample 500 repeats ROM sample 599; the rest then agrees\n");
    const auto said_of_twice = run_in(project.work(), romcheck, {"rom.txt", "twice.txt"});
    EXPECT_EQ(said_of_twice.status, 1);
    EXPECT_EQ(said_of_twice.out,
              "the capture starts at ROM sample 100 and holds 3000 samples\n"
              "each ROM sample arrives 2 times: the capture's clock runs 2 times the ROM's\n"
              "capture bit 3 carries ROM bit 4\n"
              "capture bit 4 carries ROM bit 3\n");
    // One bit a sample late, of a tone of 7 periods in the loop.
    samples tone7;
    // Seven periods lie in the 4096 samples, so the table still joins up with itself when played
    // in a loop. The product begins with a double, as in sine, and i is never divided as a whole
    // number.
    for (unsigned i = 0; i < 4096; ++i)
        tone7.push_back(
            static_cast<unsigned>(std::lround(0x8000 + 30000 * std::sin(2 * M_PI * 7 * i / 4096))));
    // now and before are the same playing, one ROM sample apart: now[0] is ROM sample 100 and
    // before[0] is 99. Starting the second at 99 gives even the first captured sample a sample
    // before it to take the late bit from.
    const samples now = played(tone7, 100, 3000);
    const samples before = played(tone7, 99, 3000);
    samples late;
    // Bit 12 comes from the sample before and the other 15 bits from the present one.
    for (std::size_t k = 0; k < now.size(); ++k)
        late.push_back((now[k] & ~0x1000U) | (before[k] & 0x1000U));
    write_file(project.work() / "tone7.txt", text_of(tone7));
    write_file(project.work() / "late.txt", text_of(late));
    const auto said_of_late = run_in(project.work(), romcheck, {"tone7.txt", "late.txt"});
    EXPECT_EQ(said_of_late.status, 1);
    EXPECT_EQ(said_of_late.out,
              "the capture starts at ROM sample 100 and holds 3000 samples\n"
              "capture bit 12 arrives one sample late\n");
    // The same capture in JSON: the ROM moves half a sample for each captured one, given as the
    // number 0.5 and as the exact ratio 1 to 2. The search text spans two lines, so it also fixes
    // that the two keys follow one another.
    const auto json = run_in(project.work(), romcheck, {"--json", "rom.txt", "twice.txt"});
    EXPECT_NE(json.out.find("  \"step\": 0.5,\n  \"step_ratio\": [1, 2],\n"), std::string::npos) << json.out;
}

// The 128k ramp holds every value twice; a ROM image read with its define file.
TEST(romcheck, rom_image_with_define)
{
    // Takes the whole path of a 128k ROM: sampgen makes the samples, romweave the image and its
    // define file, and romcheck gets all three arguments. The expected capture is not read from
    // these files but made by ramp, so the programs are held to a ramp worked out apart from them.
    const scratch_project project;
    // These are ASSERTs, as there is no image to check if either program fails.
    ASSERT_EQ(run_in(project.work(), sampgen, {"128k"}).status, 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"128ktsp"}).status, 0);
    write_file(project.work() / "capture.txt", text_of(played(ramp(131072), 5000, 131072)));
    const auto checked =
        run_in(project.work(), romcheck,
               {project.rom_image().string(), "capture.txt", project.define_file().string()});
    EXPECT_EQ(checked.status, 0);
    // The values come round every 65536 samples, so a start at 5000 + 65536 = 70536 plays the same
    // capture. A start at 5000 + 32768 = 37768 differs from it in the top bit alone. The capture
    // is still clean: the first line gives the lowest start and the second tells of the others.
    const std::vector<std::string> said = lines_of(checked.out);
    // Checked with ASSERT, because said[1] is read below.
    ASSERT_EQ(said.size(), 2U) << checked.out;
    EXPECT_EQ(said[0], "the capture is the ROM in order: 131072 samples from ROM sample 5000");
    // Up to three others, in as many words as fit 80 columns, and the rest counted.
    EXPECT_TRUE(
        said[1].starts_with("the capture can't tell this from a start at 70536; a start at 37768; and "))
        << said[1];
    EXPECT_LE(said[1].size(), 80U);
}

// A capture as dense as sample text can be, a digit and a line end a sample, fits the
// room romcheck makes for it from the file's size.
TEST(romcheck, densest_capture)
{
    // Each sample takes two bytes here, a digit and a line end, so the file's 256 bytes hold 128
    // samples. Room reckoned at the usual five bytes a sample would be for 51 only.
    const scratch_project project;
    std::string rom;
    std::string capture;
    // The 16 digits repeat 8 times, so a start at 16 or 32 fits as well as one at 0. The check
    // below therefore asks for status 0 and for the beginning of the output, and leaves open what
    // follows the first line.
    for (int i = 0; i < 128; ++i) {
        rom += "fedcba9876543210"[i % 16];
        rom += '\n';
    }
    capture = rom;
    write_file(project.work() / "rom.txt", rom);
    write_file(project.work() / "capture.txt", capture);
    const auto checked = run_in(project.work(), romcheck, {"rom.txt", "capture.txt"}, with_errors);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_TRUE(checked.out.starts_with("the capture is the ROM in order: 128 samples from ROM sample 0"))
        << checked.out;
}

// Up to 16 places where samples are missing are each said; past them, how many more.
TEST(romcheck, places_shown)
{
    // Tries both sides of the limit. With 16 missing samples there are 16 lines and no more, and
    // with 17 there are still 16 and one that counts the rest.
    const scratch_project project;
    const samples sine4k = sine(4096);
    write_file(project.work() / "rom.txt", text_of(sine4k));
    for (const unsigned places : {16U, 17U}) {
        SCOPED_TRACE(places);
        samples capture = played(sine4k, 0, 4000);
        // Works from the last place to the first, so an erase never moves a place still to come,
        // and the ROM samples taken out are exactly 200, 400, 600 and so on. Counting upwards, the
        // second erase would hit ROM sample 401, the first having moved it down to 400. The last
        // place, 200 * 17 = 3400, is within the 4000 samples.
        for (unsigned i = places; i > 0; --i)
            capture.erase(capture.begin() + std::ptrdiff_t{200} * i);
        write_file(project.work() / "capture.txt", text_of(capture));
        const auto checked = run_in(project.work(), romcheck, {"rom.txt", "capture.txt"});
        EXPECT_EQ(checked.status, 1);
        const std::vector<std::string> said = lines_of(checked.out);
        // The lines on missing samples begin with the ROM's sample number, while the line on the
        // start and the one that counts the rest begin otherwise, so this count is that of the
        // places shown.
        const auto missing = std::count_if(said.begin(), said.end(), [](const std::string& line) {
            return line.starts_with("ROM sample ");
        });
        EXPECT_EQ(missing, 16) << checked.out;
        EXPECT_EQ(said_line(said, "and "), places == 17) << checked.out;
        if (places == 17) {
            EXPECT_TRUE(said_line(said, "and 1 more places where samples are missing or repeated"))
                << checked.out;
        }
    }
}

// Without the define file, a ROM image plays all its words: a capture that loops round
// the data lines meets the range's fill after them, and is told so; with the define
// file it is the ROM in order. A ROM image of data lines only has no such end.
TEST(romcheck, past_the_data_lines)
{
    // The 4k set fills 4096 / 16 = 256 of the image's 8192 words. The capture starts at 1000 and
    // so goes back to ROM sample 0 at its sample 3096, where an image read without its define file
    // goes on into the fill.
    const scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"4k"}).status, 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"4ktsp"}).status, 0);
    write_file(project.work() / "capture.txt", text_of(played(ramp(4096), 1000, 8000)));
    const std::string image = project.rom_image().string();
    const auto looped = run_in(project.work(), romcheck, {image, "capture.txt"});
    EXPECT_EQ(looped.status, 1);
    // at is used in place of [], so that output with too few lines ends the test with an exception
    // and not with a read past the end.
    EXPECT_EQ(lines_of(looped.out).at(0), "the capture starts at ROM sample 1000 and holds 8000 samples");
    EXPECT_EQ(
        lines_of(looped.out).at(1),
        "the capture runs past the ROM image's 4096 samples of data lines; give DEFINE to check the loop");
    const auto json = run_in(project.work(), romcheck, {"--json", image, "capture.txt"});
    EXPECT_NE(json.out.find("\"match\": false,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"past_data_lines\": 4096,"), std::string::npos) << json.out;
    // Every explanation said is the loop's: none has the fill's stuck bit.
    EXPECT_EQ(json.out.find("stuck"), std::string::npos) << json.out;
    // The only thing added is the define file, which gives the length of the loop. The same
    // capture now has status 0 and 8000 samples in order.
    const auto defined =
        run_in(project.work(), romcheck, {image, "capture.txt", project.define_file().string()});
    EXPECT_EQ(defined.status, 0);
    EXPECT_EQ(lines_of(defined.out).at(0),
              "the capture is the ROM in order: 8000 samples from ROM sample 1000");
    // The same ROM with every word a data line: the fill is part of it, and a fault.
    std::string spelled = "WIDTH=256;\nDEPTH=8192;\nCONTENT BEGIN\n";
    // Spells out each of the 8192 words on a line of its own. Words 0 to 255 hold the ramp and the
    // others are written as zeros, so the contents equal those of the image above and only the way
    // they are written differs.
    for (unsigned w = 0; w < 8192; ++w) {
        std::string value(64, '0');
        if (w < 256)
            for (unsigned lane = 0; lane < 16; ++lane) {
                char sample[5];
                std::snprintf(sample, sizeof sample, "%04x", 0x8000 + 16 * w + lane);
                // Lane 0 is the rightmost four digits of a word and lane 15 the leftmost. In word
                // 1, lane 0 is 8010 and goes to digit 60, and lane 15 is 801f and goes to digit 0.
                // The largest value, 8fff in word 255, still has four digits, so the text keeps
                // its 64.
                value.replace(std::size_t{4} * (15 - lane), 4, sample);
            }
        char address[8];
        std::snprintf(address, sizeof address, "%x", w);
        spelled += std::string{address} + " : " + value + ";\n";
    }
    write_file(project.work() / "spelled.mif", spelled + "END;\n");
    // Zeros written out as data count as samples of the ROM, so the capture's return to ROM sample
    // 0 is a fault like any other. Status 1 stays, but the hint about DEFINE must be gone and
    // past_data_lines must be null.
    const auto whole = run_in(project.work(), romcheck, {"--json", "spelled.mif", "capture.txt"});
    EXPECT_EQ(whole.status, 1);
    const auto said = run_in(project.work(), romcheck, {"spelled.mif", "capture.txt"});
    EXPECT_EQ(said.out.find("runs past"), std::string::npos) << said.out;
    EXPECT_NE(whole.out.find("\"past_data_lines\": null,"), std::string::npos) << whole.out;
    // Its first 256 words alone, the rest named by no entry (zero): they end there too.
    const std::string first_words = spelled.substr(0, spelled.find("\n100 : "));
    // The cut was made at the line end before address 100, hexadecimal for 256, so that line end
    // is missing from first_words and is put back here before END. The header still says 8192
    // words.
    write_file(project.work() / "short.mif", first_words + "\nEND;\n");
    const auto named = run_in(project.work(), romcheck, {"--json", "short.mif", "capture.txt"});
    EXPECT_NE(named.out.find("\"past_data_lines\": 4096,"), std::string::npos) << named.out;
}

// A table of narrower samples, as a DDS's 12-bit sine table: its width is the capture's
// full width, a fault in it named on its own bits; a capture past those bits, and
// --bits past them, refused.
TEST(romcheck, narrow_table)
{
    // One loop makes the table and three captures of it, so sample a is the same value in all
    // four: as it is, with bits 10 and 11 crossed, and with a bit set that a 12-bit sample does
    // not have.
    const scratch_project project;
    std::string table = "WIDTH=12;\nDEPTH=1024;\nCONTENT BEGIN\n";
    std::string capture;
    std::string swapped;  // bits 10 and 11 crossed
    std::string wider;
    for (unsigned a = 0; a < 1024; ++a) {
        // The modulus keeps the values to 12 bits, beginning 1, 41, 87 for a = 0, 1, 2.
        const unsigned v = (a * 37 + a * a * 3 + 1) % 4096;
        // Bits 0 to 9 stay in place and the two upper ones change places: 400 becomes 800 and 800
        // becomes 400.
        const unsigned crossed = (v & 0x3ff) | (v >> 11 & 1) << 10 | (v >> 10 & 1) << 11;
        char line[32];
        std::snprintf(line, sizeof line, "%x : %03x;\n", a, v);
        table += line;
        std::snprintf(line, sizeof line, "%03x\n", v);
        capture += line;
        std::snprintf(line, sizeof line, "%03x\n", crossed);
        swapped += line;
        // Setting bit 12 makes each sample too wide. The first, 001, becomes 1001, which is why
        // the refusal already names sample 0.
        std::snprintf(line, sizeof line, "%04x\n", v | 0x1000);
        wider += line;
    }
    write_file(project.work() / "dds.mif", table + "END;\n");
    write_file(project.work() / "capture.txt", capture);
    write_file(project.work() / "swapped.txt", swapped);
    write_file(project.work() / "wider.txt", wider);
    struct table_case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    // said is the entire output in each case, refusals included. The last row shows that the limit
    // for --bits comes from the table read, 11 down to 0, although 15:4 is a good value with
    // samples of 16 bits.
    const std::vector<table_case> cases{
        {{"dds.mif", "capture.txt"}, 0, "the capture is the ROM in order: 1024 samples from ROM sample 0\n"},
        {{"dds.mif", "swapped.txt"},
         1,
         "the capture starts at ROM sample 0 and holds 1024 samples\n"
         "capture bit 10 carries ROM bit 11\n"
         "capture bit 11 carries ROM bit 10\n"},
        {{"dds.mif", "wider.txt"},
         2,
         "wider.txt: sample 0 is 1001, more than the 12 bits of the ROM's samples\n"},
        {{"--bits", "15:4", "dds.mif", "capture.txt"},
         2,
         "romcheck: dds.mif's samples are 12 bits; --bits takes 11 down to 0\n"},
    };
    for (const table_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto checked = run_in(project.work(), romcheck, c.args, with_errors);
        EXPECT_EQ(checked.status, c.status);
        EXPECT_EQ(checked.out, c.said);
    }
}

// A DAC of fewer bits than a sample, wired to ROM bits HI down to LO: --bits says so.
TEST(romcheck, narrower_bus)
{
    // Makes one ROM and many captures that hold only some of its bits, then gives romcheck the
    // matching --bits. HI:LO stands for HI - LO + 1 bits, 12 for 15:4, and capture bit 0 is ROM
    // bit LO.
    const scratch_project project;
    const samples pairs4k = pairs(4096);
    write_file(project.work() / "rom.txt", text_of(pairs4k));
    write_file(project.work() / "top12.txt",
               text_of(through(played(pairs4k, 100, 4096), [](unsigned v) { return v >> 4; })));
    // The XOR comes after the shift, so it turns over capture bit 3, which is ROM bit 3 + 4 = 7.
    // The message and the JSON below have to number it so.
    write_file(project.work() / "inverted.txt",
               text_of(through(played(pairs4k, 100, 4096), [](unsigned v) { return (v >> 4) ^ 8; })));
    // The shift is done before the mask, which leaves ROM bits 4 to 11 as capture bits 0 to 7, for
    // --bits 11:4.
    write_file(project.work() / "middle8.txt",
               text_of(through(played(pairs4k, 100, 4096), [](unsigned v) { return v >> 4 & 0xff; })));
    write_file(project.work() / "all16.txt", text_of(played(pairs4k, 100, 4096)));
    // The shift leaves two bits, and 3 turns both over. As that is all of the capture's bits, the
    // answer is one line on every bit and not one for each.
    write_file(project.work() / "top2_inverted.txt",
               text_of(through(played(pairs4k, 100, 4096), [](unsigned v) { return (v >> 14) ^ 3; })));
    write_file(project.work() / "sine.txt", text_of(sine(4096)));
    // ROM bits 15:4 onto capture bits 0-11 the other way round.
    write_file(project.work() / "reversed.txt",
               text_of(through(played(sine(4096), 100, 4096), [](unsigned v) {
                   unsigned r = 0;
                   // Capture bit j gets ROM bit 15 - j: bit 0 gets 15 and bit 11 gets 4, the two
                   // pairs that the message names. ROM bits 0 to 3 reach no capture bit.
                   for (int j = 0; j < 12; ++j)
                       r |= bit(v, 15 - j) << j;
                   return r;
               })));
    // Sits on the limit of 12 bits: 0fff is the largest sample that fits and 1000 the first that
    // does not, so the refusal has to name sample 1.
    write_file(project.work() / "wide.txt", "0fff\n1000\n");
    // With one bit there is little to place the capture by, so the expected line for it stops
    // before the number of the start.
    write_file(project.work() / "bit4.txt",
               text_of(through(played(pairs4k, 100, 4096), [](unsigned v) { return v >> 4 & 1U; })));
    std::string bus_vcd = "$var wire 1 ! clk $end\n$var wire 16 \" dac $end\n$enddefinitions $end\n";
    write_file(project.work() / "dump.vcd", bus_vcd + "#0 0! b0 \"\n#5 1!\n#10\n");
    // The top 12 bits of 100 samples, as a 12-bit vector and as 12 pins, one a time unit.
    std::string vector_vcd = "$var wire 12 ! dac $end\n$enddefinitions $end\n";
    std::string pins_vcd;
    // Pin b has the code letter 'a' + b and the name D followed by its number, so D0 is a and D11
    // is l. The values below are written with the same letters, and the two have to stay in step.
    for (int b = 0; b < 12; ++b)
        pins_vcd += "$var wire 1 " + std::string(1, static_cast<char>('a' + b)) + " D" + std::to_string(b) +
                    " $end\n";
    pins_vcd += "$enddefinitions $end\n";
    const samples top = through(played(pairs4k, 100, 100), [](unsigned v) { return v >> 4; });
    // Runs one time further than there are samples. Times 0 to 99 carry values, and time 100
    // stands alone to end the last one: the sampler takes no sample at the very time a dump ends,
    // so without it one sample of the 100 would be lost.
    for (std::size_t t = 0; t <= top.size(); ++t) {
        vector_vcd += "#" + std::to_string(t) + "\n";
        pins_vcd += "#" + std::to_string(t) + "\n";
        // The test on t comes first, so at the extra time top[t] is not read. Bits go from 11
        // down, since a vector's value is written with its highest bit first. The first sample is
        // 8032 >> 4 = 803, so its line is b100000000011 !, and among the pins are 1l for bit 11
        // and 1a for bit 0.
        for (int b = 11; t < top.size() && b >= 0; --b) {
            vector_vcd += b == 11 ? "b" : "";
            vector_vcd += static_cast<char>('0' + bit(top[t], b));
            pins_vcd +=
                std::string(1, static_cast<char>('0' + bit(top[t], b))) + static_cast<char>('a' + b) + "\n";
        }
        // Ends the vector's line with its code, and only where the loop above has begun one.
        vector_vcd += t < top.size() ? " !\n" : "";
    }
    write_file(project.work() / "vector.vcd", vector_vcd);
    write_file(project.work() / "pins.vcd", pins_vcd);
    std::string pin_names;
    // Names the pins as D0,D1 and on to D11, the lowest bit first, which is the order in which
    // --signal takes them.
    for (int b = 0; b < 12; ++b)
        pin_names += (b > 0 ? ",D" : "D") + std::to_string(b);
    struct bits_case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines;
    };
    // Each row begins with --bits and its value, which the trace below uses as args[1]. The two
    // reading pins.vcd and vector.vcd expect the same answer, as both hold the same 100 samples.
    const std::vector<bits_case> cases{
        {{"--bits", "15:4", "rom.txt", "top12.txt"},
         0,
         {"the capture is the ROM in order: 4096 samples from ROM sample 100"}},
        {{"--bits", "15:4", "rom.txt", "inverted.txt"}, 1, {"capture bit 3 carries ROM bit 7, inverted"}},
        {{"--bits", "11:4", "rom.txt", "middle8.txt"},
         0,
         {"the capture is the ROM in order: 4096 samples from ROM sample 100"}},
        // Two bits, both inverted: every bit of the capture.
        {{"--bits", "15:14", "rom.txt", "top2_inverted.txt"}, 1, {"every bit is inverted"}},
        // One bit alone.
        {{"--bits", "4:4", "rom.txt", "bit4.txt"},
         0,
         {"the capture is the ROM in order: 4096 samples from ROM sample "}},
        {{"--bits", "15:0", "rom.txt", "all16.txt"},
         0,
         {"the capture is the ROM in order: 4096 samples from ROM sample 100"}},
        {{"--bits", "15:4", "sine.txt", "reversed.txt"},
         1,
         {"the bits are reversed: capture bit 0 carries ROM bit 15, and bit 11 ROM bit 4"}},
        {{"--bits", "15:4", "rom.txt", "wide.txt"},
         2,
         {"wide.txt: sample 1 is 1000, more than the 12 bits of --bits 15:4"}},
        {{"--bits", "15:4", "--signal", "dac", "--clock", "clk", "rom.txt", "dump.vcd"},
         2,
         {"dump.vcd:2: dac has 16 bits; the capture holds 12"}},
        {{"--bits", "15:4", "--signal", "a,b,c", "--clock", "clk", "rom.txt", "dump.vcd"},
         2,
         {"romcheck: --signal names 3 pins, and --bits 15:4 holds 12"}},
        {{"--bits", "15:4", "--signal", "a,b", "--clock", "clk", "rom.txt", "dump.vcd"},
         2,
         {"romcheck: --signal names 2 pins, and --bits 15:4 holds 12"}},
        {{"--bits", "15:4", "--signal", "dac", "--every", "1", "rom.txt", "vector.vcd"},
         0,
         {"the capture is the ROM in order: 100 samples from ROM sample 100"}},
        {{"--bits", "15:4", "--signal", pin_names, "--every", "1", "rom.txt", "pins.vcd"},
         0,
         {"the capture is the ROM in order: 100 samples from ROM sample 100"}},
    };
    for (const bits_case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const auto checked = run_in(project.work(), romcheck, c.args, with_errors);
        EXPECT_EQ(checked.status, c.status) << checked.out;
        const std::vector<std::string> said = lines_of(checked.out);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(said_line(said, line)) << "not said: " << line << "\n" << checked.out;
    }
    // JSON's bits: one entry a capture bit, numbered as in the ROM.
    const auto json =
        run_in(project.work(), romcheck, {"--json", "--bits", "15:4", "rom.txt", "inverted.txt"});
    // Entry 0 is for capture bit 0 and so names ROM bit 4, and the last names ROM bit 15. Only ROM
    // bit 7 is inverted, capture bit 3 in inverted.txt.
    std::string bits = "[";
    for (int b = 4; b <= 15; ++b)
        bits += std::string{b > 4 ? ", " : ""} + "{\"rom_bit\": " + std::to_string(b) +
                ", \"inverted\": " + (b == 7 ? "true" : "false") + "}";
    EXPECT_NE(json.out.find("\"bits\": " + bits + "],"), std::string::npos) << json.out;
}

// Runs romcheck --json on one ROM and capture in a project of its own, so that calls can't meet
// each other's files. The exit status is not handed on and standard error is left out, so what
// comes back is the JSON alone.
std::string json_of(const samples& rom, const samples& capture)
{
    const scratch_project project;
    write_file(project.work() / "rom.txt", text_of(rom));
    write_file(project.work() / "capture.txt", text_of(capture));
    return run_in(project.work(), romcheck, {"--json", "rom.txt", "capture.txt"}).out;
}

TEST(romcheck, json)
{
    // Three faults, and their order sets the numbers expected. Bit 6 is held at 1, then sample 100
    // is taken out, then bit 0 of sample 2000 is turned over. The erase has moved that one down
    // from k = 2001, so it is ROM sample 10 + 2001 = 2011.
    samples capture = through(played(sine(4096), 10, 3000), [](unsigned v) { return v | 0x40; });
    capture.erase(capture.begin() + 100);
    capture[2000] ^= 1;
    const std::string json = json_of(sine(4096), capture);
    std::string bits = "[";
    for (int b = 0; b < 16; ++b)
        bits += std::string{b > 0 ? ", " : ""} +
                (b == 6 ? "{\"stuck\": 1}" : "{\"rom_bit\": " + std::to_string(b) + ", \"inverted\": false}");
    bits += "]";
    // The whole text is compared, so a new key, another order or other spacing has to be made here
    // too. missing holds places in the capture: 100, not ROM sample 110. The expected value of the
    // unexplained sample is the ROM's with bit 6 already set, as the capture should show it after
    // the stuck bit is allowed for.
    EXPECT_EQ(json,
              "{\n"
              "  \"match\": false,\n"
              "  \"explained\": true,\n"
              "  \"start\": 10,\n"
              "  \"samples\": 2999,\n"
              "  \"skipped\": 0,\n"
              "  \"bits\": " +
                  bits +
                  ",\n"
                  "  \"findings\": [{\"kind\": \"stuck\", \"line\": \"capture bit 6 is stuck at 1\"}],\n"
                  "  \"step\": 1,\n"
                  "  \"step_ratio\": [1, 1],\n"
                  "  \"late_bits\": [],\n"
                  "  \"flaky\": null,\n"
                  "  \"rom_bits\": [15, 0],\n"
                  "  \"past_data_lines\": null,\n"
                  "  \"lanes\": [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15],\n"
                  "  \"missing\": [100],\n"
                  "  \"repeated\": [],\n"
                  "  \"unexplained\": 1,\n"
                  "  \"first_unexplained\": {\"capture\": 2000, \"rom\": 2011, \"expected\": " +
                  std::to_string(sine(4096)[2011] | 0x40) +
                  ", \"seen\": " + std::to_string((sine(4096)[2011] | 0x40) ^ 1) +
                  "},\n"
                  "  \"alike\": []\n"
                  "}\n");
    // A ROM that is no whole words has no lanes to tell.
    const std::string clean = json_of(sine(1000), played(sine(1000), 0, 1000));
    EXPECT_NE(clean.find("\"match\": true"), std::string::npos) << clean;
    EXPECT_NE(clean.find("\"lanes\": null"), std::string::npos) << clean;
    // A sample held for 3 extra samples: one entry each, as a repeat each.
    samples held = played(pairs(2048), 0, 2000);
    // Three copies of sample 699 become samples 700, 701 and 702. The text output joins such a run
    // in one line, but the JSON lists each.
    held.insert(held.begin() + 700, 3, held[699]);
    const std::string stalled = json_of(pairs(2048), held);
    EXPECT_NE(stalled.find("\"repeated\": [700, 701, 702],"), std::string::npos) << stalled;
    // A capture that does not follow the ROM: not explained, whatever else it says.
    samples astray;
    std::uint32_t state = 7;
    // Noise from the first sample on, of the same kind as in fault_cases but from another seed.
    // Only the explained key is checked, since the other keys mean little for such a capture.
    for (int k = 0; k < 3000; ++k) {
        state = state * 1664525U + 1013904223U;
        astray.push_back(state >> 16);
    }
    EXPECT_NE(json_of(sine(4096), astray).find("  \"explained\": false,\n"), std::string::npos);
    // Each bit finding's kind and line, as the text says it, ROM bits numbered by --bits.
    const std::string crossed =
        json_of(sine(4096), through(played(sine(4096), 0, 3000), [](unsigned v) { return v ^ 0x8000; }));
    // The line in a finding has to be word for word the one that the text output has for an
    // inverted top bit, and the kind is a fixed name for programs to read.
    EXPECT_NE(
        crossed.find("\"findings\": [{\"kind\": \"top_bit_inverted\", \"line\": \"the top bit is inverted: "
                     "offset binary read as two's complement\"}],"),
        std::string::npos)
        << crossed;
}

// A command line and the first line of the answer to it. That line is compared whole, unlike the
// beginnings in fault_case, and lines after it are not looked at.
struct use_case {
    std::vector<std::string> args;
    std::string said;  // the first line on standard error, or of the usage
};

// Wrong use and unreadable inputs: exit status 2 and a line saying why.
TEST(romcheck, wrong_use_or_unreadable)
{
    const scratch_project project;
    write_file(project.work() / "rom.txt", text_of(ramp(1024)));
    write_file(project.work() / "capture.txt", text_of(ramp(10)));
    write_file(project.work() / "bad.txt", "8000\n8001\nzz\n");
    write_file(project.work() / "empty.txt", "");
    write_file(project.work() / "dump.vcd", "$enddefinitions $end\n");
    write_file(project.work() / "rom.mif", "");
    const std::string usage = "usage: romcheck [--json] [--vcd] [--signal NAMES (--clock NAME | --every N)";
    // Options count wherever they stand: rows give them before, between and after the file names,
    // and the answer is the same. What follows an option that needs a value is taken as the value
    // even if it starts with a dash, so --from -1 is a bad number and not an unknown option.
    const std::vector<use_case> cases{
        {{}, usage},
        {{"rom.txt"}, usage},
        {{"rom.txt", "capture.txt", "define.v", "more"}, usage},
        {{"--jsn", "rom.txt", "capture.txt"}, "romcheck: no option --jsn (romcheck --help)"},
        {{"rom.txt", "capture.txt", "--versionx"}, "romcheck: no option --versionx (romcheck --help)"},
        {{"rom.txt", "capture.txt", "-j"}, "romcheck: no option -j (romcheck --help)"},
        {{"rom.txt", "capture.txt", "--signal"}, "romcheck: --signal needs a value"},
        {{"--signal"}, "romcheck: --signal needs a value"},
        {{"--signal", "dac", "--clock", "clk", "rom.txt", "capture.txt"},
         "romcheck: --signal, --clock, --every and --from read a VCD: a capture whose name ends in .vcd, or "
         "any with --vcd"},
        {{"rom.txt", "dump.vcd"},
         "romcheck: a VCD capture needs --signal NAMES and one of --clock NAME or --every N"},
        {{"--signal", "dac", "--clock", "clk", "--every", "1", "rom.txt", "dump.vcd"},
         "romcheck: --clock NAME or --every N, not both"},
        {{"rom.txt", "dump.vcd", "--every", "1", "--clock", "clk", "--signal", "dac"},
         "romcheck: --clock NAME or --every N, not both"},
        {{"--signal", "dac", "rom.txt", "dump.vcd"},
         "romcheck: a VCD capture needs --signal NAMES and one of --clock NAME or --every N"},
        // A ROM image as the capture: swapped, or the capture left out.
        {{"rom.txt", "rom.mif"},
         "romcheck: rom.mif is a ROM image, and the ROM comes first: romcheck rom.mif rom.txt"},
        {{"rom.mif", "rom.mif"},
         "romcheck: rom.mif is a ROM image, not a capture (a sample text file or a VCD)"},
        {{"--signal", "dac", "--every", "0", "rom.txt", "dump.vcd"},
         "romcheck: --every takes a whole number of time units, 1 or more"},
        {{"--signal", "dac", "--every", "1x", "rom.txt", "dump.vcd"},
         "romcheck: --every takes a whole number of time units, 1 or more"},
        {{"--from", "10", "rom.txt", "capture.txt"},
         "romcheck: --signal, --clock, --every and --from read a VCD: a capture whose name ends in .vcd, or "
         "any with --vcd"},
        {{"--vcd", "rom.txt", "capture.txt"},
         "romcheck: a VCD capture needs --signal NAMES and one of --clock NAME or --every N"},
        {{"--signal", "dac", "--every", "1", "--from", "-1", "rom.txt", "dump.vcd"},
         "romcheck: --from takes a whole number of time units, 0 or more"},
        {{"--signal", "dac", "--every", "1", "--from", "", "rom.txt", "dump.vcd"},
         "romcheck: --from takes a whole number of time units, 0 or more"},
        {{"--bits", "15", "rom.txt", "capture.txt"},
         "romcheck: --bits takes HI:LO, the ROM bits the capture holds, from 15 down to 0 (as 15:4)"},
        {{"--bits", "4:15", "rom.txt", "capture.txt"},
         "romcheck: --bits takes HI:LO, the ROM bits the capture holds, from 15 down to 0 (as 15:4)"},
        {{"--bits", "16:4", "rom.txt", "capture.txt"},
         "romcheck: --bits takes HI:LO, the ROM bits the capture holds, from 15 down to 0 (as 15:4)"},
        {{"--bits", "15:-1", "rom.txt", "capture.txt"},
         "romcheck: --bits takes HI:LO, the ROM bits the capture holds, from 15 down to 0 (as 15:4)"},
        {{"--bits", "15:x", "rom.txt", "capture.txt"},
         "romcheck: --bits takes HI:LO, the ROM bits the capture holds, from 15 down to 0 (as 15:4)"},
        {{"--signal", "a,,b", "--every", "1", "rom.txt", "dump.vcd"},
         "romcheck: --signal names 1 to 16 signals, separated by commas"},
        {{"--signal", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", "--every", "1", "rom.txt", "dump.vcd"},
         "romcheck: --signal names 1 to 16 signals, separated by commas"},
        {{"nothing.txt", "capture.txt"}, "Can't open nothing.txt"},
        {{"rom.txt", "nothing.txt"}, "Can't open nothing.txt"},
        {{"rom.txt", "bad.txt"}, "bad.txt:3: not a hexadecimal number"},
        {{"empty.txt", "capture.txt"}, "empty.txt: no samples"},
        {{"rom.txt", "empty.txt"}, "empty.txt: no samples"},
        {{"rom.txt", "capture.txt", "rom.txt"},
         "rom.txt: not a memory-size define file (`define MEMSIZE_128SPS to `define MEMSIZE_128KSPS)"},
    };
    for (const use_case& c : cases) {
        SCOPED_TRACE(c.said);
        // Standard error has to be taken in here, as the messages are looked for in out.
        const auto checked = run_in(project.work(), romcheck, c.args, with_errors);
        EXPECT_EQ(checked.status, 2);
        const std::vector<std::string> said = lines_of(checked.out);
        // said[0] needs a line to be there. As an ASSERT this leaves the test, so after a run that
        // says nothing the remaining cases are not tried.
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said[0], c.said);
    }
}

// A VCD read as Icarus, Verilator and logic analyzers write it.
const char* const vcd_head =
    "$date today $end\n"
    "$timescale 1ns $end\n"
    "$scope module tb $end\n"
    "$var wire 1 ! clk $end\n"
    "$var wire 16 \" dac [15:0] $end\n"
    "$scope module path $end\n"
    "$var wire 16 # dac [15:0] $end\n"
    "$upscope $end\n"
    "$upscope $end\n"
    "$enddefinitions $end\n";

// How a dump spells the ramp below: its definitions, what it writes beside each rising
// edge's change (other signals), and the letters and prefix of tb.dac's values.
struct ramp_spelling {
    // Each field has a default, so a case names only what it changes, as {.zero = 'L', .one =
    // 'H'}. Such names have to be given in the order in which the fields are declared here. A head
    // of one's own must still declare the codes ! for the clock and " for the bus.
    std::string head = vcd_head;
    std::string beside_edge{};
    char zero = '0';
    char one = '1';
    std::string prefix{};  // before the value's 16 letters, after its b
};

// The ramp 8000, 8001, ... on tb.dac, changing with each rising edge of clk.
std::string ramp_vcd(int samples, const ramp_spelling& spelling = {})
{
    // Writes one change of the bus: b, the prefix, 16 letters from bit 15 down, and the code. Only
    // 16 bits of sample are looked at. With the default letters 8001 becomes b1000000000000001 and
    // the code.
    const auto value_of = [&](unsigned sample) {
        std::string value = "b" + spelling.prefix;
        for (int b = 15; b >= 0; --b)
            value += (sample >> b & 1U) != 0 ? spelling.one : spelling.zero;
        return value + " \"\n";
    };
    // Clock and bus get their first values at time 0, before any edge. The bus then already holds
    // 8000, the value the first rising edge must find.
    std::string text = spelling.head + "#0\n$dumpvars\n0!\n" + value_of(0x8000) + "b0 #\n$end\n";
    // Edge i is at time 10 * i + 5, and the bus changes to 8001 + i at that same time. A sampler
    // that takes the value from before the edge sees 8000 + i, so n edges give n samples from ROM
    // sample 0, and the last value written is never sampled. One that took the value after the
    // edge would start at ROM sample 1. The dump ends with the clock low at time 10 * n.
    for (int i = 0; i < samples; ++i) {
        text += "#" + std::to_string(10 * i + 5) + "\n1!\n";
        text += value_of(0x8000 + static_cast<unsigned>(i) + 1) + spelling.beside_edge;
        text += "#" + std::to_string(10 * i + 10) + "\n0!\n";
    }
    return text;
}

// count lines of text that are no VCD, "line 1 of text" and on.
std::string lines_before(int count)
{
    // The lines are numbered from 1, so a message that quotes the first of them can be told from
    // one that quotes another.
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + " of text\n";
    return text;
}

// A dump, the options it is read with and the answer expected. said must equal the first line of
// the output, where a warning comes before the verdict. also may be any line, but must equal it
// whole.
struct vcd_case {
    const char* name;
    std::vector<std::string> options;
    std::string dump;
    int status;
    std::string said;    // the first line
    std::string also{};  // a line after it, where not empty
};

// Each case's dump checked against the 1k ramp in project's rom.txt.
void check_vcd_cases(const scratch_project& project, const std::vector<vcd_case>& cases)
{
    // rom.txt has to be in the project before the call; dump.vcd is written anew for each case.
    // The options go before the two files. The ASSERT leaves only this function, so a run that
    // says nothing ends the cases and not the calling test.
    for (const vcd_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(project.work() / "dump.vcd", c.dump);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"rom.txt", "dump.vcd"});
        const auto checked = run_in(project.work(), romcheck, args, with_errors);
        EXPECT_EQ(checked.status, c.status) << checked.out;
        const std::vector<std::string> said = lines_of(checked.out);
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said[0], c.said);
        if (!c.also.empty()) {
            EXPECT_NE(std::find(said.begin(), said.end(), c.also), said.end()) << checked.out;
        }
    }
}

TEST(romcheck, vcd)
{
    const scratch_project project;
    write_file(project.work() / "rom.txt", text_of(ramp(1024)));
    // On tb.dac's bits as 1-bit pins, bit 0 first: 8000, 8001, then 8003 at time 20.
    std::string pins = "$timescale 1 us $end\n$scope module la $end\n";
    // Codes a to p stand for D0 to D15. Time 0 sets p, bit 15, and clears the other 15 pins, which
    // is 8000. Setting a makes 8001 at time 10, and setting b as well makes 8003 at time 20, where
    // the ROM has 8002, so this case has status 1. Time 30 carries no change and ends the last
    // sample.
    for (int b = 0; b < 16; ++b)
        pins += "$var wire 1 " + std::string(1, static_cast<char>('a' + b)) + " D" + std::to_string(b) +
                " $end\n";
    pins += "$upscope $end\n$enddefinitions $end\n#0 1p";
    for (int b = 0; b < 15; ++b)
        pins += " 0" + std::string(1, static_cast<char>('a' + b));
    pins += "\n#10 1a\n#20 1b\n#30\n";
    std::string pin_names;
    for (int b = 0; b < 16; ++b)
        pin_names += (b > 0 ? ",D" : "D") + std::to_string(b);
    // With a path the name is clear. Plain dac would be refused in this head, and clk needs no
    // path, as there is only one.
    const std::vector<std::string> on_clock{"--signal", "tb.dac", "--clock", "clk"};
    // The bus goes to x at time 35, and the edge that finds it so is at time 40. The message gives
    // the line of the x value, two after the end of the ramp, together with the time of the edge.
    const std::string x_at_edge = ramp_vcd(3) + "#35\nbx \"\n#40\n1!\n";
    // Some numbers to keep in mind: a time may go up to 18446744073709551615, the largest number
    // of 64 bits, and one more is refused as no time at all. Up to 16 lines before the dump are
    // passed over with a warning, and 17 are refused. In clock_from_x the change from x to 1 at
    // time 5 is no edge, so the one sample is taken at time 15 and is 8001.
    const std::vector<vcd_case> cases{
        // Sampled before each rising edge's changes, as a flip-flop samples.
        {"clock", on_clock, ramp_vcd(100), 0,
         "the capture is the ROM in order: 100 samples from ROM sample 0"},
        {"end_of_name",
         {"--signal", "path.dac", "--every", "10"},
         std::string{vcd_head} + "#0 b0 \" b1000000000000001 #\n#10 b1000000000000010 #\n#20\n",
         0,
         "the capture is the ROM in order: 2 samples from ROM sample 1"},
        {"pins_every",
         {"--signal", pin_names, "--every", "10"},
         pins,
         1,
         "the capture starts at ROM sample 0 and holds 3 samples"},
        {"no_signal", {"--signal", "adc", "--clock", "clk"}, ramp_vcd(3), 2, "dump.vcd:10: no signal adc"},
        {"two_signals",
         {"--signal", "dac", "--clock", "clk"},
         ramp_vcd(3),
         2,
         "dump.vcd:10: dac names more than one signal: tb.dac and tb.path.dac"},
        {"clock_never_rises", on_clock, std::string{vcd_head} + "#0 0! b1 \"\n#10\n", 2,
         "dump.vcd:4: the clock clk never rises"},
        {"x_at_edge", on_clock, x_at_edge, 2,
         "dump.vcd:" + std::to_string(lines_of(ramp_vcd(3)).size() + 2) + ": tb.dac is x or z at time 40"},
        {"no_value_yet", on_clock, std::string{vcd_head} + "#0 0!\n#5 1!\n", 2,
         "dump.vcd: no sample: the bus is not all 0s and 1s at any sampling point (1 passed over)"},
        {"clock_too_wide",
         {"--signal", "tb.dac", "--clock", "path.dac"},
         ramp_vcd(3),
         2,
         "dump.vcd:7: path.dac has 16 bits; a clock has 1"},
        {"pin_too_wide",
         {"--signal", "clk,tb.dac", "--every", "1"},
         ramp_vcd(3),
         2,
         "dump.vcd:5: tb.dac has 16 bits; a pin has 1"},
        {"bus_too_wide",
         {"--signal", "wide", "--every", "1"},
         "$var wire 17 ! wide $end\n$enddefinitions $end\n#0 b0 !\n#1\n",
         2,
         "dump.vcd:1: wide has 17 bits; a sample has at most 16"},
        {"no_definitions_end", on_clock, "$var wire 1 ! clk $end\n", 2,
         "dump.vcd:2: the dump ends before $enddefinitions"},
        {"bad_time", on_clock, std::string{vcd_head} + "#0\n#1x\n", 2, "dump.vcd:12: not a time: #1x"},
        {"time_backwards", on_clock, std::string{vcd_head} + "#10\n#5\n", 2,
         "dump.vcd:12: time 5 is before time 10"},
        {"value_too_wide", on_clock, std::string{vcd_head} + "#0\nb10 !\n", 2,
         "dump.vcd:12: a value of 2 bits for a signal of 1"},
        {"bad_value", on_clock, std::string{vcd_head} + "#0\nb102 \"\n", 2, "dump.vcd:12: not a value: 102"},
        {"no_code", on_clock, std::string{vcd_head} + "#0\nb1\n", 2, "dump.vcd:12: a value without a code"},
        {"not_a_change", on_clock, std::string{vcd_head} + "#0\nnonsense\n", 2,
         "dump.vcd:12: not a value change: nonsense"},
        {"bad_var", on_clock, "$var wire ! clk $end\n", 2,
         "dump.vcd:1: a $var names a type, a size, a code and a signal"},
        {"unended_comment", on_clock, std::string{vcd_head} + "$comment no end\n", 2,
         "dump.vcd:11: the dump ends inside $comment"},
        // sigrok-cli 0.7.2's line before its VCD: passed over, and said, up to 16 lines.
        {"sigrok_meta_line", on_clock, "META samplerate: 1000000\n" + ramp_vcd(100), 0,
         "dump.vcd:1: warning: 1 line before the VCD passed over, the first: META samplerate: 1000000"},
        {"lines_before_dump", on_clock, lines_before(16) + ramp_vcd(100), 0,
         "dump.vcd:1: warning: 16 lines before the VCD passed over, the first: line 1 of text"},
        {"too_many_before_dump", on_clock, lines_before(17) + ramp_vcd(100), 2,
         "dump.vcd:17: not a VCD: more than 16 lines before its first $ command"},
        {"text_after_a_command", on_clock, "$date today $end\nMETA samplerate: 1000000\n" + ramp_vcd(100), 2,
         "dump.vcd:2: not a definition: META"},
        // Refused before the dump is read, however well it would read.
        {"clock_and_every",
         {"--signal", "tb.dac", "--clock", "clk", "--every", "1"},
         ramp_vcd(100),
         2,
         "romcheck: --clock NAME or --every N, not both"},
        {"greeting_is_no_change", on_clock, std::string{vcd_head} + "#0\ngreetings\n", 2,
         "dump.vcd:12: not a value change: greetings"},
        {"time_of_20_digits", on_clock, ramp_vcd(3) + "#18446744073709551615\n", 0,
         "the capture is the ROM in order: 3 samples from ROM sample 0"},
        {"time_past_64_bits", on_clock, ramp_vcd(3) + "#18446744073709551616\n", 2,
         "dump.vcd:" + std::to_string(lines_of(ramp_vcd(3)).size() + 1) +
             ": not a time: #18446744073709551616"},
        // A clock from x to 1 has not risen: the first edge is from 0.
        {"clock_from_x", on_clock,
         std::string{vcd_head} +
             "#0 x! b1000000000000000 \"\n#5 1! b1000000000000001 \"\n#10 0!\n#15 1!\n#20\n",
         0, "the capture is the ROM in order: 1 sample from ROM sample 1"},
        {"every_no_sample",
         {"--signal", "tb.dac", "--every", "10"},
         std::string{vcd_head} + "#0 b0 \"\n",
         2,
         "dump.vcd:12: no sample: the dump ends at its first time"},
    };
    check_vcd_cases(project, cases);
}

// Definitions of signals beside the bus and its clock, as other writers declare them: a
// top scope with no name (as Verilator's), VHDL's std_logic, a string, a real, an event
// of size 0, a range in words of its own.
const char* const other_signals_head =
    "$date today $end\n"
    "$scope module $end\n"
    "$scope module tb $end\n"
    "$var wire 1 ! clk $end\n"
    "$var wire 16 \" dac [15:0] $end\n"
    "$var wire 16 # spare [15:0] $end\n"
    "$var wire 4 $ state $end\n"
    "$var string 0 % phase $end\n"
    "$var real 64 & level $end\n"
    "$var event 0 ' tick $end\n"
    "$var wire 2 ( narrow [1 : 0] $end\n"
    "$upscope $end\n"
    "$upscope $end\n"
    "$enddefinitions $end\n";

// The values of those signals beside each edge, none of which a bus could hold, and a
// value for a code no $var declares.
const char* const other_values = "bUUWW $\nsIDLE %\nr0.25 &\n1'\nb-LHZ (\nU'\nb102 $\n1?\n";

// count $scope commands, each inside the one before.
std::string scopes_deep(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "$scope module s $end\n";
    return text;
}

// tb.dac unknown at the first two rising edges of clk, then 8000 and 8001 at the next two.
const std::string after_reset =
    std::string{vcd_head} +
    "#0\n0!\nbx \"\n#5\n1!\n#10\n0!\n#15\n1!\nbU \"\n#20\n0!\nb1000000000000000 \"\n"
    "#25\n1!\nb1000000000000001 \"\n#30\n0!\n#35\n1!\n#40\n";

// Holds romcheck to two rules at once: what the named signals carry is judged strictly, and
// signals that are not named may carry anything. It also tries the limits on names, words and
// depth from both sides, and the choice of sampling points with --from.
TEST(romcheck, vcd_strict_for_named)
{
    const scratch_project project;
    write_file(project.work() / "rom.txt", text_of(ramp(1024)));
    const std::vector<std::string> on_clock{"--signal", "tb.dac", "--clock", "clk"};
    // The edges of ramp_vcd(100) are at 5, 15 and on to 995. The first at 500 or after is the one
    // at 505, edge 50, which leaves 50 samples from ROM sample 50. Starting from 505 itself has to
    // give the same.
    const std::vector<std::string> from_500{"--signal", "tb.dac", "--clock", "clk", "--from", "500"};
    // path.dac is 8001 from time 0 and 8002 from time 10, and the dump ends at 20. With --every 10
    // the points stay at 0 and 10 whatever --from says: from 5 or 10 only the point at 10 is left,
    // and from 11 none is, as time 20 ends the dump.
    const std::string two_times =
        std::string{vcd_head} + "#0 b0 \" b1000000000000001 #\n#10 b1000000000000010 #\n#20\n";
    // 1024 scopes are the most that is allowed. The code # has to be declared for the value
    // ramp_vcd gives it at time 0, but under another name than dac, so that --signal dac means one
    // signal.
    const std::string deep_head =
        scopes_deep(1024) +
        "$var wire 1 ! clk $end\n$var wire 16 \" dac $end\n$var wire 16 # spare $end\n"
        "$enddefinitions $end\n";
    // One byte over the limit of 4096. The cases that must pass use substr(1), which is exactly at
    // it.
    const std::string long_name(4097, 'a');
    // Some counts worked out: in range_in_words, points every 5 from 0 to 25 make the 6 passed
    // over, time 30 being the end. after_reset has edges at 5, 15, 25 and 35, and the first two
    // find the bus unknown. In points_to_the_last_time the points are 0 and 10000000000000000000;
    // the next would pass 64 bits, and the sampler must stop there and not wrap round to a small
    // time.
    const std::vector<vcd_case> cases{
        // Other signals passed over, whatever they hold.
        {"others_unjudged", on_clock,
         ramp_vcd(100, {.head = other_signals_head, .beside_edge = other_values}), 0,
         "the capture is the ROM in order: 100 samples from ROM sample 0"},
        {"scopes_1024_deep",
         {"--signal", "dac", "--clock", "clk"},
         ramp_vcd(3, {.head = deep_head}),
         0,
         "the capture is the ROM in order: 3 samples from ROM sample 0"},
        // The signals named held to their rules.
        {"weak_levels", on_clock, ramp_vcd(100, {.zero = 'L', .one = 'H'}), 0,
         "the capture is the ROM in order: 100 samples from ROM sample 0"},
        {"python_prefix_and_zero", on_clock, ramp_vcd(100, {.prefix = "0b0"}), 0,
         "the capture is the ROM in order: 100 samples from ROM sample 0"},
        {"extra_bit_not_zero", on_clock, ramp_vcd(3, {.prefix = "1"}), 2,
         "dump.vcd:14: a value of 17 bits for a signal of 16"},
        {"named_real",
         {"--signal", "level", "--clock", "clk"},
         ramp_vcd(3, {.head = other_signals_head}),
         2,
         "dump.vcd:9: level is a real variable, not a bus"},
        {"named_string",
         {"--signal", "phase", "--clock", "clk"},
         ramp_vcd(3, {.head = other_signals_head}),
         2,
         "dump.vcd:8: phase is a string variable, not a bus"},
        {"named_no_bits",
         {"--signal", "tick", "--every", "5"},
         ramp_vcd(3, {.head = other_signals_head}),
         2,
         "dump.vcd:10: tick has no bits: its size is 0"},
        {"range_in_words",
         {"--signal", "narrow[1:0]", "--every", "5"},
         ramp_vcd(3, {.head = other_signals_head}),
         2,
         "dump.vcd: no sample: the bus is not all 0s and 1s at any sampling point (6 passed over)"},
        {"real_value_named", on_clock, ramp_vcd(3) + "r1.5 \"\n", 2,
         "dump.vcd:" + std::to_string(lines_of(ramp_vcd(3)).size() + 1) +
             ": a real value for a signal of bits"},
        {"string_value_named", on_clock, ramp_vcd(3) + "sIDLE \"\n", 2,
         "dump.vcd:" + std::to_string(lines_of(ramp_vcd(3)).size() + 1) +
             ": a string value for a signal of bits"},
        {"code_with_two_sizes",
         {"--signal", "dac", "--clock", "clk"},
         "$var wire 1 ! clk $end\n$var wire 16 \" dac $end\n$var wire 8 \" low $end\n$enddefinitions $end\n",
         2,
         "dump.vcd:3: the code \" is declared with two sizes"},
        // After reset: the points before the bus is known passed over, and said.
        {"after_reset", on_clock, after_reset, 0,
         "the capture is the ROM in order: 2 samples from ROM sample 0",
         "the capture begins after 2 sampling points passed over, where the bus was not all 0s and 1s"},
        {"after_reset_json",
         {"--json", "--signal", "tb.dac", "--clock", "clk"},
         after_reset,
         0,
         "{",
         "  \"skipped\": 2,"},
        // One point passed over: tb.dac is x at the first edge only.
        {"after_reset_one_point", on_clock,
         std::string{vcd_head} + "#0\n0!\nbx \"\n#5\n1!\nb1000000000000000 \"\n#10\n0!\n#15\n1!\n#20\n", 0,
         "the capture is the ROM in order: 1 sample from ROM sample 0",
         "the capture begins after 1 sampling point passed over, where the bus was not all 0s and 1s"},
        {"unknown_after_samples", on_clock, after_reset + "0!\nbx \"\n#45\n1!\n#50\n", 2,
         "dump.vcd:" + std::to_string(lines_of(after_reset).size() + 2) + ": tb.dac is x or z at time 45"},
        {"unknown_for_long",
         {"--signal", "dac", "--every", "1"},
         "$var wire 16 \" dac $end\n$enddefinitions $end\n#0\nbx \"\n#1000000000000000000\n"
         "b1000000000000000 \"\n#1000000000000000001\nb1000000000000001 \"\n#1000000000000000002\n",
         0,
         "the capture is the ROM in order: 2 samples from ROM sample 0",
         "the capture begins after 1000000000000000000 sampling points passed over, where the bus was not "
         "all 0s "
         "and 1s"},
        // Points up to the last time a dump can hold, and none past it.
        {"points_to_the_last_time",
         {"--signal", "dac", "--every", "10000000000000000000"},
         "$var wire 16 \" dac $end\n$enddefinitions $end\n#0 b1000000000000000 \"\n"
         "#10000000000000000000 b1000000000000001 \"\n#18446744073709551614 b1000000000000010 \"\n"
         "#18446744073709551615\n",
         0,
         "the capture is the ROM in order: 2 samples from ROM sample 0"},
        // From a time on.
        // An edge at the time sampling starts from is sampled.
        {"from_at_an_edge",
         {"--signal", "tb.dac", "--clock", "clk", "--from", "505"},
         ramp_vcd(100),
         0,
         "the capture is the ROM in order: 50 samples from ROM sample 50"},
        // The same time twice in a row, as around $dumpoff.
        {"same_time_twice", on_clock, ramp_vcd(3) + "#40\n#40\n", 0,
         "the capture is the ROM in order: 3 samples from ROM sample 0"},
        {"named_realtime",
         {"--signal", "rt", "--every", "1"},
         "$var realtime 64 ! rt $end\n$enddefinitions $end\n#0\nr0 !\n#1\n",
         2,
         "dump.vcd:1: rt is a real variable, not a bus"},
        // $upscope takes its scope's name off the paths after it.
        {"upscope_ends_a_name",
         {"--signal", "a.dac", "--clock", "clk"},
         "$scope module a $end\n$var wire 1 ! clk $end\n$upscope $end\n$var wire 16 \" dac $end\n"
         "$enddefinitions $end\n",
         2,
         "dump.vcd:5: no signal a.dac"},
        {"from_on_clock", from_500, ramp_vcd(100), 0,
         "the capture is the ROM in order: 50 samples from ROM sample 50"},
        {"from_every",
         {"--signal", "path.dac", "--every", "10", "--from", "5"},
         two_times,
         0,
         "the capture is the ROM in order: 1 sample from ROM sample 2"},
        {"from_on_a_point",
         {"--signal", "path.dac", "--every", "10", "--from", "10"},
         two_times,
         0,
         "the capture is the ROM in order: 1 sample from ROM sample 2"},
        {"from_past_points",
         {"--signal", "path.dac", "--every", "10", "--from", "11"},
         two_times,
         2,
         "dump.vcd:14: no sample: the dump holds no sampling point at time 11 or after"},
        {"from_past_edges",
         {"--signal", "tb.dac", "--clock", "clk", "--from", "1000"},
         ramp_vcd(3),
         2,
         "dump.vcd:4: the clock clk never rises at time 1000 or after"},
        // What a dump may hold.
        {"name_of_4096_bytes",
         {"--signal", long_name.substr(1), "--every", "1"},
         "$var wire 16 ! " + long_name.substr(1) +
             " $end\n$enddefinitions $end\n#0 b1000000000000000 !\n#1\n",
         0,
         "the capture is the ROM in order: 1 sample from ROM sample 0"},
        {"code_too_long", on_clock, "$var wire 1 " + long_name + " clk $end\n", 2,
         "dump.vcd:1: a name of more than 4096 bytes"},
        {"name_too_long", on_clock, "$var wire 1 ! " + long_name + " $end\n", 2,
         "dump.vcd:1: a name of more than 4096 bytes"},
        {"scope_name_too_long", on_clock, "$scope module " + long_name + " $end\n", 2,
         "dump.vcd:1: a name of more than 4096 bytes"},
        {"word_of_64_kib", on_clock, "$comment " + std::string(65536, 'x') + " $end\n" + ramp_vcd(3), 0,
         "the capture is the ROM in order: 3 samples from ROM sample 0"},
        {"word_too_long", on_clock, "$comment\n" + std::string(65537, 'x') + " $end\n", 2,
         "dump.vcd:2: a word of more than 65536 bytes"},
        {"scopes_too_deep", on_clock, scopes_deep(1025), 2, "dump.vcd:1025: scopes more than 1024 deep"},
    };
    check_vcd_cases(project, cases);
}

// What other writers put in a dump: GHDL's, nvc's and fst2vcd's small letters for the
// 9 states, on other signals and on the bus; a value of no letters.
TEST(romcheck, vcd_of_other_writers)
{
    const scratch_project project;
    write_file(project.work() / "rom.txt", text_of(ramp(1024)));
    const std::vector<std::string> on_clock{"--signal", "tb.dac", "--clock", "clk"};
    // No $var declares the code ?, so these values belong to no named signal and have to be passed
    // over, whichever of the small letters they hold.
    const std::string small_states = "u?\nw?\nl?\nh?\nbuwlh- ?\n";
    const std::vector<vcd_case> cases{
        {"small_letters_passed_over", on_clock, ramp_vcd(100, {.beside_edge = small_states}), 0,
         "the capture is the ROM in order: 100 samples from ROM sample 0"},
        {"small_weak_levels", on_clock, ramp_vcd(100, {.zero = 'l', .one = 'h'}), 0,
         "the capture is the ROM in order: 100 samples from ROM sample 0"},
        {"small_unknown_after_samples", on_clock, ramp_vcd(3) + "0!\nbu \"\n#45\n1!\n#50\n", 2,
         "dump.vcd:" + std::to_string(lines_of(ramp_vcd(3)).size() + 2) + ": tb.dac is x or z at time 45"},
        {"small_unknown_clock", on_clock, ramp_vcd(3) + "w!\n#45\n1!\n#50\n", 0,
         "the capture is the ROM in order: 3 samples from ROM sample 0"},
        {"empty_value", on_clock, std::string{vcd_head} + "#0\nb \"\n", 2,
         "dump.vcd:12: a value of no letters"},
        {"empty_python_value", on_clock, std::string{vcd_head} + "#0\nb0b \"\n", 2,
         "dump.vcd:12: not a value: 0b"},
        {"empty_value_not_named", on_clock, ramp_vcd(3) + "b ?\n", 0,
         "the capture is the ROM in order: 3 samples from ROM sample 0"},
        // The dump's own bytes in a refusal, escaped.
        {"control_bytes_escaped", on_clock, std::string{vcd_head} + "#0\nnot\x1b[2J\n", 2,
         "dump.vcd:12: not a value change: not\\x1b[2J"},
    };
    check_vcd_cases(project, cases);
}

// A dump of another form is refused at once, named, with the tool that writes a VCD of
// it: as a file, with or without --vcd, and through a pipe.
TEST(romcheck, other_dump_forms)
{
    const scratch_project project;
    write_file(project.work() / "rom.txt", text_of(ramp(1024)));
    // Each form's first bytes, and binary after them, as such files have.
    const std::string binary = std::string("\x00\x01\x1b[2J\xff\n", 7) + std::string(100, '\x80');
    // head is a std::string and not a char pointer because it may hold zero bytes.
    struct form_case {
        const char* file;
        std::string head;
        std::string said;
    };
    // The first head gives its length, 9, as it begins with zero bytes: made from the pointer
    // alone, the string would end at the first of them and be empty.
    const std::vector<form_case> cases{
        {"dump.fst", std::string("\0\0\0\0\0\0\0\x01\x49", 9),
         "romcheck: dump.fst is an FST dump, not a VCD: fst2vcd dump.fst writes one"},
        {"wrapped.fst", "\xfe",
         "romcheck: wrapped.fst is an FST dump, not a VCD: fst2vcd wrapped.fst writes one"},
        {"dump.vcd.gz", "\x1f\x8b\x08",
         "romcheck: dump.vcd.gz is a gzip-compressed file, not a VCD: zcat dump.vcd.gz writes the VCD it "
         "holds"},
        {"dump.ghw", "GHDLwave\n",
         "romcheck: dump.ghw is a GHDL waveform (GHW), not a VCD: ghdl -r with --vcd=FILE writes one"},
    };
    for (const form_case& c : cases) {
        SCOPED_TRACE(c.file);
        write_file(project.work() / c.file, c.head + binary);
        // Plain, with a VCD's options (which such a name alone would refuse), and with --vcd.
        for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
                 {}, {"--signal", "dac", "--every", "1"}, {"--vcd", "--signal", "dac", "--every", "1"}}) {
            // The same file is tried with three sets of options, and the answer must not depend on
            // them. Without any, a name such as dump.fst would pass for sample text; with --signal
            // it would be refused for not ending in .vcd.
            std::vector<std::string> args = options;
            args.insert(args.end(), {"rom.txt", c.file});
            const auto checked = run_in(project.work(), romcheck, args, with_errors);
            EXPECT_EQ(checked.status, 2);
            // The output must be this one line, so none of the binary bytes in the file may come
            // through.
            EXPECT_EQ(checked.out, c.said + "\n");
        }
    }
    // Standard input from a file is looked at as one; through a pipe, its first word tells.
    const std::string check = romcheck + " --vcd --signal dac --every 1 rom.txt -";
    // dump.fst is still there from the loop above. The shell opens it as romcheck's standard
    // input, and the message can then name the form, but has no file name for the command it
    // suggests and says FILE.
    const auto redirected = run_in(project.work(), "/bin/sh", {"-c", check + " < dump.fst"}, with_errors);
    EXPECT_EQ(redirected.status, 2);
    EXPECT_EQ(redirected.out,
              "romcheck: (standard input) is an FST dump, not a VCD: fst2vcd FILE writes one\n");
    // The form is still recognised through a pipe, but by the reader of the VCD, so the message
    // has its style, with a line number. The status the shell returns is that of the last command
    // in the pipe, romcheck's own.
    const auto piped = run_in(project.work(), "/bin/sh", {"-c", "cat dump.fst | " + check}, with_errors);
    EXPECT_EQ(piped.status, 2);
    EXPECT_EQ(piped.out, "(standard input):1: an FST dump, not a VCD\n");
}

// count samples of the 1k ramp from ROM sample 100, through wire, as a VCD vector of bits
// bits, one sample a time unit.
std::string vector_vcd(int bits, const std::function<unsigned(unsigned)>& wire)
{
    std::string text = "$var wire " + std::to_string(bits) + " ! dac $end\n$enddefinitions $end\n";
    // The comment above speaks of count, but the number is fixed at 300 here, from ROM sample 100.
    // That is within the 1024 of the ramp, so the capture does not wrap.
    const samples seen = through(played(ramp(1024), 100, 300), wire);
    for (std::size_t t = 0; t < seen.size(); ++t) {
        text += "#" + std::to_string(t) + "\nb";
        // Writes bits digits from the highest down, and leaves out whatever wire returns above
        // them. With 12 bits and v >> 4, the first sample is 8064 >> 4 = 806, written
        // b100000000110.
        for (int b = bits - 1; b >= 0; --b)
            text += static_cast<char>('0' + bit(seen[t], b));
        text += " !\n";
    }
    // A last time without a value ends sample 299, so that 300 samples are read and not 299.
    return text + "#" + std::to_string(seen.size()) + "\n";
}

// A bus the dump declares narrower than the ROM's samples holds the ROM's top bits, as a
// narrower DAC is wired; other bits are a finding. --bits says which, whatever the dump.
TEST(romcheck, declared_narrower_bus)
{
    const scratch_project project;
    write_file(project.work() / "rom.txt", text_of(ramp(1024)));
    // Three ways to fill a narrow bus: the top 12 bits, which need no finding; the low 12, which
    // do; and the top 8 with the lowest of them turned over, which is ROM bit 8.
    write_file(project.work() / "top12.vcd", vector_vcd(12, [](unsigned v) { return v >> 4; }));
    write_file(project.work() / "low12.vcd", vector_vcd(12, [](unsigned v) { return v & 0xfff; }));
    write_file(project.work() / "top8_inverted.vcd", vector_vcd(8, [](unsigned v) { return (v >> 8) ^ 1; }));
    const std::vector<std::string> every{"--signal", "dac", "--every", "1", "rom.txt"};
    struct declared_case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines;
    };
    // Without --bits the width declared in the dump decides which ROM bits are expected, and the
    // answer says so. With --bits 11:0 the same low12.vcd that was a finding is in order, as those
    // are now the bits asked for.
    const std::vector<declared_case> cases{
        {{"top12.vcd"},
         0,
         {"the capture is the ROM in order: 300 samples from ROM sample 100",
          "the capture's 12 bits are ROM bits 15-4, as the dump declares a 12-bit bus"}},
        {{"low12.vcd"},
         1,
         {"the capture starts at ROM sample 100 and holds 300 samples",
          "the capture's 12 bits carry ROM bits 11-0"}},
        {{"top8_inverted.vcd"},
         1,
         {"the capture's 8 bits are ROM bits 15-8, as the dump declares a 8-bit bus",
          "capture bit 0 carries ROM bit 8, inverted"}},
        // --bits names the bits, and numbers the findings from its lowest.
        {{"--bits", "11:0", "low12.vcd"},
         0,
         {"the capture is the ROM in order: 300 samples from ROM sample 100"}},
        {{"--bits", "15:8", "top8_inverted.vcd"}, 1, {"capture bit 0 carries ROM bit 8, inverted"}},
    };
    for (const declared_case& c : cases) {
        std::vector<std::string> args = c.args;
        // Puts the shared options and rom.txt just before the last argument, the dump. {"--bits",
        // "11:0", "low12.vcd"} thus becomes --bits 11:0 --signal dac --every 1 rom.txt low12.vcd,
        // with the ROM ahead of the capture as romcheck needs it.
        args.insert(args.end() - 1, every.begin(), every.end());
        SCOPED_TRACE(args.back());
        const auto checked = run_in(project.work(), romcheck, args, with_errors);
        EXPECT_EQ(checked.status, c.status) << checked.out;
        const std::vector<std::string> said = lines_of(checked.out);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(said_line(said, line)) << "not said: " << line << "\n" << checked.out;
    }
    const auto json = run_in(project.work(), romcheck,
                             {"--json", "--signal", "dac", "--every", "1", "rom.txt", "low12.vcd"});
    // In JSON the bits found are given, 11 down to 0, and not the top 12 that the width alone
    // would suggest.
    EXPECT_NE(json.out.find("\"rom_bits\": [11, 0],"), std::string::npos) << json.out;
}

// A capture through a pipe, as sigrok-cli's comes: named -, and a VCD by --vcd whatever
// its name.
TEST(romcheck, capture_from_standard_input)
{
    // The commands go through a shell for its pipes and redirections, and run in the project's
    // folder, where the files are.
    const scratch_project project;
    write_file(project.work() / "rom.txt", text_of(ramp(1024)));
    write_file(project.work() / "capture.txt", text_of(ramp(10)));
    write_file(project.work() / "bad.txt", "8000\nzz\n");
    // Two dumps of the same ramp. This one has a line of text ahead of the VCD, and the other has
    // a name without .vcd, so that only --vcd can say what it is.
    write_file(project.work() / "dump.vcd", "META samplerate: 1000000\n" + ramp_vcd(100));
    write_file(project.work() / "dump", ramp_vcd(100));
    const std::string check = romcheck + " --vcd --signal tb.dac --clock clk rom.txt";
    struct piped {
        std::string command;
        int status;
        std::string said;
    };
    const std::vector<piped> cases{
        {"cat dump.vcd | " + check + " -", 0,
         "(standard input):1: warning: 1 line before the VCD passed over, the first: META samplerate: "
         "1000000"},
        {check + " dump", 0, "the capture is the ROM in order: 100 samples from ROM sample 0"},
        {"cat capture.txt | " + romcheck + " rom.txt -", 0,
         "the capture is the ROM in order: 10 samples from ROM sample 0"},
        {romcheck + " rom.txt - < bad.txt", 2, "(standard input):2: not a hexadecimal number"},
        {check + " - < /dev/null", 2, "(standard input):1: the dump ends before $enddefinitions"},
    };
    for (const piped& c : cases) {
        SCOPED_TRACE(c.command);
        const auto checked = run_in(project.work(), "/bin/sh", {"-c", c.command}, with_errors);
        EXPECT_EQ(checked.status, c.status) << checked.out;
        const std::vector<std::string> said = lines_of(checked.out);
        // Makes sure there is a first line to compare. A command that says nothing ends the test
        // here, with the trace showing which one it was.
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said[0], c.said);
    }
}

}  // namespace
