#include "command_line.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace command_line {

namespace {

constexpr std::string_view usage_prefix = "usage: ";
constexpr std::string_view help_form = " --help, -h";
constexpr std::size_t line_width = 80;
constexpr std::size_t gap = 2;

void put_spaces(std::size_t n)
{
    std::printf("%*s", static_cast<int>(n), "");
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

void print_help(const program_help& help)
{
    const std::size_t name = std::strlen(help.program);
    const std::size_t main_form = name + 1 + std::strlen(help.synopsis);
    const std::size_t common_form = name + help_form.size();
    std::size_t widest = 0;
    for (const std::string_view line : help.does)
        widest = std::max(widest, line.size());
    std::size_t column = usage_prefix.size() + std::max(main_form, common_form) + gap;
    const bool text_below = main_form > common_form && column + widest > line_width;
    if (text_below)
        column = usage_prefix.size() + common_form + gap;

    std::printf("%s%s %s", usage_prefix.data(), help.program, help.synopsis);
    for (std::size_t i = 0; i < help.does.size(); ++i) {
        if (i == 0 && !text_below) {
            put_spaces(column - usage_prefix.size() - main_form);
        } else {
            std::putchar('\n');
            put_spaces(column);
        }
        std::fwrite(help.does[i].data(), 1, help.does[i].size(), stdout);
    }
    std::putchar('\n');
    put_spaces(usage_prefix.size());
    std::printf("%s%s", help.program, help_form.data());
    put_spaces(column - usage_prefix.size() - common_form);
    std::printf("show this help\n");
    put_spaces(usage_prefix.size());
    std::printf("%s --version", help.program);
    put_spaces(column - usage_prefix.size() - name - std::strlen(" --version"));
    std::printf("show the version\n");
    std::printf("The manual page, man %s, tells %s.\n", help.program, help.manual_tells);
}

void print_usage(const program_help& help, std::FILE* to)
{
    if (help.usage != nullptr)
        std::fputs(help.usage, to);
    else
        std::fprintf(to, "%s%s %s\n", usage_prefix.data(), help.program, help.synopsis);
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
