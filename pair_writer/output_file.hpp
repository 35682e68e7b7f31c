// One output file and the steps of its life. A regular file is replaced whole: its text
// goes to a hidden temporary file beside it, synced to the disk, and only then takes the
// final name (pair_plan.hpp says how, and how it is put back). A file that exists and is
// not a regular one (/dev/null, a FIFO, a device) is written into, never replaced.
//
// An output named by a symbolic link replaces the file the link points to, and the link
// stays, where the rule follows it (links.hpp). Every file is made, renamed and removed
// in the folder the walk opened, never by its name again.
// A block device is never written into.
#pragma once

#include "hidden_files.hpp"
#include "path_walk.hpp"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>
#include <sys/types.h>

namespace pair_writer {

// The most outputs a run replaces together: what the lock and the record hold room for.
inline constexpr std::size_t most_outputs = 4;

// The steps of an output's life. move_to alone changes them, and only along these:
//
//   unopened -> writing     open_output: the temporary file, or the special file, open
//   writing  -> written     flush_output: every byte handed to the file
//   written  -> in_place    the plan installs it (pair_plan.hpp)
//   in_place -> unopened    the plan puts back what it replaced
//   writing, written -> unopened   discarded: its temporary file removed
//
// and, for the next run's repair only, unopened -> written or in_place, as it finds the
// files a cut-off run left.
enum class output_life {
    unopened,  // nothing of this run's exists for it
    writing,   // the temporary file, or the special file itself, is open
    written,   // every byte handed to the file; the temporary file under its own name
    in_place,  // the new file has the final name; the file it replaced, if any, is kept aside
};

// A hidden file of this run's that could not be removed, and why; error 0 for none.
struct left_file {
    paths::path_name path{};
    int error = 0;
};

// What a run knows of one output; find_output starts it afresh.
struct output_facts {
    const char* name = nullptr;  // as the program names it, for messages
    paths::path_name path{};     // the file replaced: name, or where its links lead
    int folder = -1;             // the folder that holds path's last step, as the walk opened it
    dev_t folder_device = 0;
    ino_t folder_inode = 0;
    paths::path_name temp_path{};  // the new text until in place; never one for a special file
    paths::path_name kept_path{};  // in place: where the replaced file is kept, or empty
    unique_part unique{};          // the X of temp_path
    bool special = false;          // not a regular file: written into, never replaced
    dev_t special_device = 0;      // the special file as it was looked at, which the open
    ino_t special_inode = 0;       // must find again
    output_life life = output_life::unopened;
    std::FILE* file = nullptr;
    ino_t new_inode = 0;  // the new file's
    ino_t old_inode = 0;  // the file it replaces, 0 for none
    uid_t old_owner = 0;
    int error = 0;                                   // errno of the first call that failed
    const char* reason = nullptr;                    // a failure that no errno names
    std::array<char, PATH_MAX + 128> reason_text{};  // where reason is made for this output
    left_file left{};                                // a hidden file of this run's that stays
};

// An output and its stdio buffer: large, so that the ROM image goes out in a dozen
// writes rather than two hundred. The buffer is never cleared: stdio fills it.
struct output_file : output_facts {
    std::array<char, std::size_t{64} * 1024> buffer;
};

// The outputs a run replaces, in the program's order: those found to be regular files,
// or none yet. A special file is written in place and is in none of them, so the plan,
// the record and the lock never see it. The transaction splits its outputs once they
// are looked at, and again when a repair has looked at them afresh.
struct replaced_outputs {
    std::array<output_file*, most_outputs> files{};
    std::array<std::size_t, most_outputs> place{};  // each one's place among the program's outputs
    std::size_t count = 0;
    std::size_t named = 0;         // the program's outputs, those written in place too
    output_file* first = nullptr;  // the program's first: the record is named beside it,
                                   // and what fails for the pair as a whole is said of it
};

replaced_outputs split_replaced(std::span<output_file> outputs);

// The replaced outputs, for a loop.
inline std::span<output_file* const> replaced_files(const replaced_outputs& outputs)
{
    return {outputs.files.data(), outputs.count};
}

// Whether out is one of them.
bool is_replaced(const replaced_outputs& outputs, const output_file& out);

// Walks name to the file it replaces, following its links by the rule, and keeps the
// folder that holds it open. False when it can't.
bool find_output(output_file& out, const char* name);

// Looks again at what the found name is now, in the folder the walk opened: a regular
// file (or none), a special file, or what can't be written. False for the last.
bool look_at_output(output_file& out);

// Forgets what a run learnt of a found output but its name, where it leads and its
// folder, then looks at it again: for the run after its repair.
bool start_afresh(output_file& out);

// Closes the folder find_output opened.
void close_output_folder(output_file& out);

// Whether two found outputs are in one folder.
bool same_folder(const output_file& a, const output_file& b);

// Notes error as why out failed, for "return fail(out, errno)": false.
bool fail(output_file& out, int error);

// The one change of an output's life, where the table above allows it; false, with
// EINVAL as its error, where it does not.
bool move_to(output_file& out, output_life life);

// The life a repair found a cut-off run's output in.
bool found_in(output_file& out, output_life life);

// Opens the output for writing: a temporary file in the folder of the file it replaces,
// with the permissions that file has (or that creat() gives a new one); a special file
// as it is. A FIFO that no program reads fails with ENXIO unless wait is true, when the
// open waits for a reader.
bool open_output(output_file& out, bool wait = false);

// Hands every byte written to the file, again where it was, and starts a regular file's
// bytes out to the disk. True when none was lost.
bool flush_output(output_file& out);

// Syncs a flushed temporary file to the disk, and closes it (a special file only closed).
bool sync_output(output_file& out);

// Closes and removes the temporary file, if there is one; the final name is untouched.
void discard_output(output_file& out);

// Notes in left that path stays, and why.
void note_left(left_file& left, int error, const char* path);

// Removes a hidden file of this run's, path in folder; one that stays is noted in left.
void remove_hidden(left_file& left, int folder, const char* path);

// Syncs a folder, so that a name made or removed in it is on the disk.
bool sync_folder(int folder);

// Removes the temporary file of an output not yet in place. Safe in a signal handler.
void remove_temporary_file(const output_file& out);

// The temporary name of out.path with out.unique in it. False when it is too long.
bool name_temporary(output_file& out);

// The temporary name followed by kept_suffix: where a replaced file is kept by name.
bool name_kept(paths::path_name& kept, const char* temp_path);

}  // namespace pair_writer
