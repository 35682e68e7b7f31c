/*
 * Answers --help, -h and --version for a program, prints its usage, and spots a misspelt common
 * option. answer_common_use looks at argv[1] alone and either prints and gives an exit status or
 * lets the program go on. The printing functions work out the widths first and pad to them. They
 * share put_words for wrapping, which can't see where the output stands, so its caller must pass
 * the right column.
 */
#include "command_line.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace command_line {

namespace {

constexpr std::string_view usage_prefix = "usage: ";
constexpr std::string_view help_form = " --help, -h";
constexpr std::string_view version_form = " --version";
constexpr std::size_t line_width = 80;
constexpr std::size_t gap = 2;
// The narrowest column a text is given beside the synopsis.
constexpr std::size_t narrowest_text = 44;

void put_spaces(std::size_t n, std::FILE* to)
{
    std::fprintf(to, "%*s", static_cast<int>(n), "");
}

// Prints text's words from column at on, a space between two, and breaks the line
// before a word that would pass 80 columns; each next line starts at column indent.
// A word wider than the line has a line of its own.
void put_words(std::string_view text, std::size_t at, std::size_t indent, std::FILE* to)
{
    bool line_empty = true;
    while (!text.empty()) {
        // find gives npos for the last word, so this end and the prefix removed below are both
        // held to the text's size.
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (word.empty())
            continue;
        // The 1 is the space before the word: from column 76 a word of 3 ends at 80 and stays, one
        // of 4 would reach 81 and moves down. The first word is never moved, whatever its width.
        if (!line_empty && at + 1 + word.size() > line_width) {
            std::fputc('\n', to);
            put_spaces(indent, to);
            at = indent;
            line_empty = true;
        }
        if (!line_empty) {
            std::fputc(' ', to);
            ++at;
        }
        std::fwrite(word.data(), 1, word.size(), to);
        at += word.size();
        line_empty = false;
    }
}

// "usage: PROGRAM SYNOPSIS", the synopsis wrapped under its first word.
void put_usage_line(const program_help& help, std::FILE* to)
{
    std::fprintf(to, "%s%s ", usage_prefix.data(), help.program);
    const std::size_t column = usage_prefix.size() + std::strlen(help.program) + 1;
    put_words(help.synopsis, column, column, to);
}

}  // namespace

common_option common_option_of(const char* argument)
{
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
        return common_option::help;
    if (std::strcmp(argument, "--version") == 0)
        return common_option::version;
    return common_option::none;
}

namespace {

// The fewest one-character insertions, deletions and changes that make a into b.
std::size_t edits_between(std::string_view a, std::string_view b)
{
    // row[j] is the cost of turning the part of a read so far into the first j characters of b;
    // for an empty part that is j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, since the next column needs it as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

const char* common_option_near(std::string_view argument)
{
    constexpr std::array<const char*, 2> common{"--help", "--version"};
    if (!argument.starts_with("--"))
        return nullptr;
    // Two edits allow for two swapped letters: --hlep is two changes from --help. An exact option
    // is skipped, as it is no slip.
    for (const char* option : common)
        if (argument != option && edits_between(argument, option) <= 2)
            return option;
    return nullptr;
}

void print_help(const program_help& help)
{
    const std::size_t name = std::strlen(help.program);
    const std::size_t main_form = name + 1 + std::strlen(help.synopsis);
    const std::size_t common_form = name + help_form.size();
    const std::size_t beside = usage_prefix.size() + std::max(main_form, common_form) + gap;
    // With a program name of 8 and a synopsis of 4 the forms take 13 and 19, so beside is 7 + 19 +
    // 2 = 28, and 28 + 44 = 72 fits. A synopsis of 31 makes beside 7 + 40 + 2 = 49; 93 is past 80,
    // so the text goes below, at column 28, set by the common form alone.
    const bool text_below = beside + narrowest_text > line_width;
    const std::size_t column = text_below ? usage_prefix.size() + common_form + gap : beside;

    put_usage_line(help, stdout);
    if (text_below) {
        std::putchar('\n');
        put_spaces(column, stdout);
    } else {
        // Here the synopsis fits on one line, so the output stands right after main_form, and
        // beside is wide enough that the subtraction can't go below 0.
        put_spaces(column - usage_prefix.size() - main_form, stdout);
    }
    put_words(help.does, column, column, stdout);
    std::putchar('\n');
    put_spaces(usage_prefix.size(), stdout);
    std::printf("%s%s", help.program, help_form.data());
    put_spaces(column - usage_prefix.size() - common_form, stdout);
    std::printf("show this help\n");
    put_spaces(usage_prefix.size(), stdout);
    std::printf("%s%s", help.program, version_form.data());
    put_spaces(column - usage_prefix.size() - name - version_form.size(), stdout);
    std::printf("show the version\n");
    std::array<char, 512> manual_line;
    std::snprintf(manual_line.data(), manual_line.size(), "The manual page, man %s, tells %s.", help.program,
                  help.manual_tells);
    put_words(manual_line.data(), 0, 0, stdout);
    std::putchar('\n');
}

void print_usage(const program_help& help, std::FILE* to)
{
    // A program's own lines are printed as they stand, so they must bring their line feeds and
    // wrapping.
    if (help.usage != nullptr) {
        std::fputs(help.usage, to);
        return;
    }
    put_usage_line(help, to);
    std::fputc('\n', to);
}

void print_version(const char* program)
{
    std::printf("%s %s\n", program, ROMWEAVE_VERSION);
}

std::optional<int> answer_common_use(int argc, char** argv, const program_help& help, std::FILE* usage_to)
{
    if (argc < 2) {
        print_usage(help, usage_to);
        return wrong_use;
    }
    switch (common_option_of(argv[1])) {
    case common_option::help:
        print_help(help);
        return success;
    case common_option::version:
        print_version(help.program);
        return success;
    case common_option::none:
        break;
    }
    return std::nullopt;
}

}  // namespace command_line
