/*
 * Builds the names of hidden files, creates files under them and tells from a file's status
 * whether it is the user's own. A caller first composes a name beside its output, and
 * create_unique then rewrites the tail of that same buffer, so the buffer afterwards names the
 * file made. keeps_modes runs on create_unique too, and removes its probe by the name left there.
 */
#include "hidden_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace pair_writer {

bool name_hidden_beside(paths::path_name& hidden, const char* path, std::string_view suffix)
{
    const std::string_view name = path;
    const std::size_t base = paths::folder_length(path);
    // The 1 is the added dot, and >= keeps a byte for the final null: "out/a" with ".pair" counts
    // 5 + 1 + 5 = 11 and needs 12 bytes.
    if (name.size() + 1 + suffix.size() >= hidden.size())
        return false;
    char* p = std::copy_n(name.begin(), base, hidden.data());
    *p++ = '.';
    p = std::copy(name.begin() + static_cast<std::ptrdiff_t>(base), name.end(), p);
    *std::copy(suffix.begin(), suffix.end(), p) = '\0';
    return true;
}

int create_unique(int folder, paths::path_name& name, mode_t mode)
{
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int most_tries = 100;
    const std::size_t length = std::strlen(name.data());
    if (length < unique_length) {
        errno = EINVAL;
        return -1;
    }
    char* unique = name.data() + length - unique_length;
    for (int i = 0; i < most_tries; ++i) {
        std::array<unsigned char, unique_length> random{};
        if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
            return -1;
        for (std::size_t k = 0; k < unique_length; ++k)
            unique[k] = letters[random[k] % letters.size()];
        const int fd = openat(folder, paths::leaf_of(name.data()),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a name already taken is worth another draw; any other error goes back at once with
        // its errno.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

mode_t current_umask()
{
    // umask has no form that only reads, so the mask is set to 0 and put straight back.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

bool keeps_modes(int folder, paths::path_name& probe)
{
    constexpr mode_t made_with = S_IRUSR | S_IWUSR;
    const int fd = create_unique(folder, probe, made_with);
    if (fd < 0)
        return true;
    struct stat status {};
    // With umask 022 the file should show 0600; a mount that shows 0755 gives false. A failed
    // fstat counts as kept.
    const bool kept = fstat(fd, &status) != 0 || (status.st_mode & 07777) == (made_with & ~current_umask());
    close(fd);
    unlinkat(folder, paths::leaf_of(probe.data()), 0);
    return kept;
}

bool is_users_own(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1;
}

bool is_users_own_link(const struct stat& status)
{
    // Holds only for a status taken without following the link, as by AT_SYMLINK_NOFOLLOW.
    return S_ISLNK(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1;
}

}  // namespace pair_writer
