// The hidden files a run leaves beside an output while it works: the temporary file
// ".NAME.tmp.XXXXXX", the replaced file kept as that followed by ".old", the record
// ".NAME.pair" and, where the record is kept as a file, its own temporary file; and in
// each folder of a pair, the lock file ".romweave.lock", and where it is made in its
// group before it takes its name, its own temporary file. Each is named by one rule, and
// a run removes or trusts one only where it is the user's own.
#pragma once

#include "path_names.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <sys/stat.h>

namespace pair_writer {

// A temporary file is ".NAME" and this, the X made unique: a name no file of a user's
// has by chance, so that the next run can tell what a cut-off one left. Where a file
// system can't exchange two names, the replaced file is kept as the temporary name
// followed by kept_suffix.
inline constexpr std::string_view temp_suffix = ".tmp.XXXXXX";
inline constexpr std::string_view kept_suffix = ".old";
inline constexpr std::string_view lock_file_name = ".romweave.lock";
inline constexpr std::size_t unique_length = 6;  // the X of temp_suffix

using unique_part = std::array<char, unique_length + 1>;

// "dir/.name" followed by suffix, for path "dir/name": a hidden name beside it. False
// when it is too long for a path.
bool name_hidden_beside(paths::path_name& hidden, const char* path, std::string_view suffix);

// Makes a new file at name in folder, its last unique_length characters chosen so that
// no file has that name yet (O_EXCL), without a link followed. The descriptor, open for
// writing, with mode (only for the user, unless told) less the umask, or -1 with errno
// set; name then holds what was tried.
int create_unique(int folder, paths::path_name& name, mode_t mode = S_IRUSR | S_IWUSR);

// A file this user made and no one else has a name for: a regular file of the effective
// user's with one link. Only such a hidden file is removed or read.
bool is_users_own(const struct stat& status);

// The same of a symbolic link: the effective user's, with one link.
bool is_users_own_link(const struct stat& status);

// The process's umask, the mode bits a new file doesn't get.
mode_t current_umask();

// Whether folder keeps the modes of the files made in it, as its file system shows: a
// file made there 0600 (less the umask) under the hidden name probe (its X made unique,
// a name the next run's sweep removes where a kill leaves it), looked at and removed. A
// file system that keeps no modes (FAT, exFAT) shows every file with its mount's one
// mode, which no run can narrow: there a file's mode is what the mount gives every file,
// not what its maker chose, and is not held against it. True where it can't be told.
bool keeps_modes(int folder, paths::path_name& probe);

}  // namespace pair_writer
