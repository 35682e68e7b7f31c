// A program's outputs, replaced together or not at all: the one way romweave, the
// generators and wavtext put their files in place. One transaction owns a run's
// outputs, and its calls come in this order:
//
//   open_outputs     (closed -> open) every output walked, once, to the folder that
//                    holds it (path_walk.hpp); for a pair, the record's folder too, the
//                    lock taken in those folders and a cut-off run put right. Then each
//                    output opened: a regular file's text goes to a temporary file
//                    beside it, a special file (/dev/null, a FIFO) is written in place
//   (the program writes each output's file)
//   output_done      (open) may follow the writing of each: its bytes go to the file,
//                    and out to the disk while the program writes the next
//   replace_outputs  (open -> closed) every file and the record on the disk, then all
//                    put in place, the folders synced, the record removed (pair_plan.hpp)
//   abandon_outputs  (open -> closed) the program gives up: nothing is put in place
//
// A call in the wrong state changes nothing and fails. From open_outputs on, a signal
// that ends the run removes its temporary files and lock files (interruptions.hpp).
// Every file is made, renamed, synced and removed in the folders the walk opened.
//
// A set of more than one output is a pair the design takes together. Its runs take
// turns by a lock on the folders its files lead to and on the record's, and before the
// first rename the run leaves a record beside the first output (pair_record.hpp), so
// that the next run can finish what a run cut off by SIGKILL or a power cut began, or
// put the earlier files back.
//
// Each says what went wrong on standard output ("Can't write NAME: REASON", "Can't
// remove FILE: REASON") and leaves no file of its own behind but the record a later run
// needs; a file it meant to remove and could not makes the run fail.
#pragma once

#include "output_file.hpp"

#include <span>

namespace pair_writer {

// Takes the lock, puts right what a cut-off run left, then finds and opens each output
// under its name in names. More than most_outputs are refused.
bool open_outputs(std::span<output_file> outputs, std::span<const char* const> names);

// The program has written all of out: its bytes handed to the file and started to the
// disk. A failure is kept for replace_outputs to report.
void output_done(output_file& out);

// Puts the written outputs in place, in their order; when one can't be, those before it
// are put back.
bool replace_outputs(std::span<output_file> outputs);

// Gives the open outputs up: their temporary files removed, the lock let go. True when
// nothing of the run's stays behind.
bool abandon_outputs(std::span<output_file> outputs);

// Removes the temporary files of the outputs not yet in place, and the lock files. Safe
// in a signal handler.
void remove_temporary_files();

}  // namespace pair_writer
