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

bool copy_string(path_name& to, std::string_view from)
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
    path_name folder;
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
    struct stat status {};
    if (fchmod(fd, replacement_mode(out.path.data())) != 0 || fstat(fd, &status) != 0) {
        fail(out, errno);
        close(fd);
        unlink(out.temp_path.data());
        out.temp_path[0] = '\0';
        return -1;
    }
    out.new_inode = status.st_ino;
    const std::string_view temp = out.temp_path.data();
    *std::copy(temp.end() - unique_length, temp.end(), out.unique.begin()) = '\0';
    return fd;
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

bool name_hidden_beside(path_name& hidden, const char* path, std::string_view suffix)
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

bool name_temporary(output_file& out)
{
    if (!name_hidden_beside(out.temp_path, out.path.data(), temp_suffix))
        return false;
    char* end = out.temp_path.data() + std::strlen(out.temp_path.data());
    std::copy_n(out.unique.begin(), unique_length, end - unique_length);
    return true;
}

bool name_kept(path_name& kept, const char* temp_path)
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
    static_cast<output_facts&>(out) = output_facts{.name = name};
    if (!copy_string(out.path, name))
        return fail(out, ENAMETOOLONG);
    path_name link;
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

bool flush_output(output_file& out)
{
    // A failed write leaves its errno and the stream's error flag; the flush after it may
    // fail for another reason or not at all.
    int error = std::ferror(out.file) != 0 ? (errno != 0 ? errno : EIO) : 0;
    if (std::fflush(out.file) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return fail(out, error);
    out.life = output_life::written;
    return true;
}

bool sync_output(output_file& out)
{
    int error = !out.special && fsync(fileno(out.file)) != 0 ? errno : 0;
    if (std::fclose(out.file) != 0 && error == 0)
        error = errno;
    out.file = nullptr;
    return error == 0 || fail(out, error);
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

}  // namespace romtext
