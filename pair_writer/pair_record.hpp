// The record of a pair being put in place: "dir/.first_output.pair", beside the first
// output as the program names it. It lets the next run finish or undo what a run cut off
// by SIGKILL or a power cut began (pair_plan.hpp).
//
// It names no file. For each output, in the program's order, it holds only what makes
// the files beside that output this run's: the unique part of its temporary name, the
// inode of the new file, and the inode and owner of the file it replaces; "-" for a
// special file. The next run joins them to the paths it resolved itself.
//
// Its form is decided once, as it is begun. As a symbolic link whose text is the record,
// made whole by one symlinkat, which fails where anything has the name: it is on the disk
// once its folder is synced. Or, where a fresh link's text may be lost in a crash
// (btrfs, whose log before Linux 4.17 could keep a link empty) or the file system keeps
// no links (symlinkat refused: FAT, exFAT), as a file written to a new
// name made with O_EXCL and renamed over the record's name once synced. It is never
// written into anything that exists. Either form is read: a link only when it is the
// effective user's, with one link, and its text begins as a record's; a file only when it
// is a regular file of the user's, with one link, that no one else may write. Every call
// works in the record's folder, opened once.
#pragma once

#include "output_file.hpp"

#include <sys/types.h>

namespace pair_writer {

enum class record_form {
    link,  // a symbolic link holding the text
    file,  // a regular file holding it
};

struct pair_record {
    paths::path_name path{};       // the record's name
    int folder = -1;               // the folder it is in, as the walk opened it; -1 where there is none
    paths::path_name temp_path{};  // the new record until it has its name; empty otherwise
    int fd = -1;                   // the new record while it is written
    record_form form = record_form::link;  // as this run writes it
    ino_t inode = 0;                       // the record this run wrote or read; 0 for none
    left_file left{};                      // what could not be removed of it, the record or the new one
    int error = 0;                         // why it could not be looked at, where it could not
};

// "dir/.name.pair" for the first output "dir/name".
bool name_record(pair_record& record, const char* first_output);

// The leftovers of writing one as a file: "dir/.name.pair.tmp.XXXXXX".
inline constexpr std::string_view record_suffix = ".pair";

// Writes the record of outputs, about to be put in place, in the form its folder's file
// system keeps: as the link at the record's name, or to a new file. Notes in each output
// the file it replaces. Not yet synced. 0, or the errno.
int begin_record(pair_record& record, const replaced_outputs& outputs);

// Syncs a record written to a file and gives it the record's name; a link has its name
// already. The record is on the disk once its folder is synced. 0, or the errno.
int seal_record(pair_record& record);

// Removes what this run wrote or read: the new record, or the record if it is still the
// one. What can't be removed, or looked at to tell, is noted in left.
void remove_record(pair_record& record);

enum class record_reading {
    none,     // no record: the last run finished
    refused,  // something that is not this user's record has its name: never read
    damaged,  // this user's, but not a record of these outputs
    read,     // each output's unique part and inodes filled in
    failed,   // its name could not be looked at: record.error says why
};

// Notes in out, the first output, why the run stops where something that is not this
// user's record has the record's name.
void note_not_a_record(output_file& out, const pair_record& record);

// Reads the record of the last run into outputs, found under this run's names.
record_reading read_record(pair_record& record, const replaced_outputs& outputs);

}  // namespace pair_writer
