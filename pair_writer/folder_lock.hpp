// The turns that runs replacing a pair take: a lock on each folder that holds one of its
// files or its record, so that the pair in place always comes from one run, and two
// projects whose outputs lead to one folder take turns too.
//
// The lock of a folder is the flock of its lock file ".romweave.lock", never of the
// folder or of a file that anyone may read: only users who may write the folder can
// open the lock file, so a user who can't write the project can't make a run wait.
//
//   lock_folders     in the folders the walk opened, each folder's lock file opened, or
//                    made with O_EXCL under the umask that gives it the folder's write
//                    permissions at once (and the folder's group where it can have it),
//                    and locked, in the order of the folders' device and inode
//   (the run puts its pair in place)
//   release_folders  each lock file of the user's removed, then closed
//
// A lock held by another run, or a lock file of another user's that this one can't open,
// is waited for: the run says so after a second, and gives up 30 s after its first try,
// whatever anyone does to the file meanwhile. A lock file left by a run cut off by
// SIGKILL is taken as it is, and the next run of its user removes it.
#pragma once

#include "output_file.hpp"
#include "pair_record.hpp"

#include <string_view>

namespace pair_writer {

inline constexpr int lock_wait_seconds = 30;

// Takes the lock of the found outputs' folders and of the record's. False, with the
// reason in the first output, when it can't; then nothing is held.
bool lock_folders(const replaced_outputs& outputs, const pair_record& record);

// Lets the other runs go on. A lock file of the user's that can't be removed is noted
// in left.
void release_folders(left_file& left);

// Removes the lock files that release_folders would. Safe in a signal handler.
void remove_lock_files();

}  // namespace pair_writer
