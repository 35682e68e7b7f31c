#include "links.hpp"

#include "hex_digits.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace pair_writer {

namespace {

constexpr int max_links = 40;  // as the kernel follows at most

// What the walk does at the last step of a name.
enum class last_step {
    look,    // an output's: looked at, not opened; missing is no failure
    read,    // an input's: opened for reading, never through a link
    folder,  // a folder's: a step like any other
};

bool copy_string(path_name& to, std::string_view from)
{
    if (from.size() >= to.size())
        return false;
    *std::copy(from.begin(), from.end(), to.begin()) = '\0';
    return true;
}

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

// The link step in w's folder, of status (open as link_fd, or -1 where only looked at)
// judged, and followed: what it points to takes its place in what is left to walk.
bool follow(walk& w, const char* step, int link_fd, const struct stat& status, std::size_t rest)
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
    path_name target;
    const ssize_t n = link_fd >= 0 ? readlinkat(link_fd, "", target.data(), target.size())
                                   : readlinkat(w.folder, step, target.data(), target.size());
    if (n <= 0) {
        w.fail(n == 0 ? ENOENT : errno);
        return false;
    }
    const auto length = static_cast<std::size_t>(n);
    const std::string_view after{w.todo.data() + rest};
    if (length + 1 + after.size() >= target.size()) {
        w.fail(ENAMETOOLONG);
        return false;
    }
    char* end = target.data() + length;
    if (!after.empty()) {
        *end++ = '/';
        end = std::copy(after.begin(), after.end(), end);
    }
    *end = '\0';
    w.todo = target;
    w.at = 0;
    if (target[0] == '/' && !w.start_at(true)) {
        w.fail(errno != 0 ? errno : ENAMETOOLONG);
        return false;
    }
    return true;
}

// Walks name by the rule; at the last step does what last says. For last_step::read,
// the input opened is left in input.
followed_path walk_name(path_name& shown, const char* name, last_step last, int& input)
{
    walk w{.shown = shown};
    if (!copy_string(w.todo, name))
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
        const bool at_leaf =
            w.todo[rest] == '\0' && last != last_step::folder && this_step != "." && this_step != "..";
        struct stat status {};
        int link_fd = -1;
        if (at_leaf && last == last_step::look) {
            if (fstatat(w.folder, step.data(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    return w.fail(errno);
                return w.show(this_step) ? w.end(link_end::missing) : w.fail(ENAMETOOLONG);
            }
            if (!S_ISLNK(status.st_mode)) {
                w.result.status = status;
                return w.show(this_step) ? w.end(link_end::found) : w.fail(ENAMETOOLONG);
            }
        } else if (at_leaf) {
            input = openat(w.folder, step.data(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
            if (input >= 0) {
                fstat(input, &w.result.status);
                return w.show(this_step) ? w.end(link_end::found) : w.fail(ENAMETOOLONG);
            }
            // O_NOFOLLOW: ELOOP where the last step is a link, to be judged as any other.
            if (errno != ELOOP || fstatat(w.folder, step.data(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISLNK(status.st_mode))
                return w.fail(errno);
        } else {
            link_fd = openat(w.folder, step.data(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (link_fd < 0)
                return w.fail(errno);
            const bool looked = fstat(link_fd, &status) == 0;
            if (!looked || !S_ISLNK(status.st_mode)) {
                const int error = !looked ? errno : S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
                if (error != 0 || !w.show(this_step) || !w.show("/")) {
                    close(link_fd);
                    return w.fail(error != 0 ? error : ENAMETOOLONG);
                }
                close(w.folder);
                w.folder = link_fd;
                w.at = rest;
                continue;
            }
        }
        const bool followed = follow(w, step.data(), link_fd, status, rest);
        if (link_fd >= 0)
            close(link_fd);
        if (!followed)
            return w.result;
    }
}

// Appends text to out at length, as far as it fits.
void append(std::span<char> out, std::size_t& length, std::string_view text)
{
    const std::size_t n = std::min(text.size(), out.size() - 1 - length);
    std::copy_n(text.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(length));
    length += n;
}

// A name someone else chose, safe to print: a byte that is not printable ASCII as \xHH.
void append_name(std::span<char> out, std::size_t& length, std::string_view name)
{
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f) {
            append(out, length, {&ch, 1});
        } else {
            std::array<char, 4> escape{'\\', 'x'};
            romtext::put_byte_digits(escape.data() + 2, c);
            append(out, length, {escape.data(), escape.size()});
        }
    }
}

}  // namespace

std::size_t folder_length(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

const char* leaf_of(const char* path)
{
    return path + folder_length(path);
}

bool folder_of(path_name& folder, const char* path)
{
    const std::size_t length = folder_length(path);
    return copy_string(folder, length == 0 ? std::string_view{"."} : std::string_view{path, length});
}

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
    std::size_t length = 0;
    const passwd* user = getpwuid(owner);
    if (user != nullptr) {
        append_name(text, length, user->pw_name);
    } else {
        std::array<char, 32> number{};
        std::snprintf(number.data(), number.size(), "user %u", static_cast<unsigned>(owner));
        append(text, length, number.data());
    }
    text[length] = '\0';
}

void describe_refused_link(std::span<char> text, const refused_link& refused)
{
    std::size_t length = 0;
    append_name(text, length, refused.link.data());
    append(text, length, " is a link of ");
    std::array<char, 64> owner{};
    describe_owner(owner, refused.owner);
    append(text, length, owner.data());
    append(text, length,
           refused.second_name ? "'s with a second hard link, not followed"
                               : "'s in a folder others may write, not followed");
    text[length] = '\0';
}

void say_refused_input(std::FILE* to, const followed_path& followed)
{
    if (followed.end != link_end::refused)
        return;
    std::array<char, PATH_MAX + 128> line;
    describe_refused_link(line, followed.refused);
    std::fprintf(to, "%s\n", line.data());
}

std::FILE* open_input(const char* name, followed_path& followed)
{
    path_name path;
    int fd = -1;
    followed = walk_name(path, name, last_step::read, fd);
    close_folder(followed);
    if (followed.end != link_end::found) {
        errno = followed.error;
        return nullptr;
    }
    std::FILE* in = fdopen(fd, "r");
    if (in == nullptr)
        close(fd);
    return in;
}

}  // namespace pair_writer
