// An output file that is replaced whole or not at all. Its text goes to a temporary file
// beside the final name; only install_output puts it in place, by rename, so a reader of
// the final name never sees half a file, and a failed run leaves the old file as it was.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <string_view>

namespace romtext {

inline constexpr std::size_t output_buffer_size = std::size_t{64} * 1024;

struct staged_output {
    const char* path = nullptr;              // the final name
    std::array<char, PATH_MAX> temp_path{};  // empty while no temporary file exists
    int fd = -1;
    bool failed = false;  // a write went wrong; the text is lost
    std::size_t used = 0;
    std::array<char, output_buffer_size> buffer{};
};

// Creates the temporary file for path, in the folder of path. False when it can't.
bool stage_output(staged_output& out, const char* path);

// Room for at least n bytes (n at most output_buffer_size) to format into; hand the end
// of what was formatted to output_done.
char* output_room(staged_output& out, std::size_t n);
void output_done(staged_output& out, const char* end);

void write_text(staged_output& out, std::string_view text);

// Writes what is buffered and closes the temporary file. True when all of it was stored.
bool finish_output(staged_output& out);

// Renames the finished temporary file over the final name.
bool install_output(staged_output& out);

// Closes and removes the temporary file, if there is one; the final name is untouched.
void discard_output(staged_output& out);

}  // namespace romtext
