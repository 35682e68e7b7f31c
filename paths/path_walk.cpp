#include "path_walk.hpp"

#include "say.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace paths {

namespace {

constexpr int max_links = 40;  // as the kernel follows at most

// What the walk does at the last step of a name.
enum class last_step {
    look,    // an output's: looked at, not opened; missing is no failure
    read,    // an input's: opened for reading, never through a link
    folder,  // a folder's: a step like any other
};

bool is_root_or_user(uid_t owner)
{
    return owner == 0 || owner == geteuid();
}

// Whether the rule follows a link in folder; where not, refused says why.
bool may_follow(int folder, const struct stat& link, refused_link& refused)
{
    refused.owner = link.st_uid;
    refused.second_name = link.st_nlink > 1;
    if (refused.second_name)
        return false;
    if (is_root_or_user(link.st_uid))
        return true;
    struct stat status {};
    return fstat(folder, &status) == 0 && is_root_or_user(status.st_uid) &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A walk under way: the folder reached, the name as walked so far, what is left.
struct walk {
    int folder = -1;
    path_name& shown;
    std::size_t shown_length = 0;
    path_name todo{};
    std::size_t at = 0;  // in todo
    int links = 0;
    followed_path result{};

    bool show(std::string_view text)
    {
        if (shown_length + text.size() >= shown.size())
            return false;
        std::copy(text.begin(), text.end(), shown.begin() + static_cast<std::ptrdiff_t>(shown_length));
        shown_length += text.size();
        shown[shown_length] = '\0';
        return true;
    }
    // From the top of the file system, for an absolute name.
    bool start_at(bool absolute)
    {
        if (folder >= 0)
            close(folder);
        folder = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        shown_length = 0;
        shown[0] = '\0';
        return folder >= 0 && (!absolute || show("/"));
    }
    followed_path& fail(int error)
    {
        if (folder >= 0)
            close(folder);
        folder = -1;
        result.end = link_end::failed;
        result.error = error;
        return result;
    }
    followed_path& end(link_end how)
    {
        result.end = how;
        result.folder = folder;
        return result;
    }
};

// The link step in w's folder, open as link_fd with status, judged, and followed: what it
// points to takes its place in what is left to walk, from after, the end of the step
// (a slash there is kept, so that a link's target must be a folder where one follows).
bool follow(walk& w, const char* step, int link_fd, const struct stat& status, std::size_t after_step)
{
    if (++w.links > max_links) {
        w.fail(ELOOP);
        return false;
    }
    if (!may_follow(w.folder, status, w.result.refused)) {
        const std::size_t length = w.shown_length;
        const bool shown = w.show(step);
        w.result.refused.link = w.shown;
        w.shown_length = length;
        w.shown[length] = '\0';
        w.fail(shown ? EACCES : ENAMETOOLONG);
        if (shown)
            w.result.end = link_end::refused;
        return false;
    }
    // The text of the link just judged, through its own descriptor: never of another link
    // put at its name since.
    path_name target;
    const ssize_t n = readlinkat(link_fd, "", target.data(), target.size());
    if (n <= 0) {
        w.fail(n == 0 ? ENOENT : errno);
        return false;
    }
    const auto length = static_cast<std::size_t>(n);
    const std::string_view after{w.todo.data() + after_step};
    if (length + after.size() >= target.size()) {
        w.fail(ENAMETOOLONG);
        return false;
    }
    *std::copy(after.begin(), after.end(), target.data() + length) = '\0';
    w.todo = target;
    w.at = 0;
    if (target[0] == '/' && !w.start_at(true)) {
        w.fail(errno != 0 ? errno : ENAMETOOLONG);
        return false;
    }
    return true;
}

// Opens step in w's folder as a link or anything else is opened to be looked at: -1
// with errno where it can't be.
int open_step(const walk& w, const char* step, struct stat& status)
{
    const int fd = openat(w.folder, step, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Walks name by the rule; at the last step does what last says. For last_step::read,
// the input opened is left in input.
followed_path walk_name(path_name& shown, const char* name, last_step last, int& input)
{
    walk w{.shown = shown};
    if (!copy_name(w.todo, name))
        return w.fail(ENAMETOOLONG);
    if (!w.start_at(name[0] == '/'))
        return w.fail(errno != 0 ? errno : ENAMETOOLONG);
    std::array<char, NAME_MAX + 1> step{};
    for (;;) {
        while (w.todo[w.at] == '/')
            ++w.at;
        if (w.todo[w.at] == '\0') {
            // Nothing left: a folder reached, which only a folder's walk may end in.
            if (last != last_step::folder)
                return w.fail(EISDIR);
            fstat(w.folder, &w.result.status);
            return w.end(link_end::found);
        }
        std::size_t end = w.at;
        while (w.todo[end] != '\0' && w.todo[end] != '/')
            ++end;
        if (end - w.at > NAME_MAX)
            return w.fail(ENAMETOOLONG);
        *std::copy(w.todo.begin() + static_cast<std::ptrdiff_t>(w.at),
                   w.todo.begin() + static_cast<std::ptrdiff_t>(end), step.begin()) = '\0';
        std::size_t rest = end;
        while (w.todo[rest] == '/')
            ++rest;
        const std::string_view this_step = step.data();
        // A step followed by a slash is a folder's, the last one too ("rom.mif/").
        const bool at_leaf =
            w.todo[end] == '\0' && last != last_step::folder && this_step != "." && this_step != "..";
        struct stat status {};
        if (at_leaf && last == last_step::read) {
            input = openat(w.folder, step.data(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
            if (input >= 0) {
                // A folder opens for reading too, but is no input.
                const int error = fstat(input, &w.result.status) != 0 ? errno
                                  : S_ISDIR(w.result.status.st_mode)  ? EISDIR
                                  : !w.show(this_step)                ? ENAMETOOLONG
                                                                      : 0;
                if (error == 0)
                    return w.end(link_end::found);
                close(input);
                input = -1;
                return w.fail(error);
            }
            // O_NOFOLLOW: ELOOP where the last step is a link, to be judged as any other.
            if (errno != ELOOP)
                return w.fail(errno);
        }
        const int link_fd = open_step(w, step.data(), status);
        if (link_fd < 0) {
            if (at_leaf && last == last_step::look && errno == ENOENT)
                return w.show(this_step) ? w.end(link_end::missing) : w.fail(ENAMETOOLONG);
            return w.fail(errno);
        }
        if (!S_ISLNK(status.st_mode)) {
            if (at_leaf && last == last_step::look) {
                close(link_fd);
                w.result.status = status;
                return w.show(this_step) ? w.end(link_end::found) : w.fail(ENAMETOOLONG);
            }
            // A link where the open for reading met one, a file now: swapped since.
            const int error = at_leaf ? ELOOP : S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
            if (error != 0 || !w.show(this_step) || !w.show("/")) {
                close(link_fd);
                return w.fail(error != 0 ? error : ENAMETOOLONG);
            }
            close(w.folder);
            w.folder = link_fd;
            w.at = rest;
            continue;
        }
        const bool followed = follow(w, step.data(), link_fd, status, end);
        close(link_fd);
        if (!followed)
            return w.result;
    }
}

// A user's or a group's name where the system knows one (escaped, as any name), else
// "KIND NUMBER"; into text, cut to fit.
void describe_known(std::span<char> text, const char* name, const char* kind, unsigned number)
{
    std::size_t length = 0;
    if (name != nullptr) {
        command_line::append_name(text, length, name);
        return;
    }
    std::array<char, 32> known_by{};
    std::snprintf(known_by.data(), known_by.size(), "%s %u", kind, number);
    command_line::append_words(text, length, known_by.data());
}

}  // namespace

followed_path follow_links(path_name& path, const char* name)
{
    int unused = -1;
    return walk_name(path, name, last_step::look, unused);
}

followed_path open_folder(path_name& path, const char* name)
{
    int unused = -1;
    return walk_name(path, name, last_step::folder, unused);
}

void close_folder(followed_path& followed)
{
    if (followed.folder >= 0)
        close(followed.folder);
    followed.folder = -1;
}

void describe_owner(std::span<char> text, uid_t owner)
{
    const passwd* user = getpwuid(owner);
    describe_known(text, user != nullptr ? user->pw_name : nullptr, "user", owner);
}

void describe_group(std::span<char> text, gid_t group)
{
    const struct group* entry = getgrgid(group);
    describe_known(text, entry != nullptr ? entry->gr_name : nullptr, "group", group);
}

void describe_refused_link(std::span<char> text, const refused_link& refused)
{
    std::size_t length = 0;
    command_line::append_name(text, length, refused.link.data());
    command_line::append_words(text, length, " is a link of ");
    std::array<char, 64> owner{};
    describe_owner(owner, refused.owner);
    command_line::append_words(text, length, owner.data());
    command_line::append_words(text, length,
                               refused.second_name ? "'s with a second hard link, not followed"
                                                   : "'s in a folder others may write, not followed");
    text[length] = '\0';
}

void say_refused_input(std::FILE* to, const followed_path& followed)
{
    if (followed.end != link_end::refused)
        return;
    std::array<char, PATH_MAX * command_line::escaped_growth + 128> line;
    describe_refused_link(line, followed.refused);
    std::fprintf(to, "%s\n", line.data());
}

int open_input_descriptor(const char* name, followed_path& followed)
{
    path_name path;
    int fd = -1;
    followed = walk_name(path, name, last_step::read, fd);
    close_folder(followed);
    if (followed.end != link_end::found) {
        errno = followed.error;
        return -1;
    }
    return fd;
}

std::FILE* open_input(const char* name, followed_path& followed)
{
    const int fd = open_input_descriptor(name, followed);
    if (fd < 0)
        return nullptr;
    std::FILE* in = fdopen(fd, "r");
    if (in == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return in;
}

}  // namespace paths
