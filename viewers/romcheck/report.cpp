#include "report.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>

namespace romcheck {

namespace {

constexpr std::size_t skips_shown = 16;

// The skips an explanation keeps, of all it found.
std::span<const skip> kept_skips(const explanation& e)
{
    return std::span{e.skips}.first(static_cast<std::size_t>(
        std::min<std::int64_t>(e.skip_count, static_cast<std::int64_t>(skips_kept))));
}

bool lanes_moved(const explanation& e)
{
    return e.lanes != nullptr && e.lanes != lane_orders.data();
}

// A bit's own finding, where no whole names it.
bool bit_alone(const explanation& e, int j)
{
    const bit_source& s = e.bits[j];
    return s.rom_bit < 0 || (order_of(e.bits) == bit_order::other && s.rom_bit != j) ||
           (inversion_of(e.bits) == bit_inversion::other && s.inverted);
}

// The words of the named wholes, in the order of their enums: a finding's line, and its
// part of a summary; none for what no whole names.
struct whole_words {
    const char* line;
    const char* summary;
};
constexpr std::array<whole_words, 4> order_words{{
    {nullptr, nullptr},
    {"the bits are reversed: capture bit 0 carries ROM bit 15, and bit 15 ROM bit 0", "the bits reversed"},
    {"the two bytes are swapped: capture bits 0-7 carry ROM bits 8-15, and 8-15 carry 0-7",
     "the bytes swapped"},
    {nullptr, nullptr},
}};
constexpr std::array<whole_words, 4> inversion_words{{
    {nullptr, nullptr},
    {"the top bit is inverted: offset binary read as two's complement",
     "the top bit inverted (offset binary read as two's complement)"},
    {"every bit is inverted", "every bit inverted"},
    {nullptr, nullptr},
}};

std::array<whole_words, 2> wholes_of(const bit_map& bits)
{
    return {order_words[static_cast<std::size_t>(order_of(bits))],
            inversion_words[static_cast<std::size_t>(inversion_of(bits))]};
}

void print_bits(const explanation& e)
{
    for (const whole_words& whole : wholes_of(e.bits))
        if (whole.line != nullptr)
            std::printf("%s\n", whole.line);
    for (int j = 0; j < sample_bits; ++j) {
        const bit_source& s = e.bits[j];
        if (!bit_alone(e, j))
            continue;
        if (s.rom_bit < 0)
            std::printf("capture bit %d is stuck at %d\n", j, s.stuck);
        else
            std::printf("capture bit %d carries ROM bit %d%s\n", j, s.rom_bit,
                        s.inverted ? ", inverted" : "");
    }
}

void print_skips(const explanation& e)
{
    for (const skip& s : kept_skips(e).first(std::min(kept_skips(e).size(), skips_shown))) {
        const char* rest = s.rest_agrees ? "; the rest then agrees" : "";
        if (s.kind == skip_kind::repeated)
            std::printf("capture sample %d repeats ROM sample %d%s\n", s.capture, s.rom, rest);
        else if (s.count == 1)
            std::printf("ROM sample %d is missing before capture sample %d%s\n", s.rom, s.capture, rest);
        else
            std::printf("%d ROM samples from sample %d are missing before capture sample %d%s\n", s.count,
                        s.rom, s.capture, rest);
    }
    const auto shown = static_cast<std::int64_t>(skips_shown);
    if (e.skip_count > shown)
        std::printf("and %lld more places where samples are missing or repeated\n",
                    static_cast<long long>(e.skip_count - shown));
}

// Where a capture bit never changes, a stuck bit fits it as well as what it carries.
void print_unchanging(const explanation& e)
{
    std::array<int, sample_bits> bits{};
    std::size_t count = 0;
    for (int j = 0; j < sample_bits; ++j) {
        const bit_source& s = e.bits[j];
        if ((e.unchanging >> j & 1U) != 0 && s.rom_bit >= 0 && (s.rom_bit != j || s.inverted))
            bits[count++] = j;
    }
    if (count == 1) {
        const bit_source& s = e.bits[bits[0]];
        std::printf(
            "capture bit %d never changes: the capture can't tell ROM bit %d%s from a bit stuck at %d\n",
            bits[0], s.rom_bit, s.inverted ? " inverted" : "", (e.unchanging_value >> bits[0]) & 1);
    } else if (count > 1) {
        std::printf("capture bits");
        for (std::size_t b = 0; b < count; ++b)
            std::printf("%s %d", b == 0 ? "" : b + 1 == count ? " and" : ",", bits[b]);
        std::printf(" never change: the capture can't tell what they carry from bits stuck\n");
    }
}

// An explanation in a few words, as the line that names it beside the diagnosis.
std::string summary_of(const explanation& e)
{
    std::string text = "a start at ROM sample " + std::to_string(e.start);
    for (const whole_words& whole : wholes_of(e.bits))
        if (whole.summary != nullptr)
            text += std::string{", "} + whole.summary;
    for (int j = 0; j < sample_bits; ++j) {
        const bit_source& s = e.bits[j];
        if (!bit_alone(e, j))
            continue;
        text += ", capture bit " + std::to_string(j);
        text += s.rom_bit < 0
                    ? " stuck at " + std::to_string(s.stuck)
                    : " from ROM bit " + std::to_string(s.rom_bit) + (s.inverted ? " inverted" : "");
    }
    if (lanes_moved(e))
        text += std::string{", each word's samples "} + e.lanes->name;
    if (e.skip_count > 0)
        text += e.skip_count == 1
                    ? ", a place where samples are missing or repeated"
                    : ", " + std::to_string(e.skip_count) + " places where samples are missing or repeated";
    return text;
}

// The simplest of the other explanations that fit as exactly.
void print_alike(std::span<const explanation> found)
{
    if (found.size() < 2)
        return;
    std::printf("the capture can't tell this from %s", summary_of(found[1]).c_str());
    if (found.size() > 2)
        std::printf(", nor from %zu other explanation%s", found.size() - 2, found.size() == 3 ? "" : "s");
    std::printf("\n");
}

void print_json_places(const char* key, const explanation& e, skip_kind kind)
{
    std::printf("  \"%s\": [", key);
    const char* comma = "";
    for (const skip& s : kept_skips(e)) {
        for (std::int32_t n = 0; s.kind == kind && n < s.count; ++n) {
            std::printf("%s%d", comma, s.capture);
            comma = ", ";
        }
    }
    std::printf("],\n");
}

void print_json_text(const std::string& text)
{
    std::putchar('"');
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

}  // namespace

bool is_match(const explanation& e)
{
    return e.findings == 0 && e.unexplained == 0;
}

void print_findings(std::span<const explanation> found, const capture_extent& capture)
{
    const explanation& e = found[0];
    const std::int64_t samples = capture.samples;
    if (is_match(e)) {
        std::printf("the capture is the ROM in order: %lld sample%s from ROM sample %d\n",
                    static_cast<long long>(samples), samples == 1 ? "" : "s", e.start);
        print_passed_over(capture);
        print_alike(found);
        return;
    }
    std::printf("the capture starts at ROM sample %d and holds %lld sample%s\n", e.start,
                static_cast<long long>(samples), samples == 1 ? "" : "s");
    print_passed_over(capture);
    print_bits(e);
    if (lanes_moved(e))
        std::printf("the samples of each word arrive %s\n", e.lanes->name);
    print_skips(e);
    if (e.unexplained > 0) {
        const unexplained_sample& u = e.first_unexplained;
        std::printf("capture sample %d (ROM sample %d) is not explained: expected %04x, seen %04x; ",
                    u.capture, u.rom, u.expected, u.seen);
        if (e.unexplained == 1)
            std::printf("no other sample disagrees\n");
        else
            std::printf("%lld more disagree\n", static_cast<long long>(e.unexplained - 1));
    }
    print_unchanging(e);
    print_alike(found);
}

void print_json(std::span<const explanation> found, const capture_extent& capture)
{
    const explanation& e = found[0];
    std::printf(
        "{\n  \"match\": %s,\n  \"start\": %d,\n  \"samples\": %lld,\n  \"skipped\": %llu,\n  \"bits\": [",
        is_match(e) ? "true" : "false", e.start, static_cast<long long>(capture.samples),
        static_cast<unsigned long long>(capture.passed_over));
    for (int j = 0; j < sample_bits; ++j) {
        const bit_source& s = e.bits[j];
        const char* comma = j > 0 ? ", " : "";
        if (s.rom_bit < 0)
            std::printf("%s{\"stuck\": %d}", comma, s.stuck);
        else
            std::printf("%s{\"rom_bit\": %d, \"inverted\": %s}", comma, s.rom_bit,
                        s.inverted ? "true" : "false");
    }
    std::printf("],\n  \"lanes\": ");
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
        std::printf("{\"capture\": %d, \"rom\": %d, \"expected\": %d, \"seen\": %d}", u.capture, u.rom,
                    u.expected, u.seen);
    }
    std::printf(",\n  \"alike\": [");
    const char* comma = "";
    for (const explanation& other : found.subspan(1)) {
        std::printf("%s", comma);
        print_json_text(summary_of(other));
        comma = ", ";
    }
    std::printf("]\n}\n");
}

}  // namespace romcheck
