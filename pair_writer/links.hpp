// The walk of a name that a program reads or writes, one step at a time. Each step is
// opened with O_PATH|O_NOFOLLOW relative to the folder the step before opened, so that
// no folder on the way is looked up twice and every symbolic link met is judged:
//
//   a link of the user's own or of root's          followed
//   any other link, in a folder that nobody but    followed
//     the user and root may write
//   any other link, in a folder others may write   refused: anyone who may write there
//     (the folder another user's, or with a           could have planted it, to make a
//     group or other write bit, sticky or not)        run show or replace a user's file
//   a link with a second hard link                 refused, whoever it is of: where hard
//                                                     links are not protected, anyone can
//                                                     link root's links into a folder
//
// The walk ends in the folder that holds the file, held open: the caller works relative
// to that folder's descriptor from then on, so a folder swapped after the walk changes
// nothing it does. Every program's inputs and outputs go through it, so the rule is the
// same for romweave, the generators, wavtext and the viewers.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <span>
#include <sys/stat.h>
#include <sys/types.h>

namespace pair_writer {

using path_name = std::array<char, PATH_MAX>;

// The length of the folder part of path, with its slash: 0 for a name without one.
std::size_t folder_length(const char* path);

// The last step of path: its name inside its folder.
const char* leaf_of(const char* path);

// The folder that holds path, as a name open() takes: "." for a name without one.
bool folder_of(path_name& folder, const char* path);

// A link that the rule does not follow: where it is, and whose it is.
struct refused_link {
    path_name link{};
    uid_t owner = 0;
    bool second_name = false;  // refused for its second hard link
};

enum class link_end {
    found,    // path is a file that is not a link; status is its
    missing,  // nothing at path's last step: a new file would be made there
    refused,  // a link the rule does not follow: see refused
    failed,   // error says why (ENOENT for a folder on the way, ELOOP, ENAMETOOLONG, ...)
};

struct followed_path {
    link_end end = link_end::failed;
    struct stat status {};
    int error = 0;
    refused_link refused{};
    int folder = -1;  // found or missing: the folder that holds path's last step (O_PATH)
};

// Walks name to the file its links lead to: path becomes that file's name, as the walk
// went (the name itself where no link was on the way). The caller closes folder.
followed_path follow_links(path_name& path, const char* name);

// Walks name to a folder, every step of it a folder or a link to one; path as above.
// found, with folder open, or why not.
followed_path open_folder(path_name& path, const char* name);

// Closes the folder a walk left open, if any.
void close_folder(followed_path& followed);

// "LINK is a link of OWNER's in a folder others may write, not followed" (or "... with
// a second name, not followed"), with bytes that are not printable ASCII as \xHH; into
// text, cut to fit.
void describe_refused_link(std::span<char> text, const refused_link& refused);

// The user's name where the system knows it, else "user NUMBER"; into text, cut to fit.
void describe_owner(std::span<char> text, uid_t owner);

// The line that says why an input was not opened, where it is a refused link.
void say_refused_input(std::FILE* to, const followed_path& followed);

// Opens an input for reading as text, walked by the rule; its last step opened with
// O_NOFOLLOW, so that a link there is judged as any other. Null when it can't be, with
// errno set; refused, where refused is a link.
std::FILE* open_input(const char* name, followed_path& followed);

}  // namespace pair_writer
