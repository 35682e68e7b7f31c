/*
 * Turns a diagnosis into one finding a line, or into one JSON object, on standard output. Both
 * printers take found[0] as the diagnosis and the rest as explanations that fit as exactly, so
 * found must not be empty. Small helpers build the wording, and the two forms share it: a bit
 * finding's line and an explanation's summary read the same in either. Bit numbers inside an
 * explanation count from the capture's lowest bit, and lowest_rom_bit is passed down as rom_offset
 * to turn them into the ROM's own numbers. Nothing is kept between calls, but the order of the
 * prints is the order of the report.
 */
#include "report.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace romcheck {

namespace {

constexpr std::size_t skips_shown = 16;

// The skips an explanation keeps, of all it found.
std::span<const skip> kept_skips(const explanation& e)
{
    // skip_count is the number of places found and can exceed what e.skips stores, so the smaller
    // of the two keeps first() within the array.
    return std::span{e.skips}.first(static_cast<std::size_t>(
        std::min<std::int64_t>(e.skip_count, static_cast<std::int64_t>(skips_kept))));
}

// The findings of the bit map, as the data path found them.
std::span<const bit_finding> bit_findings_of(const explanation& e)
{
    // Unlike the skips, this count is not clamped: bit_finding_count must not exceed the size of
    // e.bit_findings.
    return std::span{e.bit_findings}.first(static_cast<std::size_t>(e.bit_finding_count));
}

// The capture bits of a finding, and the ROM bits they carry, numbered from rom_offset:
// "capture bit J" and "ROM bit I", or "capture bits J-K" and "ROM bits I-L".
struct carried_bits {
    std::string capture;
    std::string rom;
    // Picks the verb in words_of: "carries" for a single bit, "carry" for a range.
    bool one;
};
carried_bits carried_bits_of(const bit_finding& f, int rom_offset)
{
    // f.rom_bit counts within the bits the capture holds. With --bits 15:4 the offset is 4, so
    // rom_bit 0 is printed as ROM bit 4.
    const int rom_first = f.rom_bit + rom_offset;
    if (f.first == f.last)
        return {"capture bit " + std::to_string(f.first), "ROM bit " + std::to_string(rom_first), true};
    // Within a finding both ranges rise together, so the last ROM bit follows from the length:
    // capture bits 4-7 from rom_first 4 end at 4 + 7 - 4 = 7.
    return {"capture bits " + std::to_string(f.first) + "-" + std::to_string(f.last),
            "ROM bits " + std::to_string(rom_first) + "-" + std::to_string(rom_first + f.last - f.first),
            false};
}

// A bit finding in words, each kind worded once: its line, its part of a summary (the
// alike line), and its kind as JSON names it; the ROM's bits numbered from rom_offset,
// the capture's from its lowest.
struct finding_words {
    std::string line;
    std::string summary;
    const char* kind;
};

finding_words words_of(const bit_finding& f, const explanation& e, int rom_offset)
{
    // The top bit is the capture's, not the ROM's: 11 for a capture 12 bits wide.
    const int top = e.width - 1;
    switch (f.kind) {
    case bit_finding_kind::top_bit_inverted:
        return {"the top bit is inverted: offset binary read as two's complement", "top bit inverted",
                "top_bit_inverted"};
    case bit_finding_kind::every_bit_inverted:
        return {"every bit is inverted", "every bit inverted", "every_bit_inverted"};
    case bit_finding_kind::bits_reversed:
        // With a width of 12 and an offset of 4 this says capture bit 0 carries ROM bit 15 (11 +
        // 4), and bit 11 ROM bit 4.
        return {"the bits are reversed: capture bit 0 carries ROM bit " + std::to_string(top + rom_offset) +
                    ", and bit " + std::to_string(top) + " ROM bit " + std::to_string(rom_offset),
                "the bits reversed", "bits_reversed"};
    case bit_finding_kind::bytes_swapped:
        // The bit numbers are constants and leave out rom_offset, so the sentence holds only for a
        // capture of all 16 bits, where the offset is 0.
        return {"the two bytes are swapped: capture bits 0-7 carry ROM bits 8-15, and 8-15 carry 0-7",
                "the bytes swapped", "bytes_swapped"};
    case bit_finding_kind::stuck: {
        const std::string bit = "capture bit " + std::to_string(f.first);
        const std::string value = std::to_string(f.value);
        return {bit + " is stuck at " + value, bit + " stuck at " + value, "stuck"};
    }
    // Leaves the switch instead of returning, as its words are built from the two ranges below. A
    // kind added without its own case would also end up there and be worded as carried.
    case bit_finding_kind::carried:
        break;
    }
    const carried_bits bits = carried_bits_of(f, rom_offset);
    return {bits.capture + (bits.one ? " carries " : " carry ") + bits.rom + (f.inverted ? ", inverted" : ""),
            bits.capture + " from " + bits.rom + (f.inverted ? " inverted" : ""), "carried"};
}

void print_bits(const explanation& e, int rom_offset)
{
    for (const bit_finding& f : bit_findings_of(e))
        std::printf("%s\n", words_of(f, e, rom_offset).line.c_str());
}

void print_skips(const explanation& e)
{
    // Two limits apply: the places the explanation stored, then the skips_shown that are printed.
    for (const skip& s : kept_skips(e).first(std::min(kept_skips(e).size(), skips_shown))) {
        const char* rest = s.rest_agrees ? "; the rest then agrees" : "";
        // A count of 1 has its own sentence in each kind. A missing run of 3 from ROM sample 100
        // prints "3 ROM samples from sample 100 are missing before capture sample 90", where
        // s.capture is the first sample after the gap.
        if (s.kind == skip_kind::repeated && s.count == 1)
            std::printf("capture sample %d repeats ROM sample %d%s\n", s.capture, s.rom, rest);
        else if (s.kind == skip_kind::repeated)
            std::printf("ROM sample %d is held for %d extra samples at capture sample %d%s\n", s.rom, s.count,
                        s.capture, rest);
        else if (s.count == 1)
            std::printf("ROM sample %d is missing before capture sample %d%s\n", s.rom, s.capture, rest);
        else
            std::printf("%d ROM samples from sample %d are missing before capture sample %d%s\n", s.count,
                        s.rom, s.capture, rest);
    }
    // The remainder is taken from skip_count, not from the stored places, so 20 places give 16
    // lines and "and 4 more". This counts right only while skips_kept is at least skips_shown.
    const auto shown = static_cast<std::int64_t>(skips_shown);
    if (e.skip_count > shown)
        std::printf("and %lld more places where samples are missing or repeated\n",
                    static_cast<long long>(e.skip_count - shown));
}

// Where a capture bit never changes, a stuck bit fits it as well as what it carries.
void print_unchanging(const explanation& e, int rom_offset)
{
    std::array<int, sample_bits> bits{};
    std::size_t count = 0;
    for (int j = 0; j < e.width; ++j) {
        const bit_source& s = e.bits[j];
        // Bits already reported as stuck are left out, and so are bits that carry their own ROM
        // bit uninverted, about which no claim was made. Both j and rom_bit count from the
        // capture's lowest bit here, so they compare without the offset.
        if ((e.unchanging >> j & 1U) != 0 && !s.stuck && (s.rom_bit != j || s.inverted))
            bits[count++] = j;
    }
    // With one such bit there is room to name both readings. The stuck value is that bit of
    // unchanging_value: 0x0008 with bit 3 gives "stuck at 1".
    if (count == 1) {
        const bit_source& s = e.bits[bits[0]];
        std::printf(
            "capture bit %d never changes: the capture can't tell ROM bit %d%s from a bit stuck at %d\n",
            bits[0], s.rom_bit + rom_offset, s.inverted ? " inverted" : "",
            (e.unchanging_value >> bits[0]) & 1);
    } else if (count > 1) {
        std::printf("capture bits");
        // The separator goes before each number, so bits 2, 5 and 9 come out as "capture bits 2, 5
        // and 9".
        for (std::size_t b = 0; b < count; ++b)
            std::printf("%s %d", b == 0 ? "" : b + 1 == count ? " and" : ",", bits[b]);
        std::printf(" never change: the capture can't tell what they carry from bits stuck\n");
    }
}

// What the capture's clock does, where it is not the ROM's.
void print_clock(const explanation& e)
{
    // Both steps at 1 mean the clocks agree, and nothing is printed. Should both be above 1, only
    // the repeats are told.
    if (e.step_repeats > 1)
        std::printf("each ROM sample arrives %d times: the capture's clock runs %d times the ROM's\n",
                    e.step_repeats, e.step_repeats);
    else if (e.step_every > 1)
        std::printf("the capture takes one ROM sample in %d: the ROM's clock runs %d times the capture's\n",
                    e.step_every, e.step_every);
}

// "capture bit J" or "capture bits J-K" for a range, or "capture bits J, K and L".
std::string capture_bits_named(unsigned mask)
{
    // Filled in rising order, which the range test below relies on. The mask must have a bit set,
    // as front() and back() need an element; the caller checks late_bits first.
    std::vector<int> bits;
    for (int j = 0; j < sample_bits; ++j)
        if ((mask >> j & 1U) != 0)
            bits.push_back(j);
    if (bits.size() == 1)
        return "capture bit " + std::to_string(bits[0]);
    // Distinct rising bits form an unbroken range exactly when their span equals their count:
    // 0x00F0 gives 7 - 4 + 1 = 4 bits, so "4-7", while 0x0013 spans 5 with 3 bits and is listed as
    // "0, 1 and 4".
    if (bits.back() - bits.front() + 1 == static_cast<int>(bits.size()))
        return "capture bits " + std::to_string(bits.front()) + "-" + std::to_string(bits.back());
    std::string text = "capture bits";
    for (std::size_t b = 0; b < bits.size(); ++b)
        text += (b == 0 ? " " : b + 1 == bits.size() ? " and " : ", ") + std::to_string(bits[b]);
    return text;
}

// What the samples the bit map leaves share: bits a sample late, a bit that disagrees.
void print_bit_timing(const explanation& e, std::int64_t samples)
{
    if (e.late_bits != 0)
        std::printf("%s arrive%s one sample late\n", capture_bits_named(e.late_bits).c_str(),
                    std::popcount(e.late_bits) == 1 ? "s" : "");
    // A negative flaky_bit means there is none. Adding half of samples rounds to the nearest
    // percent: 7 of 200 is (700 + 100) / 200 = 4. samples must not be 0, which holds because an
    // empty capture is refused when it is read.
    if (e.flaky_bit >= 0)
        std::printf("capture bit %d disagrees in %lld%% of samples\n", e.flaky_bit,
                    static_cast<long long>((e.flaky_samples * 100 + samples / 2) / samples));
}

// An explanation in a few words, as the line that names it beside the diagnosis.
std::string summary_of(const explanation& e, int rom_offset)
{
    std::string text = "a start at " + std::to_string(e.start);
    if (e.step_repeats > 1)
        text += ", each ROM sample " + std::to_string(e.step_repeats) + " times";
    if (e.step_every > 1)
        text += ", one ROM sample in " + std::to_string(e.step_every);
    for (const bit_finding& f : bit_findings_of(e))
        text += ", " + words_of(f, e, rom_offset).summary;
    // lanes can be null, so its name is read only after lanes_moved says the order changed.
    if (lanes_moved(e))
        text += std::string{", each word's samples "} + e.lanes->name;
    // Only the number of places goes into the summary, not where they are, which keeps it short
    // enough to stand beside other explanations.
    if (e.skip_count > 0)
        text += e.skip_count == 1
                    ? ", a place where samples are missing or repeated"
                    : ", " + std::to_string(e.skip_count) + " places where samples are missing or repeated";
    return text;
}

constexpr std::size_t line_columns = 80;
constexpr std::size_t alike_named = 3;

// An explanation named beside the diagnosis in as many words as fit in room: its
// summary, else its start and how many findings it has, else its start alone.
std::string alike_part(const explanation& e, int rom_offset, std::size_t room)
{
    std::string start = "a start at " + std::to_string(e.start);
    const std::array<std::string, 2> longer{summary_of(e, rom_offset),
                                            start + " with " + std::to_string(e.findings) +
                                                (e.findings == 1 ? " finding" : " findings")};
    // The forms are tried from the fullest to the shorter. The bare start is returned even when it
    // exceeds room, so the caller has to check the length itself.
    for (const std::string& form : longer)
        if (form.size() <= room)
            return form;
    return start;
}

// The other explanations that fit as exactly, the simplest first: up to three named, in
// as many words as the line's 80 columns leave, and the rest counted. The first always
// fits: 33 columns before it, at most 17 for its start alone, and at most 12 after it.
void print_alike(std::span<const explanation> found, int rom_offset)
{
    // found[0] is the diagnosis itself, so there is something to tell apart only from two entries
    // on.
    if (found.size() < 2)
        return;
    const auto and_more = [](std::size_t rest) {
        return rest == 0 ? std::string{} : "; and " + std::to_string(rest) + " more";
    };
    std::string line = "the capture can't tell this from ";
    std::size_t named = 0;
    for (const explanation& other : found.subspan(1)) {
        const std::string joint = named == 0 ? "" : "; ";
        // Counts the tail the line would need if this explanation were added: with five found and
        // none named yet, 3 would remain. In the loop named is at most found.size() - 2, so the
        // unsigned subtraction can't wrap.
        const std::size_t used = line.size() + joint.size() + and_more(found.size() - 2 - named).size();
        // The min turns a line already past its columns into a room of 0, where a plain
        // subtraction would wrap to a huge one.
        const std::string part = alike_part(other, rom_offset, line_columns - std::min(used, line_columns));
        // The first explanation is exempt from the width test, so the sentence never ends without
        // a name.
        if (named == alike_named || (named > 0 && used + part.size() > line_columns))
            break;
        line += joint + part;
        ++named;
    }
    // Here named is final, so with 8 found and 3 named the line ends in "; and 4 more".
    std::printf("%s%s\n", line.c_str(), and_more(found.size() - 1 - named).c_str());
}

void print_json_places(const char* key, const explanation& e, skip_kind kind)
{
    std::printf("  \"%s\": [", key);
    const char* comma = "";
    for (const skip& s : kept_skips(e)) {
        // One entry a sample: a missing one before its capture sample, each repeat its own.
        for (std::int32_t n = 0; s.kind == kind && n < s.count; ++n) {
            // A repeated run of 3 at capture sample 90 lists 90, 91, 92; a missing run of 3 lists
            // 90 three times, since those samples have no place of their own in the capture.
            std::printf("%s%d", comma, s.kind == skip_kind::repeated ? s.capture + n : s.capture);
            comma = ", ";
        }
    }
    // Ends with a comma, so another key must follow each list.
    std::printf("],\n");
}

void print_json_text(const std::string& text)
{
    std::putchar('"');
    // Escapes quotes and backslashes alone, so the text must hold no control characters.
    for (const char c : text) {
        if (c == '"' || c == '\\')
            std::putchar('\\');
        std::putchar(c);
    }
    std::putchar('"');
}

void print_passed_over(const capture_extent& capture)
{
    if (capture.passed_over > 0)
        std::printf(
            "the capture begins after %llu sampling point%s passed over, where the bus was not all 0s "
            "and 1s\n",
            static_cast<unsigned long long>(capture.passed_over), capture.passed_over == 1 ? "" : "s");
}

// Which ROM bits a bus the dump declares narrower holds: the top ones, as a narrower
// DAC is wired, or others, a finding.
void print_declared_bits(const explanation& e, const capture_extent& capture)
{
    // Zero means the bus was not declared narrower, or --bits already said which bits it holds.
    if (capture.declared_bits == 0)
        return;
    const int low = capture.lowest_rom_bit;
    if (capture.window_moved)
        std::printf("the capture's %d bits carry ROM bits %d-%d\n", e.width, low + e.width - 1, low);
    else
        std::printf("the capture's %d bits are ROM bits %d-%d, as the dump declares a %d-bit bus\n", e.width,
                    low + e.width - 1, low, e.width);
}

}  // namespace

bool in_order(const explanation& e, const capture_extent& capture)
{
    // A match is not enough: it may have been reached only by looping over the data lines alone,
    // or by moving to lower ROM bits. This result also decides the exit status and JSON's "match".
    return is_match(e) && capture.past_data_lines == 0 && !capture.window_moved;
}

void print_findings(std::span<const explanation> found, const capture_extent& capture)
{
    const explanation& e = found[0];
    const std::int64_t samples = capture.samples;
    if (in_order(e, capture)) {
        std::printf("the capture is the ROM in order: %lld sample%s from ROM sample %d\n",
                    static_cast<long long>(samples), samples == 1 ? "" : "s", e.start);
        print_declared_bits(e, capture);
        print_passed_over(capture);
        print_alike(found, capture.lowest_rom_bit);
        return;
    }
    // A start or bit map that few samples support would mislead, so the report stops here with the
    // percentage.
    if (!follows_rom(e, samples)) {
        std::printf(
            "the capture does not follow the ROM: no start or bit map makes more than %d%% of "
            "its samples agree\n",
            agreeing_percent(e, samples));
        return;
    }
    std::printf("the capture starts at ROM sample %d and holds %lld sample%s\n", e.start,
                static_cast<long long>(samples), samples == 1 ? "" : "s");
    print_passed_over(capture);
    if (capture.past_data_lines > 0)
        std::printf(
            "the capture runs past the ROM image's %d samples of data lines; give DEFINE to check the "
            "loop\n",
            capture.past_data_lines);
    print_declared_bits(e, capture);
    print_clock(e);
    print_bits(e, capture.lowest_rom_bit);
    print_bit_timing(e, samples);
    if (lanes_moved(e))
        std::printf("the samples of each word arrive %s\n", e.lanes->name);
    print_skips(e);
    if (e.unexplained > 0) {
        // Read only when unexplained is above 0. The count includes this sample, hence the minus
        // one for the others.
        const unexplained_sample& u = e.first_unexplained;
        std::printf("capture sample %d (ROM sample %d) is not explained: expected %04x, seen %04x; ",
                    u.capture, u.rom, u.expected, u.seen);
        if (e.unexplained == 1)
            std::printf("no other sample disagrees\n");
        else
            std::printf("%lld more disagree\n", static_cast<long long>(e.unexplained - 1));
    }
    print_unchanging(e, capture.lowest_rom_bit);
    print_alike(found, capture.lowest_rom_bit);
}

void print_json(std::span<const explanation> found, const capture_extent& capture)
{
    const explanation& e = found[0];
    // Unlike the text, the JSON writes its keys whatever the outcome, so a script reads "match"
    // and "explained" first. "skipped" is the sampling points passed over before the capture, not
    // missing samples.
    std::printf(
        "{\n  \"match\": %s,\n  \"explained\": %s,\n  \"start\": %d,\n  \"samples\": %lld,\n  \"skipped\": "
        "%llu,\n  \"bits\": [",
        in_order(e, capture) ? "true" : "false", follows_rom(e, capture.samples) ? "true" : "false", e.start,
        static_cast<long long>(capture.samples), static_cast<unsigned long long>(capture.passed_over));
    // An entry's position is the capture bit, lowest first, while the rom_bit in it has the offset
    // added.
    for (int j = 0; j < e.width; ++j) {
        const bit_source& s = e.bits[j];
        const char* comma = j > 0 ? ", " : "";
        if (s.stuck)
            std::printf("%s{\"stuck\": %d}", comma, s.value);
        else
            std::printf("%s{\"rom_bit\": %d, \"inverted\": %s}", comma, s.rom_bit + capture.lowest_rom_bit,
                        s.inverted ? "true" : "false");
    }
    std::printf("],\n  \"findings\": [");
    const char* between = "";
    for (const bit_finding& f : bit_findings_of(e)) {
        const finding_words words = words_of(f, e, capture.lowest_rom_bit);
        std::printf("%s{\"kind\": \"%s\", \"line\": ", between, words.kind);
        print_json_text(words.line);
        std::printf("}");
        between = ", ";
    }
    // ROM samples advanced per capture sample: each one arriving twice gives 0.5 and [1, 2], one
    // in three gives 3 and [3, 1]. The pair keeps exact what %g may round. step_repeats must not
    // be 0.
    std::printf("],\n  \"step\": %g,\n  \"step_ratio\": [%d, %d]",
                static_cast<double>(e.step_every) / e.step_repeats, e.step_every, e.step_repeats);
    std::printf(",\n  \"late_bits\": [");
    // n counts the bits printed so far, as the first late bit need not be bit 0.
    for (int j = 0, n = 0; j < sample_bits; ++j)
        if ((e.late_bits >> j & 1U) != 0)
            std::printf("%s%d", n++ > 0 ? ", " : "", j);
    std::printf("],\n  \"flaky\": ");
    if (e.flaky_bit >= 0)
        std::printf("{\"bit\": %d, \"samples\": %lld}", e.flaky_bit, static_cast<long long>(e.flaky_samples));
    else
        std::printf("null");
    std::printf(",\n  \"rom_bits\": [%d, %d],\n  \"past_data_lines\": ", capture.lowest_rom_bit + e.width - 1,
                capture.lowest_rom_bit);
    if (capture.past_data_lines > 0)
        std::printf("%d", capture.past_data_lines);
    else
        std::printf("null");
    std::printf(",\n  \"lanes\": ");
    // Written whenever an order is known, even one that lanes_moved would not report as a finding.
    if (e.lanes == nullptr) {
        std::printf("null");
    } else {
        for (int p = 0; p < word_samples; ++p)
            std::printf("%s%d", p > 0 ? ", " : "[", e.lanes->lane[p]);
        std::printf("]");
    }
    std::printf(",\n");
    print_json_places("missing", e, skip_kind::missing);
    print_json_places("repeated", e, skip_kind::repeated);
    std::printf("  \"unexplained\": %lld,\n  \"first_unexplained\": ", static_cast<long long>(e.unexplained));
    if (e.unexplained == 0) {
        std::printf("null");
    } else {
        const unexplained_sample& u = e.first_unexplained;
        // The values are decimal, as JSON has no hexadecimal numbers; the text report shows them
        // in hex.
        std::printf("{\"capture\": %d, \"rom\": %d, \"expected\": %d, \"seen\": %d}", u.capture, u.rom,
                    u.expected, u.seen);
    }
    std::printf(",\n  \"alike\": [");
    const char* comma = "";
    // Lists all the other explanations with their full summaries, free of the text line's limits
    // on names and columns.
    for (const explanation& other : found.subspan(1)) {
        std::printf("%s", comma);
        print_json_text(summary_of(other, capture.lowest_rom_bit));
        comma = ", ";
    }
    std::printf("]\n}\n");
}

}  // namespace romcheck
