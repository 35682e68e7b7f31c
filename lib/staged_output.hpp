// An output file that is replaced whole or not at all. Its text goes to a temporary file
// beside the file it replaces; install_output exchanges the two, so a reader of the
// final name never sees half a file, and the replaced file is kept aside until the run
// drops it or, when a later step fails, puts it back.
//
// An output named by a symbolic link replaces the file the link points to, and the link
// stays. A hard link to the replaced file keeps the old text.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>

namespace romtext {

struct staged_output {
    const char* name = nullptr;              // as the program names it, for messages
    std::array<char, PATH_MAX> path{};       // the file replaced: name, or where its link points
    std::array<char, PATH_MAX> temp_path{};  // empty while no temporary file of ours exists
    std::FILE* file = nullptr;               // the temporary file, open until finished
    bool installed = false;
    bool holds_replaced = false;  // installed, and temp_path holds the file replaced
    int error = 0;                // errno of the call that failed
    // The file's stdio buffer: large, so that the ROM image goes out in a dozen writes
    // rather than two hundred.
    std::array<char, std::size_t{64} * 1024> buffer{};
};

// Creates the temporary file for name, in the folder of the file it will replace, with
// the permissions that file has (or that creat() gives a new one), and opens it for
// writing. False when it can't.
bool stage_output(staged_output& out, const char* name);

// Flushes and closes the temporary file. True when every byte written was stored.
bool finish_output(staged_output& out);

// Puts the finished file in place; the file it replaces is kept aside.
bool install_output(staged_output& out);

// Removes the replaced file kept aside: the new one stays for good.
void drop_replaced(staged_output& out);

// Puts the replaced file back in place of the installed one, or removes the installed
// one where it replaced nothing.
bool restore_replaced(staged_output& out);

// Closes and removes the temporary file, if there is one; the final name is untouched.
void discard_output(staged_output& out);

// Removes the temporary file of every output staged and not yet installed. Safe to call
// from a signal handler.
void remove_temporary_files();

}  // namespace romtext
