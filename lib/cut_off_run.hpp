// The record that lets the next run put right a pair whose run was cut off (SIGKILL, a
// power cut) while it put its outputs in place. It is written and synced before the
// first rename, when every new file is complete on the disk, and removed once all are
// in place: "dir/.first_output.pair" beside the first output, naming for each output
// the file replaced, its temporary file, and the inodes of the new and of the replaced
// file. A field ends with a NUL byte, since a path may hold any other.
#pragma once

#include "output_file.hpp"

#include <array>
#include <climits>
#include <span>

namespace romtext {

using record_name = std::array<char, PATH_MAX>;

// "dir/.name.pair" for the first output "dir/name".
bool name_record(record_name& record, const char* first_output);

// Writes and syncs the record of outputs, about to be put in place. 0, or the errno.
int write_record(std::span<const output_file> outputs, const char* record);

void remove_record(const char* record);

// Under the lock, before this run opens its outputs: finishes putting in place the pair
// of a cut-off run, or where it can't puts the earlier files back, and removes the
// temporary files such a run left beside outputs; says so in one warning line. Where
// that can't be done, the output it could not put right, with its error.
output_file* put_right_cut_off_run(std::span<output_file> outputs, const char* record);

}  // namespace romtext
