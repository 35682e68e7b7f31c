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

bool copy_string(path_name& to, std::string_view from)
{
    if (from.size() >= to.size())
        return false;
    *std::copy(from.begin(), from.end(), to.begin()) = '\0';
    return true;
}

// Whether anyone but the user may write the folder whose status this is.
bool others_may_write(const struct stat& folder)
{
    return folder.st_uid != geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool may_follow(const char* link, const struct stat& link_status)
{
    path_name folder;
    struct stat folder_status {};
    if (!folder_of(folder, link) || stat(folder.data(), &folder_status) != 0)
        return false;
    return !others_may_write(folder_status) || link_status.st_uid == geteuid();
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

bool folder_of(path_name& folder, const char* path)
{
    const std::size_t length = folder_length(path);
    return copy_string(folder, length == 0 ? std::string_view{"."} : std::string_view{path, length});
}

followed_path follow_links(path_name& path, const char* name)
{
    followed_path result;
    if (!copy_string(path, name)) {
        result.error = ENAMETOOLONG;
        return result;
    }
    path_name link;
    for (int i = 0; i < max_links; ++i) {
        if (lstat(path.data(), &result.status) != 0) {
            result.error = errno;
            result.end = errno == ENOENT ? link_end::missing : link_end::failed;
            return result;
        }
        if (!S_ISLNK(result.status.st_mode)) {
            result.end = link_end::found;
            return result;
        }
        if (!may_follow(path.data(), result.status)) {
            result.end = link_end::refused;
            result.error = EACCES;
            result.refused = {path, result.status.st_uid};
            return result;
        }
        const ssize_t n = readlink(path.data(), link.data(), link.size());
        if (n < 0) {
            result.error = errno;
            return result;
        }
        const auto length = static_cast<std::size_t>(n);
        const std::size_t kept = link[0] == '/' ? 0 : folder_length(path.data());
        if (kept + length >= path.size()) {
            result.error = ENAMETOOLONG;
            return result;
        }
        std::memcpy(path.data() + kept, link.data(), length);
        path[kept + length] = '\0';
    }
    result.error = ELOOP;
    return result;
}

void describe_refused_link(std::span<char> text, const refused_link& refused)
{
    std::size_t length = 0;
    append_name(text, length, refused.link.data());
    append(text, length, " is a link of ");
    // The user's name where the system knows it, else the number.
    const passwd* user = getpwuid(refused.owner);
    std::array<char, 32> number{};
    if (user != nullptr) {
        append_name(text, length, user->pw_name);
    } else {
        std::snprintf(number.data(), number.size(), "user %u", static_cast<unsigned>(refused.owner));
        append(text, length, number.data());
    }
    append(text, length, "'s in a folder others may write, not followed");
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
    followed = follow_links(path, name);
    if (followed.end != link_end::found) {
        errno = followed.error;
        return nullptr;
    }
    const int fd = open(path.data(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::FILE* in = fdopen(fd, "r");
    if (in == nullptr)
        close(fd);
    return in;
}

}  // namespace pair_writer
