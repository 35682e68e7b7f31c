#include "vcd_reader.hpp"

#include <cstdarg>
#include <string>
#include <unordered_map>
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
    bool next();              // false at the end of the file
    // The rest of the last word's line, after it, cut to fit text; gives its length.
    std::size_t rest_of_line(std::span<char> text);
};

bool is_space(int c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool vcd_words::next()
{
    int c = getc_unlocked(in);
    for (; is_space(c); c = getc_unlocked(in))
        if (c == '\n')
            ++line;
    word.clear();
    if (c == EOF)
        return false;
    word_line = line;
    for (; c != EOF && !is_space(c); c = getc_unlocked(in))
        word.push_back(static_cast<char>(c));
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

// A signal, by its code: what its value changes are checked against, and the value of
// one that is sampled.
struct signal_state {
    std::int32_t width = 0;
    bool real = false;
    bool watched = false;
    std::uint32_t value = 0;    // bit b of the signal in bit b, where watched
    std::uint32_t unknown = 0;  // the bits that are x or z
    bool has_value = false;
    long line = 0;  // where it last changed, or where it is declared
    long declared = 0;
};

// A $var: the path of scopes and the name, the bit range written after it, and its code.
struct declared_signal {
    std::string path;
    std::string range;
    std::string code;
    long line;
};

struct vcd_reading {
    vcd_words words;
    const vcd_sampling& sampling;
    std::span<std::uint16_t> samples;
    vcd_refusal& refusal;
    vcd_preamble& preamble;
    std::vector<std::string> scopes{};
    std::vector<declared_signal> declared{};
    std::unordered_map<std::string, signal_state> signals{};
    long definitions_end = 0;
    // The bus: one vector in part 0, or one 1-bit signal a part; and the clock.
    std::array<signal_state*, bus_most_bits> parts{};
    std::size_t part_count = 0;
    bool vector = false;
    signal_state* clock = nullptr;
    // The parts and the clock as they were when this time step began.
    std::array<signal_state, bus_most_bits> parts_before{};
    signal_state clock_before{};
    std::size_t count = 0;  // samples taken
    std::uint64_t next_time = 0;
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

bool read_number(std::string_view text, std::uint64_t& number)
{
    if (text.empty() || text.size() > 19)
        return false;
    number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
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
    return refuse(r.refusal, line, "the dump ends inside %s", name.c_str());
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
    return refuse(r.refusal, line, "the dump ends inside a definition");
}

bool declare(vcd_reading& r, long line)
{
    std::vector<std::string> words;
    if (!section_words(r, words, 5, line))
        return false;
    if (words.size() < 4)
        return refuse(r.refusal, line, "a $var names a type, a size, a code and a signal");
    std::uint64_t width = 0;
    if (!read_number(words[1], width) || width == 0 || width > 1U << 30)
        return refuse(r.refusal, line, "not a signal's size: %s", words[1].c_str());
    const bool real = words[0] == "real" || words[0] == "realtime";
    signal_state& state = r.signals[words[2]];
    if (state.width != 0 && state.width != static_cast<std::int32_t>(width))
        return refuse(r.refusal, line, "the code %s is declared with two sizes", words[2].c_str());
    state.width = static_cast<std::int32_t>(width);
    state.real = real;
    std::string path;
    for (const std::string& scope : r.scopes)
        path += scope + ".";
    std::string name = words[3];
    std::string range = words.size() > 4 ? words[4] : "";
    if (const std::size_t bracket = name.find('['); bracket != std::string::npos && range.empty()) {
        range = name.substr(bracket);
        name.resize(bracket);
    }
    r.declared.push_back({path + name, range, words[2], line});
    return true;
}

// A line before the first $ command, passed over; the first told, as its text.
bool pass_over(vcd_reading& r, const std::string& keyword, long line)
{
    vcd_preamble& p = r.preamble;
    if (p.lines == most_lines_before_dump) {
        p = vcd_preamble{};  // no VCD, with nothing passed over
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
    for (;;) {
        if (!r.words.next())
            return refuse(r.refusal, r.words.line, "the dump ends before $enddefinitions");
        const std::string keyword = r.words.word;
        const long line = r.words.word_line;
        if (!any_command && !keyword.starts_with("$")) {
            if (!pass_over(r, keyword, line))
                return false;
            continue;
        }
        any_command = true;
        if (keyword == "$enddefinitions") {
            r.definitions_end = line;
            return section_words(r, words, 0, line);
        }
        if (keyword == "$var") {
            if (!declare(r, line))
                return false;
        } else if (keyword == "$scope") {
            if (!section_words(r, words, 2, line))
                return false;
            if (words.size() != 2)
                return refuse(r.refusal, line, "a $scope names a type and a scope");
            r.scopes.push_back(words[1]);
        } else if (keyword == "$upscope") {
            if (!section_words(r, words, 0, line))
                return false;
            if (r.scopes.empty())
                return refuse(r.refusal, line, "$upscope outside any $scope");
            r.scopes.pop_back();
        } else if (keyword.starts_with("$")) {
            // $date, $version, $timescale, $comment, and any other writer's own.
            if (!skip_section(r, keyword, line))
                return false;
        } else {
            return refuse(r.refusal, line, "not a definition: %s", keyword.c_str());
        }
    }
}

// A name names a signal where it is its whole path or the path's end after a dot,
// with or without the bit range.
bool names(std::string_view name, const declared_signal& signal)
{
    for (const std::string& whole : {signal.path, signal.path + signal.range}) {
        const std::string_view path = whole;
        if (path == name ||
            (path.size() > name.size() && path.ends_with(name) && path[path.size() - name.size() - 1] == '.'))
            return true;
    }
    return false;
}

signal_state* find_signal(vcd_reading& r, std::string_view name)
{
    const std::string wanted{name};
    const declared_signal* found = nullptr;
    for (const declared_signal& signal : r.declared) {
        if (!names(name, signal))
            continue;
        if (found != nullptr && found->code != signal.code) {
            refuse(r.refusal, r.definitions_end, "%s names more than one signal: %s and %s", wanted.c_str(),
                   found->path.c_str(), signal.path.c_str());
            return nullptr;
        }
        found = &signal;
    }
    if (found == nullptr) {
        refuse(r.refusal, r.definitions_end, "no signal %s", wanted.c_str());
        return nullptr;
    }
    signal_state& state = r.signals[found->code];
    if (state.real) {
        refuse(r.refusal, found->line, "%s is a real variable, not bits", wanted.c_str());
        return nullptr;
    }
    state.watched = true;
    state.unknown = (1U << state.width) - 1;  // watched signals have at most 16 bits
    state.line = found->line;
    state.declared = found->line;
    return &state;
}

bool find_width(vcd_reading& r, std::string_view name, std::int32_t most, const char* what,
                signal_state*& state)
{
    const std::string wanted{name};
    for (const declared_signal& signal : r.declared)
        if (names(name, signal) && r.signals[signal.code].width > most)
            return refuse(r.refusal, signal.line, "%s has %d bits; %s", wanted.c_str(),
                          r.signals[signal.code].width, what);
    state = find_signal(r, name);
    return state != nullptr;
}

bool find_signals(vcd_reading& r)
{
    const std::span<const std::string_view> bus = r.sampling.bus;
    if (bus.empty() || bus.size() > bus_most_bits)
        return refuse(r.refusal, 0, "a bus has 1 to %zu signals", bus_most_bits);
    r.vector = bus.size() == 1;
    r.part_count = bus.size();
    for (std::size_t p = 0; p < bus.size(); ++p)
        if (!find_width(r, bus[p], r.vector ? 16 : 1, r.vector ? "a sample has at most 16" : "a pin has 1",
                        r.parts[p]))
            return false;
    if (r.sampling.clock.empty() && r.sampling.every == 0)
        return refuse(r.refusal, 0, "a bus is sampled on a clock or at a period");
    return r.sampling.clock.empty() || find_width(r, r.sampling.clock, 1, "a clock has 1", r.clock);
}

// The bus's value from its parts' states, at time.
bool take_sample(vcd_reading& r, const std::array<signal_state, bus_most_bits>& parts, std::uint64_t time)
{
    if (r.count == r.samples.size())
        return refuse(r.refusal, r.words.word_line, "more than %zu samples", r.samples.size());
    std::uint32_t sample = 0;
    for (std::size_t p = 0; p < r.part_count; ++p) {
        const signal_state& part = parts[p];
        if (!part.has_value || part.unknown != 0)
            return refuse(r.refusal, part.line,
                          part.has_value ? "%s is x or z at time %llu" : "%s has no value yet at time %llu",
                          std::string{r.sampling.bus[p]}.c_str(), static_cast<unsigned long long>(time));
        sample |= r.vector ? part.value : (part.value & 1U) << p;
    }
    r.samples[r.count++] = static_cast<std::uint16_t>(sample);
    return true;
}

std::array<signal_state, bus_most_bits> parts_now(const vcd_reading& r)
{
    std::array<signal_state, bus_most_bits> parts{};
    for (std::size_t p = 0; p < r.part_count; ++p)
        parts[p] = *r.parts[p];
    return parts;
}

bool known(const signal_state& s, std::uint32_t value)
{
    return s.has_value && s.unknown == 0 && s.value == value;
}

// A time step ends at the next time, or at the end of the dump (next is then none).
bool end_step(vcd_reading& r, bool timed, std::uint64_t time, const std::uint64_t* next)
{
    if (r.clock != nullptr) {
        if (timed && known(r.clock_before, 0) && known(*r.clock, 1))
            return take_sample(r, r.parts_before, time);
        return true;
    }
    if (next == nullptr)
        return true;  // the dump's last time is where the capture ends
    if (!timed) {
        r.next_time = *next;
        return true;
    }
    const std::uint64_t every = r.sampling.every;
    if (r.next_time < *next && (*next - r.next_time - 1) / every >= r.samples.size() - r.count)
        return refuse(r.refusal, r.words.word_line, "more than %zu samples", r.samples.size());
    const std::array<signal_state, bus_most_bits> parts = parts_now(r);
    for (; r.next_time < *next; r.next_time += every)
        if (!take_sample(r, parts, r.next_time))
            return false;
    return true;
}

bool change(vcd_reading& r, std::string_view value, std::string_view code, long line)
{
    const auto found = r.signals.find(std::string{code});
    if (found == r.signals.end())
        return refuse(r.refusal, line, "no signal has the code %s", std::string{code}.c_str());
    signal_state& s = found->second;
    if (s.real)
        return refuse(r.refusal, line, "bits for a real variable");
    if (value.size() > static_cast<std::size_t>(s.width))
        return refuse(r.refusal, line, "a value of %zu bits for a signal of %d", value.size(), s.width);
    for (const char c : value)
        if (std::string_view{"01xXzZ"}.find(c) == std::string_view::npos)
            return refuse(r.refusal, line, "not a value: %s", std::string{value}.c_str());
    if (!s.watched)
        return true;
    // A shorter value is extended on the left: by 0 after a 0 or 1, else by its x or z.
    const char fill = value[0] == '1' ? '0' : value[0];
    s.value = 0;
    s.unknown = 0;
    for (std::size_t b = 0; b < static_cast<std::size_t>(s.width); ++b) {
        const char c = b < value.size() ? value[value.size() - 1 - b] : fill;
        s.value |= static_cast<std::uint32_t>(c == '1') << b;
        s.unknown |= static_cast<std::uint32_t>(c != '0' && c != '1') << b;
    }
    s.has_value = true;
    s.line = line;
    return true;
}

bool read_changes(vcd_reading& r)
{
    bool timed = false;
    std::uint64_t time = 0;
    r.parts_before = parts_now(r);
    if (r.clock != nullptr)
        r.clock_before = *r.clock;
    while (r.words.next()) {
        const std::string& word = r.words.word;  // until the next word is read
        const long line = r.words.word_line;
        const char first = word[0];
        if (first == '#') {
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
            if (r.clock != nullptr)
                r.clock_before = *r.clock;
        } else if (std::string_view{"01xXzZ"}.find(first) != std::string_view::npos) {
            if (word.size() == 1)
                return refuse(r.refusal, line, "a value without a code");
            if (!change(r, std::string_view{word}.substr(0, 1), std::string_view{word}.substr(1), line))
                return false;
        } else if (first == 'b' || first == 'B' || first == 'r' || first == 'R') {
            const std::string value = word.substr(1);
            if (!r.words.next())
                return refuse(r.refusal, line, "a value without a code");
            const std::string& code = r.words.word;
            if (first == 'b' || first == 'B') {
                if (!change(r, value, code, line))
                    return false;
            } else {
                const auto found = r.signals.find(code);
                if (found == r.signals.end())
                    return refuse(r.refusal, line, "no signal has the code %s", code.c_str());
                if (found->second.watched)
                    return refuse(r.refusal, line, "a real value for a signal of bits");
            }
        } else if (word == "$comment") {
            if (!skip_section(r, word, line))
                return false;
        } else if (word != "$dumpvars" && word != "$dumpall" && word != "$dumpon" && word != "$dumpoff" &&
                   word != "$end") {
            return refuse(r.refusal, line, "not a value change: %s", word.c_str());
        }
    }
    if (std::ferror(r.words.in) != 0)
        return refuse(r.refusal, 0, "can't read");
    if (!end_step(r, timed, time, nullptr))
        return false;
    if (r.count > 0)
        return true;
    if (r.clock != nullptr)
        return refuse(r.refusal, r.clock->declared, "the clock %s never rises",
                      std::string{r.sampling.clock}.c_str());
    return refuse(r.refusal, r.words.line, "no sample: the dump ends at its first time");
}

}  // namespace

std::int64_t read_vcd(std::FILE* in, const vcd_sampling& sampling, std::span<std::uint16_t> samples,
                      vcd_refusal& refusal, vcd_preamble& preamble)
{
    vcd_reading r{.words = {.in = in},
                  .sampling = sampling,
                  .samples = samples,
                  .refusal = refusal,
                  .preamble = preamble};
    if (!read_definitions(r) || !find_signals(r) || !read_changes(r))
        return -1;
    return static_cast<std::int64_t>(r.count);
}

}  // namespace romtext
