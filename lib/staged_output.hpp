// An output file that is replaced whole or not at all. Its text goes to a temporary file
// beside the final name; only install_output puts it in place, by rename, so a reader of
// the final name never sees half a file, and a failed run leaves the old file as it was.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>

namespace romtext {

struct staged_output {
    const char* path = nullptr;              // the final name
    std::array<char, PATH_MAX> temp_path{};  // empty while no temporary file exists
    std::FILE* file = nullptr;               // the temporary file, open until finished
    // The file's stdio buffer: large, so that the ROM image goes out in a dozen writes
    // rather than two hundred.
    std::array<char, std::size_t{64} * 1024> buffer{};
};

// Creates the temporary file for path, in the folder of path, with the permissions that
// the final file will have, and opens it for writing. False when it can't.
bool stage_output(staged_output& out, const char* path);

// Flushes and closes the temporary file. True when every byte written was stored.
bool finish_output(staged_output& out);

// Renames the finished temporary file over the final name.
bool install_output(staged_output& out);

// Closes and removes the temporary file, if there is one; the final name is untouched.
void discard_output(staged_output& out);

}  // namespace romtext
