#include "output_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace pair_writer {

namespace {

bool fail(output_file& out, int error)
{
    out.error = error;
    return false;
}

constexpr const char* block_device = "a block device, never written into";

// Whether the new text is still in a temporary file of this run's, not yet in place.
bool has_temporary_file(const output_file& out)
{
    return !out.special && out.temp_path[0] != '\0' &&
           (out.life == output_life::writing || out.life == output_life::written);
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
    return name_followed_by(kept, temp_path, kept_suffix);
}

bool find_output(output_file& out, const char* name)
{
    static_cast<output_facts&>(out) = output_facts{.name = name};
    const followed_path found = follow_links(out.path, name);
    switch (found.end) {
    case link_end::missing:
        return true;  // a new file, or a folder that is missing
    case link_end::refused:
        describe_refused_link(out.reason_text, found.refused);
        out.reason = out.reason_text.data();
        return fail(out, EACCES);
    case link_end::failed:
        return fail(out, found.error);
    case link_end::found:
        break;
    }
    if (S_ISDIR(found.status.st_mode))
        return fail(out, EISDIR);
    if (S_ISBLK(found.status.st_mode)) {
        out.reason = block_device;
        return fail(out, ENOTBLK);
    }
    out.special = !S_ISREG(found.status.st_mode);
    return true;
}

// A special file as it is: never through a link, and never waiting for a FIFO's reader
// unless asked to.
int open_special(output_file& out, bool wait)
{
    const int fd =
        open(out.path.data(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (wait ? 0 : O_NONBLOCK));
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISBLK(status.st_mode))
        return fd;
    close(fd);
    out.reason = block_device;
    errno = ENOTBLK;
    return -1;
}

bool open_output(output_file& out, bool wait)
{
    const int fd = out.special ? open_special(out, wait) : open_temp_file(out);
    if (fd < 0)
        return fail(out, out.error != 0 ? out.error : errno);
    // Written as any file is: a FIFO's writes wait for its reader.
    if (out.special && !wait)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out.life = output_life::writing;  // from here on, discard_output removes a temporary file
    out.file = fdopen(fd, "w");
    if (out.file == nullptr) {
        fail(out, errno);
        close(fd);
        discard_output(out);
        return false;
    }
    std::setvbuf(out.file, out.buffer.data(), _IOFBF, out.buffer.size());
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

void find_outputs(std::span<output_file> outputs)
{
    for (output_file& out : outputs)
        find_output(out, out.name);
}

void remove_hidden(left_file& left, const char* path)
{
    if (unlink(path) == 0 || errno == ENOENT)
        return;
    left.error = errno;
    std::snprintf(left.path.data(), left.path.size(), "%s", path);
}

void discard_output(output_file& out)
{
    if (out.file != nullptr)
        std::fclose(out.file);
    out.file = nullptr;
    if (has_temporary_file(out))
        remove_hidden(out.left, out.temp_path.data());
    out.temp_path[0] = '\0';
    if (out.life != output_life::in_place)
        out.life = output_life::unopened;
}

void remove_temporary_file(const output_file& out)
{
    if (has_temporary_file(out))
        unlink(out.temp_path.data());
}

}  // namespace pair_writer
