// The turns that runs replacing a pair take: a lock on each folder that holds one of its
// files or its record, so that the pair in place always comes from one run, and two
// projects whose outputs lead to one folder take turns too.
//
// The lock of a folder is the flock of its lock file ".romweave.lock", never of the
// folder or of a file that anyone may read: only users who may write the folder can
// open the lock file, so a user who can't write the project can't make a run wait.
//
//   lock_folders     each folder's lock file opened, or made with O_EXCL and the
//                    folder's write permissions, and locked, in the order of the folders'
//                    device and inode; taken again where a link changed meanwhile
//   (the run puts its pair in place)
//   release_folders  each lock file of the user's removed, then closed
//
// A lock held by another run is waited for: the run says so after a second, and gives up
// after 30 s. A lock file left by a run cut off by SIGKILL is taken as it is, and the
// next run of its user removes it.
#pragma once

#include "output_file.hpp"

#include <span>
#include <string_view>

namespace pair_writer {

inline constexpr std::string_view lock_file_name = ".romweave.lock";
inline constexpr int lock_wait_seconds = 30;

// Finds the outputs and takes the lock of their folders and of the record's. False,
// with the reason in outputs[0], when it can't; then nothing is held.
bool lock_folders(std::span<output_file> outputs, const char* record_path);

// Lets the other runs go on.
void release_folders();

// Removes the lock files that release_folders would. Safe in a signal handler.
void remove_lock_files();

}  // namespace pair_writer
