#include "vcd_reader.hpp"

#include "white_space.hpp"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <limits>
#include <string>
#include <vector>

namespace romtext {

namespace {

// The dump a word at a time: its words are separated by white space.
struct vcd_words {
    std::FILE* in;
    long line = 1;       // where the reader is
    long word_line = 1;  // where the last word starts
    std::string word{};
    bool ended_line = false;  // whether the last word ended its line
    bool too_long = false;    // whether the words stopped at a word of more than most_word_bytes
    bool next();              // false at the end of the file, or at a word too long
    // The rest of the last word's line, after it, cut to fit text; gives its length.
    std::size_t rest_of_line(std::span<char> text);
};

bool vcd_words::next()
{
    int c = getc_unlocked(in);
    for (; is_white_space(c); c = getc_unlocked(in))
        if (c == '\n')
            ++line;
    word.clear();
    if (c == EOF)
        return false;
    word_line = line;
    for (; c != EOF && !is_white_space(c); c = getc_unlocked(in)) {
        if (word.size() == most_word_bytes) {
            too_long = true;
            return false;
        }
        word.push_back(static_cast<char>(c));
    }
    if (c == '\n')
        ++line;
    ended_line = c == '\n' || c == EOF;
    return true;
}

std::size_t vcd_words::rest_of_line(std::span<char> text)
{
    std::size_t length = 0;
    if (ended_line)
        return length;
    int c = getc_unlocked(in);
    for (; c != '\n' && c != EOF; c = getc_unlocked(in))
        if (length < text.size())
            text[length++] = static_cast<char>(c);
    if (c == '\n')
        ++line;
    ended_line = true;
    return length;
}

// A named signal's value: bit b in bit b, and the bits that are unknown.
struct signal_value {
    std::uint32_t value = 0;
    std::uint32_t unknown = 0;
    bool has_value = false;
    long line = 0;  // where it last changed, or where it is declared
};

// The $var a name names, as the definitions declare it.
struct declaration {
    std::string path{};  // scopes and name, to be told
    std::string type{};
    std::string code{};
    std::uint64_t width = 0;
    long line = 0;
};

struct wanted_signal {
    std::string_view name{};
    bool found = false;
    declaration first{};
    std::string other_path{};  // a second signal the name names, where there is one
};

// A signal named, by its code: its value as the dump goes.
struct watched_signal {
    std::string code{};
    std::int32_t width = 0;
    signal_value now{};
};

constexpr std::size_t most_wanted = bus_most_bits + 1;  // the bus's parts and the clock

struct vcd_reading {
    vcd_words words;
    const vcd_sampling& sampling;
    std::span<std::uint16_t> samples;
    vcd_refusal& refusal;
    vcd_passed_over& passed;
    // The scopes around the definitions read: each one's name and a dot, a nameless one
    // nothing; and where each starts.
    std::string scopes{};
    std::vector<std::size_t> scope_starts{};
    // The bus's parts, then the clock where there is one.
    std::array<wanted_signal, most_wanted> wanted{};
    std::size_t wanted_count = 0;
    long definitions_end = 0;
    std::array<watched_signal, most_wanted> watched{};
    std::size_t watched_count = 0;
    // The bus: one vector in part 0, or one 1-bit signal a part; and the clock.
    std::array<std::size_t, bus_most_bits> parts{};
    std::size_t part_count = 0;
    bool vector = false;
    bool clocked = false;
    std::size_t clock = 0;
    // The parts and the clock as they were when this time step began.
    std::array<signal_value, bus_most_bits> parts_before{};
    signal_value clock_before{};
    std::size_t count = 0;         // samples taken
    std::uint64_t next_point = 0;  // at a period: the next sampling point
    bool points_ended = false;     // where the next would be past the last time a dump holds
};

bool refuse(vcd_refusal& refusal, long line, const char* format, ...)
{
    refusal.line = line;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(refusal.what.data(), refusal.what.size(), format, arguments);
    va_end(arguments);
    return false;
}

// Where the words ran out: refused where a word was too long or the file can't be read;
// true where the dump simply ends, for the caller to say what that cuts short.
bool words_ended(vcd_reading& r)
{
    if (r.words.too_long)
        return refuse(r.refusal, r.words.word_line, "a word of more than %zu bytes", most_word_bytes);
    if (std::ferror(r.words.in) != 0)
        return refuse(r.refusal, 0, "can't read");
    return true;
}

// A number of up to 2^64 - 1, in decimal digits.
bool read_number(std::string_view text, std::uint64_t& number)
{
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    if (text.empty())
        return false;
    number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (number > (most - digit) / 10)
            return false;
        number = number * 10 + digit;
    }
    return true;
}

// Skips to the $end of a section that started at line.
bool skip_section(vcd_reading& r, std::string_view keyword, long line)
{
    const std::string name{keyword};
    while (r.words.next())
        if (r.words.word == "$end")
            return true;
    return words_ended(r) && refuse(r.refusal, line, "the dump ends inside %s", name.c_str());
}

// The words of a section up to its $end, at most most of them.
bool section_words(vcd_reading& r, std::vector<std::string>& words, std::size_t most, long line)
{
    words.clear();
    while (r.words.next()) {
        if (r.words.word == "$end")
            return true;
        if (words.size() == most)
            return refuse(r.refusal, line, "more than %zu words in a definition", most);
        words.push_back(r.words.word);
    }
    return words_ended(r) && refuse(r.refusal, line, "the dump ends inside a definition");
}

// A name names a signal where it is the signal's whole path, or the path's end after a
// dot; the path is scopes (each followed by a dot) and then signal.
bool names(std::string_view name, std::string_view scopes, std::string_view signal)
{
    const std::size_t length = scopes.size() + signal.size();
    if (name.empty() || name.size() > length)
        return false;
    // The path's last name.size() + 1 bytes, or all of it where it is no longer.
    const std::size_t kept = std::min(length, name.size() + 1);
    std::string end;
    if (kept > signal.size())
        end = scopes.substr(scopes.size() - (kept - signal.size()));
    end += signal.substr(signal.size() - std::min(kept, signal.size()));
    return end == name || (end.size() == name.size() + 1 && end[0] == '.' && end.substr(1) == name);
}

// A $var of a named signal: kept, where it is the first its name names, and held to one
// size for one code.
bool match(vcd_reading& r, const std::vector<std::string>& words, std::string_view name,
           std::string_view range, long line)
{
    const std::string& code = words[2];
    std::uint64_t width = 0;
    const bool sized = read_number(words[1], width);
    for (std::size_t w = 0; w < r.wanted_count; ++w) {
        wanted_signal& wanted = r.wanted[w];
        const bool named =
            names(wanted.name, r.scopes, name) ||
            (!range.empty() && names(wanted.name, r.scopes, std::string{name} + std::string{range}));
        if (!named && !(wanted.found && wanted.first.code == code))
            continue;
        if (!sized)
            return refuse(r.refusal, line, "not a signal's size: %s", words[1].c_str());
        if (wanted.found && wanted.first.code == code && wanted.first.width != width)
            return refuse(r.refusal, line, "the code %s is declared with two sizes", code.c_str());
        if (!named)
            continue;
        if (!wanted.found) {
            wanted.found = true;
            wanted.first = {r.scopes + std::string{name}, words[0], code, width, line};
        } else if (wanted.first.code != code && wanted.other_path.empty()) {
            wanted.other_path = r.scopes + std::string{name};
        }
    }
    return true;
}

bool declare(vcd_reading& r, long line)
{
    std::vector<std::string> words;
    if (!section_words(r, words, 8, line))
        return false;
    if (words.size() < 4)
        return refuse(r.refusal, line, "a $var names a type, a size, a code and a signal");
    if (words[2].size() > most_name_bytes || words[3].size() > most_name_bytes)
        return refuse(r.refusal, line, "a name of more than %zu bytes", most_name_bytes);
    std::string name = words[3];
    std::string range;  // as [15:0], or [15 : 0] in words of its own
    for (std::size_t w = 4; w < words.size(); ++w)
        range += words[w];
    if (const std::size_t bracket = name.find('['); bracket != std::string::npos && range.empty()) {
        range = name.substr(bracket);
        name.resize(bracket);
    }
    return match(r, words, name, range, line);
}

bool open_scope(vcd_reading& r, long line)
{
    std::vector<std::string> words;
    if (!section_words(r, words, 2, line))
        return false;
    if (words.empty())
        return refuse(r.refusal, line, "a $scope names a type and a scope");
    if (r.scope_starts.size() == most_scope_depth)
        return refuse(r.refusal, line, "scopes more than %zu deep", most_scope_depth);
    r.scope_starts.push_back(r.scopes.size());
    if (words.size() == 2) {  // a scope with no name, as some writers give the top, adds none
        if (words[1].size() > most_name_bytes)
            return refuse(r.refusal, line, "a name of more than %zu bytes", most_name_bytes);
        r.scopes += words[1] + ".";
    }
    return true;
}

bool close_scope(vcd_reading& r, long line)
{
    std::vector<std::string> words;
    if (!section_words(r, words, 0, line))
        return false;
    if (r.scope_starts.empty())
        return refuse(r.refusal, line, "$upscope outside any $scope");
    r.scopes.resize(r.scope_starts.back());
    r.scope_starts.pop_back();
    return true;
}

// A line before the first $ command, passed over; the first told, as its text.
bool pass_over(vcd_reading& r, const std::string& keyword, long line)
{
    vcd_passed_over& p = r.passed;
    if (p.lines == most_lines_before_dump) {
        p = vcd_passed_over{};  // no VCD, with nothing passed over
        return refuse(r.refusal, line, "not a VCD: more than %ld lines before its first $ command",
                      most_lines_before_dump);
    }
    std::array<char, 200> rest{};
    const std::size_t rest_length = r.words.rest_of_line(rest);
    if (p.lines++ == 0) {
        p.first_line = line;
        std::snprintf(p.first.data(), p.first.size(), "%s%s%.*s", keyword.c_str(), rest_length > 0 ? " " : "",
                      static_cast<int>(rest_length), rest.data());
    }
    return true;
}

bool read_definitions(vcd_reading& r)
{
    std::vector<std::string> words;
    bool any_command = false;
    for (bool first = true;; first = false) {
        if (!r.words.next())
            return words_ended(r) && refuse(r.refusal, r.words.line, "the dump ends before $enddefinitions");
        const std::string keyword = r.words.word;
        const long line = r.words.word_line;
        // Where it could not be looked at before (a pipe), another form is known here.
        if (const foreign_dump* other = first && line == 1 ? foreign_dump_of(keyword) : nullptr)
            return refuse(r.refusal, line, "%s, not a VCD", other->what);
        if (!any_command && !keyword.starts_with("$")) {
            if (!pass_over(r, keyword, line))
                return false;
            continue;
        }
        any_command = true;
        bool read = true;
        if (keyword == "$enddefinitions") {
            r.definitions_end = line;
            return section_words(r, words, 0, line);
        }
        if (keyword == "$var")
            read = declare(r, line);
        else if (keyword == "$scope")
            read = open_scope(r, line);
        else if (keyword == "$upscope")
            read = close_scope(r, line);
        else if (keyword.starts_with("$"))  // $date, $version, $timescale, $comment, any writer's own
            read = skip_section(r, keyword, line);
        else
            read = refuse(r.refusal, line, "not a definition: %s", keyword.c_str());
        if (!read)
            return false;
    }
}

// The named signal's declaration, refused where it is not bits enough for what it is.
bool judge_declaration(vcd_reading& r, const wanted_signal& wanted, std::uint64_t most, const char* what)
{
    const std::string name{wanted.name};
    const declaration& d = wanted.first;
    if (!wanted.found)
        return refuse(r.refusal, r.definitions_end, "no signal %s", name.c_str());
    if (!wanted.other_path.empty())
        return refuse(r.refusal, r.definitions_end, "%s names more than one signal: %s and %s", name.c_str(),
                      d.path.c_str(), wanted.other_path.c_str());
    if (d.type == "real" || d.type == "realtime" || d.type == "shortreal")
        return refuse(r.refusal, d.line, "%s is a real variable, not a bus", name.c_str());
    if (d.type == "string")
        return refuse(r.refusal, d.line, "%s is a string variable, not a bus", name.c_str());
    if (d.width == 0)
        return refuse(r.refusal, d.line, "%s has no bits: its size is 0", name.c_str());
    if (d.width > most)
        return refuse(r.refusal, d.line, "%s has %llu bits; %s", name.c_str(),
                      static_cast<unsigned long long>(d.width), what);
    return true;
}

// A vector as wide as the capture says the bus is, where it says.
bool judge_width(vcd_reading& r, const wanted_signal& wanted)
{
    const int bits = r.sampling.bits;
    if (bits == 0 || wanted.first.width == static_cast<std::uint64_t>(bits))
        return true;
    return refuse(r.refusal, wanted.first.line, "%s has %llu bits; the capture holds %d",
                  std::string{wanted.name}.c_str(), static_cast<unsigned long long>(wanted.first.width),
                  bits);
}

// The watched signal of a named one's code, added where it is the first of that code.
std::size_t watch(vcd_reading& r, const declaration& d)
{
    for (std::size_t s = 0; s < r.watched_count; ++s)
        if (r.watched[s].code == d.code)
            return s;
    r.watched[r.watched_count] = {d.code, static_cast<std::int32_t>(d.width), {.line = d.line}};
    return r.watched_count++;
}

bool find_signals(vcd_reading& r)
{
    r.vector = r.part_count == 1;
    for (std::size_t p = 0; p < r.part_count; ++p) {
        if (!judge_declaration(r, r.wanted[p], r.vector ? 16 : 1,
                               r.vector ? "a sample has at most 16" : "a pin has 1") ||
            (r.vector && !judge_width(r, r.wanted[p])))
            return false;
        r.parts[p] = watch(r, r.wanted[p].first);
    }
    if (!r.clocked)
        return true;
    if (!judge_declaration(r, r.wanted[r.part_count], 1, "a clock has 1"))
        return false;
    r.clock = watch(r, r.wanted[r.part_count].first);
    return true;
}

std::array<signal_value, bus_most_bits> parts_now(const vcd_reading& r)
{
    std::array<signal_value, bus_most_bits> parts{};
    for (std::size_t p = 0; p < r.part_count; ++p)
        parts[p] = r.watched[r.parts[p]].now;
    return parts;
}

// The first part of the bus that is not all 0s and 1s, or part_count where none is.
std::size_t first_unknown(const vcd_reading& r, const std::array<signal_value, bus_most_bits>& parts)
{
    for (std::size_t p = 0; p < r.part_count; ++p)
        if (!parts[p].has_value || parts[p].unknown != 0)
            return p;
    return r.part_count;
}

// A bus not yet known at a sampling point is passed over until the first sample; after
// it, it is refused.
bool take_unknown(vcd_reading& r, const signal_value& part, std::size_t p, std::uint64_t time,
                  std::uint64_t points)
{
    if (r.count == 0) {
        r.passed.points += points;
        return true;
    }
    return refuse(r.refusal, part.line, "%s is x or z at time %llu", std::string{r.sampling.bus[p]}.c_str(),
                  static_cast<unsigned long long>(time));
}

std::uint16_t bus_value(const vcd_reading& r, const std::array<signal_value, bus_most_bits>& parts)
{
    std::uint32_t sample = 0;
    for (std::size_t p = 0; p < r.part_count; ++p)
        sample |= r.vector ? parts[p].value : (parts[p].value & 1U) << p;
    return static_cast<std::uint16_t>(sample);
}

// points samples of the bus as parts hold it, the first at time.
bool take_samples(vcd_reading& r, const std::array<signal_value, bus_most_bits>& parts, std::uint64_t time,
                  std::uint64_t points)
{
    if (const std::size_t p = first_unknown(r, parts); p < r.part_count)
        return take_unknown(r, parts[p], p, time, points);
    if (points > r.samples.size() - r.count)
        return refuse(r.refusal, r.words.word_line, "more than %zu samples", r.samples.size());
    const std::uint16_t sample = bus_value(r, parts);
    for (std::uint64_t i = 0; i < points; ++i)
        r.samples[r.count++] = sample;
    return true;
}

bool known(const signal_value& s, std::uint32_t value)
{
    return s.has_value && s.unknown == 0 && s.value == value;
}

// Moves the next sampling point on by points periods, or ends the points where that is
// past the last time a dump can hold.
void pass_points(vcd_reading& r, std::uint64_t points)
{
    const std::uint64_t every = r.sampling.every;
    const std::uint64_t last = r.next_point + (points - 1) * every;  // the caller's bound holds it in range
    if (every > std::numeric_limits<std::uint64_t>::max() - last)
        r.points_ended = true;
    else
        r.next_point = last + every;
}

// At a period: the first sampling point at the dump's first time, those before the time
// sampling starts from passed over without a word.
void start_points(vcd_reading& r, std::uint64_t first_time)
{
    r.next_point = first_time;
    const std::uint64_t from = r.sampling.from;
    if (from > first_time)
        pass_points(r, (from - first_time - 1) / r.sampling.every + 1);
}

// A time step ends at the next time, or at the end of the dump (next is then none).
bool end_step(vcd_reading& r, bool timed, std::uint64_t time, const std::uint64_t* next)
{
    if (r.clocked) {
        if (timed && time >= r.sampling.from && known(r.clock_before, 0) && known(r.watched[r.clock].now, 1))
            return take_samples(r, r.parts_before, time, 1);
        return true;
    }
    if (next == nullptr)
        return true;  // the dump's last time is where the capture ends
    if (!timed) {
        start_points(r, *next);
        return true;
    }
    if (r.points_ended || r.next_point >= *next)
        return true;
    // The bus holds its values until the next time: every point before it samples them.
    const std::uint64_t points = (*next - r.next_point - 1) / r.sampling.every + 1;
    const std::uint64_t first = r.next_point;
    if (!take_samples(r, parts_now(r), first, points))
        return false;
    pass_points(r, points);
    return true;
}

// What a letter of a value is: 0 and 1, L and H (weak 0 and 1), or unknown (x, z, and
// VHDL's U, W and -), in either case: GHDL, nvc and fst2vcd write the 9 states' letters
// small, others capital.
enum class level : std::uint8_t { low, high, unknown, none };
level level_of(char c)
{
    switch (c) {
    case '0':
    case 'L':
    case 'l':
        return level::low;
    case '1':
    case 'H':
    case 'h':
        return level::high;
    case 'x':
    case 'X':
    case 'z':
    case 'Z':
    case 'U':
    case 'u':
    case 'W':
    case 'w':
    case '-':
        return level::unknown;
    default:
        return level::none;
    }
}

// A named signal's new value, of as many letters as it has bits or fewer.
bool change(vcd_reading& r, watched_signal& s, std::string_view value, long line)
{
    const std::string text{value};
    if (value.starts_with("0b") && value.size() > 2)
        value.remove_prefix(2);  // a vector as Python writes one, as PyMTL3 dumps it
    if (value.empty())
        return refuse(r.refusal, line, "a value of no letters");
    for (const char c : value)
        if (level_of(c) == level::none)
            return refuse(r.refusal, line, "not a value: %s", text.c_str());
    // More letters than bits are taken where the extra ones are leading zeros.
    const auto width = static_cast<std::size_t>(s.width);
    if (value.size() > width) {
        if (value.substr(0, value.size() - width).find_first_not_of('0') != std::string_view::npos)
            return refuse(r.refusal, line, "a value of %zu bits for a signal of %d", value.size(), s.width);
        value.remove_prefix(value.size() - width);
    }
    // A shorter value is extended on the left: by 0 after a 0 or 1, else by unknown.
    const level fill = level_of(value[0]) == level::unknown ? level::unknown : level::low;
    s.now = {.has_value = true, .line = line};
    for (std::size_t b = 0; b < width; ++b) {
        const level bit = b < value.size() ? level_of(value[value.size() - 1 - b]) : fill;
        s.now.value |= static_cast<std::uint32_t>(bit == level::high) << b;
        s.now.unknown |= static_cast<std::uint32_t>(bit == level::unknown) << b;
    }
    return true;
}

watched_signal* watched_of(vcd_reading& r, std::string_view code)
{
    for (std::size_t s = 0; s < r.watched_count; ++s)
        if (r.watched[s].code == code)
            return &r.watched[s];
    return nullptr;
}

// A value and then its code in a word of its own: a vector (b), a real (r) or a string (s).
bool word_change(vcd_reading& r, char kind, long line)
{
    const std::string value = r.words.word.substr(1);
    if (!r.words.next())
        return words_ended(r) && refuse(r.refusal, line, "a value without a code");
    watched_signal* s = watched_of(r, r.words.word);
    if (s == nullptr)
        return true;  // a signal not named, passed over unjudged
    if (kind == 'b')
        return change(r, *s, value, line);
    return refuse(r.refusal, line,
                  kind == 'r' ? "a real value for a signal of bits" : "a string value for a signal of bits");
}

bool new_time(vcd_reading& r, bool& timed, std::uint64_t& time, long line)
{
    const std::string& word = r.words.word;
    std::uint64_t next = 0;
    if (!read_number(std::string_view{word}.substr(1), next))
        return refuse(r.refusal, line, "not a time: %s", word.c_str());
    if (timed && next < time)
        return refuse(r.refusal, line, "time %s is before time %llu", word.c_str() + 1,
                      static_cast<unsigned long long>(time));
    if (!end_step(r, timed, time, &next))
        return false;
    timed = true;
    time = next;
    r.parts_before = parts_now(r);
    if (r.clocked)
        r.clock_before = r.watched[r.clock].now;
    return true;
}

// Why a dump of no sample holds none.
bool refuse_no_sample(vcd_reading& r)
{
    const auto from = static_cast<unsigned long long>(r.sampling.from);
    if (r.passed.points > 0)
        return refuse(r.refusal, 0,
                      "no sample: the bus is not all 0s and 1s at any sampling point (%llu passed over)",
                      static_cast<unsigned long long>(r.passed.points));
    const std::string clock{r.sampling.clock};
    const long declared = r.clocked ? r.wanted[r.part_count].first.line : 0;
    if (r.clocked && from > 0)
        return refuse(r.refusal, declared, "the clock %s never rises at time %llu or after", clock.c_str(),
                      from);
    if (r.clocked)
        return refuse(r.refusal, declared, "the clock %s never rises", clock.c_str());
    if (from > 0)
        return refuse(r.refusal, r.words.line,
                      "no sample: the dump holds no sampling point at time %llu or after", from);
    return refuse(r.refusal, r.words.line, "no sample: the dump ends at its first time");
}

bool read_changes(vcd_reading& r)
{
    bool timed = false;
    std::uint64_t time = 0;
    r.parts_before = parts_now(r);
    if (r.clocked)
        r.clock_before = r.watched[r.clock].now;
    while (r.words.next()) {
        const std::string& word = r.words.word;  // until the next word is read
        const long line = r.words.word_line;
        const char first = word[0];
        bool read = true;
        if (first == '#') {
            read = new_time(r, timed, time, line);
        } else if (level_of(first) != level::none) {
            if (word.size() == 1)
                return refuse(r.refusal, line, "a value without a code");
            if (watched_signal* s = watched_of(r, std::string_view{word}.substr(1)); s != nullptr)
                read = change(r, *s, std::string_view{word}.substr(0, 1), line);
        } else if (first == 'b' || first == 'B' || first == 'r' || first == 'R' || first == 's' ||
                   first == 'S') {
            read = word_change(r, static_cast<char>(std::tolower(static_cast<unsigned char>(first))), line);
        } else if (word == "$comment") {
            read = skip_section(r, word, line);
        } else if (word != "$dumpvars" && word != "$dumpall" && word != "$dumpon" && word != "$dumpoff" &&
                   word != "$end") {
            read = refuse(r.refusal, line, "not a value change: %s", word.c_str());
        }
        if (!read)
            return false;
    }
    if (!words_ended(r) || !end_step(r, timed, time, nullptr))
        return false;
    return r.count > 0 || refuse_no_sample(r);
}

bool want_signals(vcd_reading& r)
{
    const std::span<const std::string_view> bus = r.sampling.bus;
    if (bus.empty() || bus.size() > bus_most_bits)
        return refuse(r.refusal, 0, "a bus has 1 to %zu signals", bus_most_bits);
    if (r.sampling.clock.empty() && r.sampling.every == 0)
        return refuse(r.refusal, 0, "a bus is sampled on a clock or at a period");
    for (const std::string_view name : bus)
        r.wanted[r.wanted_count++].name = name;
    r.part_count = bus.size();
    r.clocked = !r.sampling.clock.empty();
    if (r.clocked)
        r.wanted[r.wanted_count++].name = r.sampling.clock;
    return true;
}

// The forms known, by their first bytes. An FST begins with its header block: type 0 and
// its length, 329, in 8 bytes big-endian; or, compressed whole or cut off while being
// written, with the wrapper's block (254) or a skipped one (255). No text begins so.
using namespace std::string_view_literals;
constexpr std::array<foreign_dump, 5> foreign_dumps{{
    {"\0\0\0\0\0\0\0\x01\x49"sv, "an FST dump", "fst2vcd ", " writes one"},
    {"\xfe"sv, "an FST dump", "fst2vcd ", " writes one"},
    {"\xff"sv, "an FST dump", "fst2vcd ", " writes one"},
    {"\x1f\x8b"sv, "a gzip-compressed file", "zcat ", " writes the VCD it holds"},
    {"GHDLwave"sv, "a GHDL waveform (GHW)", "ghdl -r with --vcd=FILE writes one", nullptr},
}};

}  // namespace

const foreign_dump* foreign_dump_of(std::string_view head)
{
    for (const foreign_dump& dump : foreign_dumps)
        if (head.starts_with(dump.magic))
            return &dump;
    return nullptr;
}

vcd_capture read_vcd(std::FILE* in, const vcd_sampling& sampling, std::span<std::uint16_t> samples,
                     vcd_refusal& refusal, vcd_passed_over& passed)
{
    vcd_reading r{
        .words = {.in = in}, .sampling = sampling, .samples = samples, .refusal = refusal, .passed = passed};
    if (!want_signals(r) || !read_definitions(r) || !find_signals(r) || !read_changes(r))
        return {};
    const int bus_bits = r.vector ? r.watched[r.parts[0]].width : static_cast<int>(r.part_count);
    return {static_cast<std::int64_t>(r.count), bus_bits};
}

}  // namespace romtext
