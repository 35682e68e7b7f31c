/*
 * Tells the user on standard output why romweave refused an input, what to type instead, and what
 * its outputs leave out. accept_reading turns the outcome of a reading into a message and a yes or
 * no, and hands an unreadable file to say_cannot_open, which looks at the name and the disk for
 * hints. Names are printed escaped. say_when_out_of_memory belongs before the reading, as its line
 * has to be made while there is memory.
 */
#include "messages.hpp"

#include "command_line.hpp"
#include "hex_digits.hpp"
#include "memsize_define.hpp"
#include "other_inputs.hpp"
#include "out_of_memory.hpp"
#include "outputs.hpp"
#include "say.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>
#include <sys/stat.h>

namespace romweave {

namespace {

void print_escape(unsigned char c)
{
    std::array<char, 4> escape{'\\', 'x'};
    romtext::put_byte_digits(escape.data() + 2, c);
    std::fwrite(escape.data(), 1, escape.size(), stdout);
}

void print_name(std::string_view name)
{
    command_line::print_name(stdout, name);
}

void print_input_name(const char* name)
{
    print_name(name);
    std::fputs(romtext::sample_text_suffix, stdout);
}

// "sine.txt" for "sine": the usual first try, which the program can tell from a typo.
bool names_the_text_with_suffix(const char* name)
{
    struct stat status {};
    // The ending is tested first, so stat runs only for a name that has it; a folder of such a
    // name doesn't count.
    return std::string_view{name}.ends_with(romtext::sample_text_suffix) && stat(name, &status) == 0 &&
           S_ISREG(status.st_mode);
}

// The length of a sound file's ending where name has one after a stem and is a file:
// "romweave tone.wav" where wavtext comes first. 0 where it is none.
std::size_t sound_file_ending(const char* name)
{
    struct stat status {};
    const std::size_t ending = romtext::sound_ending(name);
    return ending > 0 && stat(name, &status) == 0 && S_ISREG(status.st_mode) ? ending : 0;
}

// A refused text as the message shows it: bytes outside printable ASCII as \xHH.
void print_excerpt(const romtext::sample_reading& reading)
{
    const std::size_t shown = std::min(reading.excerpt_length, romtext::excerpt_limit);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(reading.excerpt[i]);
        // The range starts at 0x21, so a space is shown as \x20 and can't go unseen.
        if (c >= 0x21 && c <= 0x7e)
            std::putchar(c);
        else
            print_escape(c);
    }
    if (reading.excerpt_length > shown)
        std::fputs("...", stdout);
}

}  // namespace

void say_when_out_of_memory(const char* name)
{
    // Room for a path with every byte escaped to four characters, and 64 for the words around it.
    std::array<char, PATH_MAX * command_line::escaped_growth + 64> line;
    std::snprintf(line.data(), line.size(), "romweave: out of memory reading %s%s\n",
                  command_line::shown_name(name), romtext::sample_text_suffix);
    command_line::say_when_out_of_memory("romweave", stdout, command_line::failure,
                                         pair_writer::remove_temporary_files, line.data());
}

void say_cannot_open(const char* name)
{
    // The hints after this line don't exclude each other; a name may get more than one.
    std::fputs("Can't open ", stdout);
    print_input_name(name);
    std::putchar('\n');
    // romweave takes any other argument as a name: a slip of --version is said as one.
    if (const char* meant = command_line::common_option_near(name)) {
        std::fputs("romweave took ", stdout);
        print_name(name);
        std::printf(" as a name; %s is its option\n", meant);
    }
    const std::string_view typed = name;
    if (names_the_text_with_suffix(name)) {
        std::fputs(romtext::name_goes_without_suffix, stdout);
        std::fputs("romweave ", stdout);
        std::string_view stem = typed;
        // romweave adds the suffix itself, so sine.txt was looked for with the suffix twice, and
        // the hint gives the bare name. The test above has shown that the name ends in the suffix,
        // so this can't remove too much.
        stem.remove_suffix(std::string_view{romtext::sample_text_suffix}.size());
        print_name(stem);
        std::putchar('\n');
    }
    if (const std::size_t ending = sound_file_ending(name); ending > 0) {
        // For tone.wav the stem is tone, the name given both to wavtext as its second argument and
        // to romweave.
        const std::string_view stem = typed.substr(0, typed.size() - ending);
        print_name(typed);
        std::fputs(" is a sound file: first wavtext ", stdout);
        print_name(typed);
        std::putchar(' ');
        print_name(stem);
        std::fputs(", then romweave ", stdout);
        print_name(stem);
        std::putchar('\n');
    }
}

void hint_where_to_run(std::span<const pair_writer::output_file> outputs)
{
    for (const pair_writer::output_file& out : outputs) {
        std::array<char, PATH_MAX> folder;
        struct stat status {};
        // ENOENT alone doesn't tell what is missing, so the folder itself is looked up. The hint
        // is the same for each output, so it is printed once, for the first whose folder isn't
        // there.
        if (out.error == ENOENT && paths::folder_of(folder, out.name) && stat(folder.data(), &status) != 0) {
            std::fputs(
                "romweave runs in a working folder beside the FPGA project's src and megawizard1 folders\n",
                stdout);
            return;
        }
    }
}

// Only samples_read gives true, and it prints nothing. The other outcomes print their reason and
// then reach the false at the end, so a caller has no message to add.
bool accept_reading(const romtext::sample_reading& reading, const char* name)
{
    switch (reading.outcome) {
    case romtext::reading_outcome::samples_read:
        return true;
    case romtext::reading_outcome::unreadable:
        say_cannot_open(name);
        break;
    case romtext::reading_outcome::not_a_number:
        print_input_name(name);
        std::printf(":%ld: not a hexadecimal number: ", reading.line);
        print_excerpt(reading);
        std::putchar('\n');
        // Many editors don't show the mark (the bytes EF BB BF), so the refused text can look like
        // a good number to the user; this line names the cause.
        if (reading.byte_order_mark) {
            print_input_name(name);
            std::fputs(" starts with a UTF-8 byte-order mark; save it without one\n", stdout);
        }
        break;
    case romtext::reading_outcome::too_many_samples:
        print_input_name(name);
        std::printf(": more than %d samples; the ROM holds %d\n", static_cast<int>(romtext::rom_samples),
                    static_cast<int>(romtext::rom_samples));
        break;
    }
    return false;
}

// The numbers after the last whole word are left out, and a ROM size between the
// design's builds as the smallest design: the outputs stay as they are, and the warnings
// say so.
void warn_of_rom_size(const char* name, std::int32_t byte_count)
{
    constexpr std::int32_t sample_bytes = romtext::sample_bits / 8;
    const std::int32_t rows = byte_count / romtext::row_bytes;
    // With rows of 32 bytes and samples of 2, a byte_count of 70 is 2 rows and 6 bytes over, so 3
    // numbers are left out.
    const std::int32_t left_out = (byte_count % romtext::row_bytes) / sample_bytes;
    if (left_out != 0) {
        print_input_name(name);
        std::printf(": warning: %d %s after the last whole word of %d samples %s left out\n",
                    static_cast<int>(left_out), left_out == 1 ? "number" : "numbers",
                    static_cast<int>(romtext::samples_per_word), left_out == 1 ? "is" : "are");
    }
    // An empty ROM comes here too: its 0 rows are no design size, so it is reported as 0 samples
    // with the smallest macro. One input can get both warnings.
    if (!is_design_size(rows)) {
        print_input_name(name);
        const std::string_view macro = memsize_macro(rows);
        // The count is of whole rows, without the numbers left out above. The macro is a
        // string_view, which promises no ending '\0', so its length is passed.
        std::printf(": warning: %d samples are not a ROM size of the design; the define file says %.*s\n",
                    static_cast<int>(rows * romtext::samples_per_word), static_cast<int>(macro.size()),
                    macro.data());
    }
}

}  // namespace romweave
