// Names of files as the programs take and make them: a buffer that holds any path, and
// the parts of a name, found by its slashes alone, without asking the file system.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <string_view>

namespace paths {

using path_name = std::array<char, PATH_MAX>;

// The length of the folder part of path, with its slash: 0 for a name without one.
std::size_t folder_length(const char* path);

// The last step of path: its name inside its folder.
const char* leaf_of(const char* path);

// The folder that holds path, as a name open() takes: "." for a name without one.
bool folder_of(path_name& folder, const char* path);

// from into to; false, to untouched, when it is too long for a path.
bool copy_name(path_name& to, std::string_view from);

// path followed by suffix ("tone" and ".txt"). False when it is too long for a path.
bool name_followed_by(path_name& name, const char* path, std::string_view suffix);

}  // namespace paths
