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
// Every link, the last step's too, is judged and read through the one O_PATH descriptor
// that opened it (fstat, then readlinkat(fd, "")), so a link swapped in between the two
// is never the one followed. A name that ends in "/" must reach a folder.
//
// The walk ends in the folder that holds the file, held open: the caller works relative
// to that folder's descriptor from then on, so a folder swapped after the walk changes
// nothing it does. Every program's inputs and outputs go through it, so the rule is the
// same for romweave, the generators, wavtext and the viewers.
#pragma once

#include "path_names.hpp"

#include <cstdio>
#include <span>
#include <sys/stat.h>
#include <sys/types.h>

namespace paths {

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
// a second name, not followed"), the names escaped as every name is (say.hpp); into
// text, cut to fit.
void describe_refused_link(std::span<char> text, const refused_link& refused);

// The user's name where the system knows it, else "user NUMBER"; into text, cut to fit.
void describe_owner(std::span<char> text, uid_t owner);

// The group's name where the system knows it, else "group NUMBER"; the same.
void describe_group(std::span<char> text, gid_t group);

// The line that says why an input was not opened, where it is a refused link.
void say_refused_input(std::FILE* to, const followed_path& followed);

// Opens an input for reading, walked by the rule; its last step opened once, with
// O_NOFOLLOW, so that a link there is judged as any other. The descriptor, or -1 with
// errno set to why; followed.end refused, where refused is a link.
int open_input_descriptor(const char* name, followed_path& followed);

// The same, as a stdio stream for reading text. Null when it can't be, with errno set.
std::FILE* open_input(const char* name, followed_path& followed);

}  // namespace paths
