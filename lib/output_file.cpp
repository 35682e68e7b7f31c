#include "output_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace romtext {

namespace {

constexpr int max_links = 40;  // as the kernel follows at most

bool fail(output_file& out, int error)
{
    out.error = error;
    return false;
}

bool copy_string(std::array<char, PATH_MAX>& to, std::string_view from)
{
    if (from.size() >= to.size())
        return false;
    *std::copy(from.begin(), from.end(), to.begin()) = '\0';
    return true;
}

// The kernel's rule for links in a world-writable sticky folder such as /tmp: a link
// there is followed only when it belongs to the user or to the folder's owner, so that
// nobody can plant one that makes us write another user's file.
bool may_follow(const char* link, const struct stat& link_status)
{
    std::array<char, PATH_MAX> folder;
    struct stat folder_status {};
    if (!folder_of(folder, link) || stat(folder.data(), &folder_status) != 0)
        return false;
    const bool shared = (folder_status.st_mode & S_ISVTX) != 0 && (folder_status.st_mode & S_IWOTH) != 0;
    return !shared || link_status.st_uid == geteuid() || link_status.st_uid == folder_status.st_uid;
}

// "dir/name" becomes "dir/.name.tmp.XXXXXX": hidden, and not ending in the final name's
// extension, so no FPGA tool picks it up while it is being written.
bool make_temp_template(output_file& out)
{
    if (std::strlen(out.path.data()) == folder_length(out.path.data()))
        return fail(out, EISDIR);
    return name_hidden_beside(out.temp_path, out.path.data(), temp_suffix) || fail(out, ENAMETOOLONG);
}

// The permissions that truncating the file in place would have kept: those of the file
// it replaces, or for a new one those that creat() gives.
mode_t replacement_mode(const char* path)
{
    struct stat old {};
    if (stat(path, &old) == 0 && S_ISREG(old.st_mode))
        return old.st_mode & 0777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int open_temp_file(output_file& out)
{
    if (!make_temp_template(out))
        return -1;
    const int fd = mkostemp(out.temp_path.data(), O_CLOEXEC);
    if (fd < 0) {
        out.temp_path[0] = '\0';
        fail(out, errno);
        return -1;
    }
    if (fchmod(fd, replacement_mode(out.path.data())) != 0) {
        fail(out, errno);
        close(fd);
        unlink(out.temp_path.data());
        out.temp_path[0] = '\0';
        return -1;
    }
    return fd;
}

// A copy of the one-line define file where the file system has no hard links either.
bool copy_file(const char* from, const char* to)
{
    struct stat status {};
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0 || fstat(in, &status) != 0) {
        if (in >= 0)
            close(in);
        return false;
    }
    const int copy = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 0777);
    bool copied = copy >= 0;
    std::array<char, 4096> block;
    ssize_t n = 0;
    while (copied && (n = read(in, block.data(), block.size())) > 0)
        copied = write(copy, block.data(), static_cast<std::size_t>(n)) == n;
    copied = copied && n == 0 && fsync(copy) == 0;
    const int error = errno;
    close(in);
    if (copy >= 0 && close(copy) != 0)
        copied = false;
    if (!copied && copy >= 0)
        unlink(to);
    errno = error;
    return copied;
}

// The replaced file kept under a hidden name, where two names can't be exchanged.
bool keep_by_name(output_file& out)
{
    if (!name_kept(out.kept_path, out.temp_path.data()))
        return fail(out, ENAMETOOLONG);
    if (link(out.path.data(), out.kept_path.data()) == 0 || copy_file(out.path.data(), out.kept_path.data()))
        return true;
    out.kept_path[0] = '\0';
    return fail(out, errno);
}

bool cannot_exchange(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

}  // namespace

std::size_t folder_length(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

bool folder_of(std::array<char, PATH_MAX>& folder, const char* path)
{
    const std::size_t length = folder_length(path);
    return copy_string(folder, length == 0 ? std::string_view{"."} : std::string_view{path, length});
}

bool name_hidden_beside(std::array<char, PATH_MAX>& hidden, const char* path, std::string_view suffix)
{
    const std::string_view name = path;
    const std::size_t base = folder_length(path);
    if (name.size() + 1 + suffix.size() >= hidden.size())
        return false;
    char* p = std::copy_n(name.begin(), base, hidden.data());
    *p++ = '.';
    p = std::copy(name.begin() + static_cast<std::ptrdiff_t>(base), name.end(), p);
    *std::copy(suffix.begin(), suffix.end(), p) = '\0';
    return true;
}

bool name_kept(std::array<char, PATH_MAX>& kept, const char* temp_path)
{
    const std::string_view temp = temp_path;
    if (temp.size() + kept_suffix.size() >= kept.size())
        return false;
    *std::copy(kept_suffix.begin(), kept_suffix.end(), std::copy(temp.begin(), temp.end(), kept.begin())) =
        '\0';
    return true;
}

bool find_output(output_file& out, const char* name)
{
    out = output_file{.name = name};
    if (!copy_string(out.path, name))
        return fail(out, ENAMETOOLONG);
    std::array<char, PATH_MAX> link;
    for (int i = 0; i < max_links; ++i) {
        struct stat status {};
        if (lstat(out.path.data(), &status) != 0)
            return errno == ENOENT || fail(out, errno);  // a new file, or a folder that is missing
        if (S_ISDIR(status.st_mode))
            return fail(out, EISDIR);
        if (!S_ISLNK(status.st_mode)) {
            out.special = !S_ISREG(status.st_mode);
            return true;
        }
        if (!may_follow(out.path.data(), status))
            return fail(out, EACCES);
        const ssize_t n = readlink(out.path.data(), link.data(), link.size());
        if (n < 0)
            return fail(out, errno);
        const auto length = static_cast<std::size_t>(n);
        const std::size_t kept = link[0] == '/' ? 0 : folder_length(out.path.data());
        if (kept + length >= out.path.size())
            return fail(out, ENAMETOOLONG);
        std::memcpy(out.path.data() + kept, link.data(), length);
        out.path[kept + length] = '\0';
    }
    return fail(out, ELOOP);
}

bool open_output(output_file& out)
{
    const int fd = out.special ? open(out.path.data(), O_WRONLY | O_NOCTTY | O_CLOEXEC) : open_temp_file(out);
    if (fd < 0)
        return fail(out, out.error != 0 ? out.error : errno);
    out.file = fdopen(fd, "w");
    if (out.file == nullptr) {
        fail(out, errno);
        close(fd);
        discard_output(out);
        return false;
    }
    std::setvbuf(out.file, out.buffer.data(), _IOFBF, out.buffer.size());
    out.life = output_life::writing;
    return true;
}

bool finish_output(output_file& out)
{
    // A failed write leaves its errno and the stream's error flag; what comes after it,
    // flush and close, may fail for another reason or not at all.
    int error = std::ferror(out.file) != 0 ? (errno != 0 ? errno : EIO) : 0;
    if (std::fflush(out.file) != 0 && error == 0)
        error = errno;
    struct stat status {};
    if (!out.special && error == 0 && (fsync(fileno(out.file)) != 0 || fstat(fileno(out.file), &status) != 0))
        error = errno;
    if (std::fclose(out.file) != 0 && error == 0)
        error = errno;
    out.file = nullptr;
    if (error != 0)
        return fail(out, error);
    out.new_inode = status.st_ino;
    out.life = output_life::written;
    return true;
}

bool install_output(output_file& out, bool keep)
{
    if (out.special) {
        out.life = output_life::done;
        return true;
    }
    struct stat old {};
    const bool replaces = keep && lstat(out.path.data(), &old) == 0;
    if (replaces &&
        renameat2(AT_FDCWD, out.temp_path.data(), AT_FDCWD, out.path.data(), RENAME_EXCHANGE) == 0) {
        out.kept_path = out.temp_path;
    } else if (replaces && !cannot_exchange(errno)) {
        return fail(out, errno);
    } else if (replaces && !keep_by_name(out)) {
        return false;
    } else if (std::rename(out.temp_path.data(), out.path.data()) != 0) {
        fail(out, errno);
        if (out.kept_path[0] != '\0')
            unlink(out.kept_path.data());
        out.kept_path[0] = '\0';
        return false;
    }
    out.temp_path[0] = '\0';
    out.life = output_life::in_place;
    return true;
}

bool put_back(output_file& out)
{
    if (out.life != output_life::in_place)
        return true;
    const bool back = out.kept_path[0] == '\0' ? unlink(out.path.data()) == 0
                                               : std::rename(out.kept_path.data(), out.path.data()) == 0;
    if (!back)
        return fail(out, errno);  // the replaced file stays where it is kept: never lost
    out.kept_path[0] = '\0';
    out.life = output_life::unopened;
    return true;
}

void drop_kept(output_file& out)
{
    if (out.kept_path[0] != '\0')
        unlink(out.kept_path.data());
    out.kept_path[0] = '\0';
    out.life = output_life::done;
}

void discard_output(output_file& out)
{
    if (out.file != nullptr)
        std::fclose(out.file);
    out.file = nullptr;
    if (out.life == output_life::writing || out.life == output_life::written)
        remove_temporary_file(out);
    out.temp_path[0] = '\0';
    if (out.life != output_life::in_place)
        out.life = output_life::unopened;
}

void remove_temporary_file(const output_file& out)
{
    if (!out.special && out.temp_path[0] != '\0' &&
        (out.life == output_life::writing || out.life == output_life::written))
        unlink(out.temp_path.data());
}

bool sync_folder_of(const char* path)
{
    std::array<char, PATH_MAX> folder;
    if (!folder_of(folder, path))
        return false;
    const int fd = open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

}  // namespace romtext
