// Symbolic links at the names a program reads and writes. In a folder that anyone but
// the user may write (the folder another user's, or with a group or other write bit,
// sticky or not), a link is followed only when it belongs to the user: anyone else who
// may write there could have planted it, to make a run show or replace a file of the
// user's elsewhere. In a folder only the user may write, every link is followed.
//
// Every program's inputs and outputs go through follow_links, so the rule is the same
// for romweave, the generators and the viewers.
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

// The folder that holds path, as a name open() takes: "." for a name without one.
bool folder_of(path_name& folder, const char* path);

// A link that the rule does not follow: where it is, and whose it is.
struct refused_link {
    path_name link{};
    uid_t owner = 0;
};

enum class link_end {
    found,    // path is a file that is not a link; status is its
    missing,  // nothing at path: a new file would be made there
    refused,  // a link in a folder others may write is not the user's: see refused
    failed,   // error says why (ELOOP, ENAMETOOLONG, or what lstat or readlink said)
};

struct followed_path {
    link_end end = link_end::failed;
    struct stat status {};
    int error = 0;
    refused_link refused{};
};

// Follows the links at name: path becomes where they lead, the name itself where it
// is none.
followed_path follow_links(path_name& path, const char* name);

// "LINK is a link of OWNER's in a folder others may write, not followed", with bytes
// that are not printable as \xHH; into text, cut to fit.
void describe_refused_link(std::span<char> text, const refused_link& refused);

// The line that says why an input was not opened, where it is a refused link.
void say_refused_input(std::FILE* to, const followed_path& followed);

// Opens an input for reading as text, its links followed by the rule, a link at its last
// step never. Null when it can't be, with errno set; refused, where refused is a link.
std::FILE* open_input(const char* name, followed_path& followed);

}  // namespace pair_writer
