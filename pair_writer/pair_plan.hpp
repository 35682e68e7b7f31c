// The plan of a replacement, and the one code that carries it out: for the run that
// wrote the outputs, and for the next run where that one was cut off (SIGKILL, a power
// cut). For each regular output, F is its final name, T its temporary name and K the
// temporary name followed by ".old"; N is the new file and O the one it replaces.
//
//   the writing run got to          F  T  K  record  the next run finds, and does
//   writing, written                O  N  -  -       leftovers: removes T
//   recorded: round 1 synced        O  N  -  yes     no new file in place: removes T, keeps O,
//                                                    drops the record ("removed")
//   an output installed             N  O  -  yes     one in place: installs the others
//     (where names can't exchange)  N  -  O  yes     ("now in place"), then as below
//   all installed                   N  O  -  yes     the pair is whole: syncs the folders,
//   folders synced, kept dropped    N  -  -  yes     removes T and K and the record, unsaid
//   record removed                  N  -  -  -       nothing
//
// A new file is installed only after every new byte and the record are on the disk, with
// the temporary names of all outputs but the last, so one new file in place proves the
// plan may be finished. Where one is in place but another can't follow (its new file
// gone from T, as the last one's name may be after a power cut, or F changed since),
// those in place go back ("undone"): O from T or K, or N removed where it replaced
// nothing. A record of this user's that matches none of these rows, or whose O is gone,
// is dropped with a warning and the files stay as they are: the run goes on and
// replaces both.
//
// The plan sees only the outputs it replaces (replaced_outputs): a special output
// (/dev/null, a FIFO) is written in place while writing, and its line in the record is
// only a mark, never proof that round 1 ended. A single output (a generator's) has no
// record and no kept file: its T is synced and renamed, and its folder synced.
#pragma once

#include "output_file.hpp"
#include "pair_record.hpp"

#include <cstddef>

namespace pair_writer {

enum class plan_outcome {
    done,         // every output in place and on the disk, the record removed
    unchanged,    // failed could not be written or synced: nothing was put in place
    undone,       // failed could not be put in place; those before it are back
    stuck,        // and stuck could not be put back: the record stays, for another try
    not_durable,  // every output in place, but a folder sync failed: the record stays
};

struct plan_result {
    plan_outcome outcome = plan_outcome::done;
    output_file* failed = nullptr;
    output_file* stuck = nullptr;
};

// The record of the pair this run puts in place (pair_record.hpp): named beside the
// first output, before the run takes its lock.
bool name_pair_record(const char* first_output);
pair_record& the_pair_record();

// Puts the outputs, written and open, in place. Round 1: every file flushed, then the
// record written (for a pair), then the files synced, the record too where it is a file,
// and the record's folder with those of the outputs but the last.
// Then the plan: the outputs installed in order, their folders synced, what they
// replaced and the record removed, the record's folder synced. Where nothing was put in
// place (unchanged), the record is removed too.
plan_result replace_written(const replaced_outputs& outputs);

enum class repair {
    nothing,   // the last run finished
    cleaned,   // an earlier run's temporary files removed, its outputs as they were
    finished,  // its pair put in place
    undone,    // the pair before it put back
    dropped,   // its record no longer matched its files: dropped, the files left alone
    refused,   // what has the record's name is not this user's record: nothing touched
    failed,    // the plan could not be carried out: plan says why
};

struct repair_result {
    repair done = repair::nothing;
    plan_result plan{};
};

// Under the lock, before this run opens its outputs: reads the record beside them and
// finishes or undoes the cut-off run's plan, then removes this user's leftovers beside
// each output. The outputs are this run's, found under their names.
repair_result put_right_cut_off_run(const replaced_outputs& outputs);

// Where a test stops a run, as SIGKILL would, to see what the next one does.
enum class plan_step { written, recorded, installed, renames_synced, kept_dropped, record_removed, put_back };
inline void (*after_plan_step)(plan_step step, std::size_t output) = nullptr;
void reach(plan_step step, std::size_t output = 0);

}  // namespace pair_writer
