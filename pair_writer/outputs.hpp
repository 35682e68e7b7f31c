// A program's outputs, replaced together or not at all: the one way romweave and the
// generators put their files in place.
//
//   open_outputs     the lock taken, a cut-off run put right, every output found and
//                    opened; its text goes to a temporary file
//   (the program writes each output's file)
//   replace_outputs  every file and the record synced, then all put in place, the
//                    folders synced, the record removed (pair_plan.hpp)
//
// A set of more than one output is a pair the design takes together. Its runs take
// turns by a lock on the folders its files lead to and on the record's, and before the
// first rename the run leaves a record beside the first output (pair_record.hpp), so
// that the next run can finish what a run cut off by SIGKILL or a power cut began, or
// put the earlier files back.
//
// Both say what went wrong on standard output ("Can't write NAME: REASON") and leave no
// file of theirs behind but the record a later run needs.
#pragma once

#include "output_file.hpp"

#include <span>

namespace pair_writer {

// Takes the lock, puts right what a cut-off run left, then finds and opens each output
// under its name in names.
bool open_outputs(std::span<output_file> outputs, std::span<const char* const> names);

// Puts the written outputs in place, in their order; when one can't be, those before it
// are put back.
bool replace_outputs(std::span<output_file> outputs);

// Removes the temporary files of the outputs not yet in place. Safe in a signal handler.
void remove_temporary_files();

}  // namespace pair_writer
