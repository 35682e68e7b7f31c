// The one way a name reaches a user's terminal. A name is someone's bytes: printed as
// they stand it could move the cursor, clear the screen or set the window's title, so
// every name in every message goes through here, by one rule:
//
//   valid UTF-8, but the C0 and C1 controls     as it is ("données 1.txt")
//   a control byte, DEL, a C1 control's bytes   \xHH, each byte ("\x1b[2J" for ESC [2J)
//   a byte that is no part of valid UTF-8       \xHH
//
// Only the bytes of a name are escaped: the words around it are the program's own.
// SVG pictures keep their own escaping, that of XML.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>

namespace command_line {

// The longest a name grows when escaped: four characters a byte.
inline constexpr std::size_t escaped_growth = 4;

// Appends words at length in text, as far as they fit before its last byte, which is
// left for the ending '\0' (written).
void append_words(std::span<char> text, std::size_t& length, std::string_view words);

// Appends name escaped by the rule, as far as whole escapes fit; '\0' written after.
void append_name(std::span<char> text, std::size_t& length, std::string_view name);

// name escaped by the rule, into text from its start.
void escape_name(std::span<char> text, std::string_view name);

// Writes name escaped by the rule on to, as shown_name shows it.
void print_name(std::FILE* to, std::string_view name);

// "PATH:LINE: WHAT" on to, as compilers say where in a file a thing is; "PATH: WHAT"
// where line is 0, for the whole file.
void say_at(std::FILE* to, std::string_view path, long line, const char* what);

// name escaped by the rule, for a line printed at once: printf("Can't open %s\n",
// shown_name(path)). Each buffer holds any path escaped; a longer name is cut at a whole
// character or escape. Four buffers used in turn, so a line may show four names; a fifth
// call reuses the first.
const char* shown_name(std::string_view name);

}  // namespace command_line
