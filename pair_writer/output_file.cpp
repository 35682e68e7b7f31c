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

constexpr const char* block_device = "a block device, never written into";
constexpr const char* changed_since_looked_at = "another file took its name as this run opened it";
// A socket can't be opened as a file: it is no FIFO that waits for its reader.
constexpr const char* socket_file = "a socket, never written into";

struct life_change {
    output_life from;
    output_life to;
};
constexpr std::array<life_change, 6> life_changes{{
    {output_life::unopened, output_life::writing},
    {output_life::writing, output_life::written},
    {output_life::written, output_life::in_place},
    {output_life::in_place, output_life::unopened},
    {output_life::writing, output_life::unopened},
    {output_life::written, output_life::unopened},
}};

// Whether the new text is still in a temporary file of this run's, not yet in place.
bool has_temporary_file(const output_file& out)
{
    return out.temp_path[0] != '\0' && (out.life == output_life::writing || out.life == output_life::written);
}

// "dir/name" becomes "dir/.name.tmp.XXXXXX": hidden, and not ending in the final name's
// extension, so no FPGA tool picks it up while it is being written.
bool make_temp_template(output_file& out)
{
    return name_hidden_beside(out.temp_path, out.path.data(), temp_suffix) || fail(out, ENAMETOOLONG);
}

// The permissions that truncating the file in place would have kept: those of the file
// it replaces, or for a new one those that creat() gives.
mode_t replacement_mode(const output_file& out)
{
    struct stat old {};
    if (fstatat(out.folder, paths::leaf_of(out.path.data()), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode))
        return old.st_mode & 0777;
    return 0666 & ~current_umask();
}

int open_temp_file(output_file& out)
{
    if (!make_temp_template(out))
        return -1;
    const int fd = create_unique(out.folder, out.temp_path);
    if (fd < 0) {
        out.temp_path[0] = '\0';
        fail(out, errno);
        return -1;
    }
    struct stat status {};
    if (fchmod(fd, replacement_mode(out)) != 0 || fstat(fd, &status) != 0) {
        fail(out, errno);
        close(fd);
        unlinkat(out.folder, paths::leaf_of(out.temp_path.data()), 0);
        out.temp_path[0] = '\0';
        return -1;
    }
    out.new_inode = status.st_ino;
    const std::string_view temp = out.temp_path.data();
    *std::copy(temp.end() - unique_length, temp.end(), out.unique.begin()) = '\0';
    return fd;
}

// A special file as it is: never through a link, and never waiting for a FIFO's reader
// unless asked to. Opened by its name a second time, after the look that found it
// special: it must be the file that look found, never one put at its name since (a
// regular file of someone else's, linked there, would be written into in place).
int open_special(output_file& out, bool wait)
{
    const int fd = openat(out.folder, paths::leaf_of(out.path.data()),
                          O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (wait ? 0 : O_NONBLOCK));
    struct stat status {};
    if (fd < 0)
        return fd;
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (status.st_dev == out.special_device && status.st_ino == out.special_inode &&
        !S_ISBLK(status.st_mode)) {
        // Written as any file is: a FIFO's writes wait for its reader.
        if (!wait)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    close(fd);
    out.reason = S_ISBLK(status.st_mode) ? block_device : changed_since_looked_at;
    errno = S_ISBLK(status.st_mode) ? ENOTBLK : EAGAIN;
    return -1;
}

}  // namespace

bool fail(output_file& out, int error)
{
    out.error = error;
    return false;
}

bool move_to(output_file& out, output_life life)
{
    const bool allowed = std::any_of(life_changes.begin(), life_changes.end(), [&](const life_change& c) {
        return c.from == out.life && c.to == life;
    });
    if (!allowed)
        return fail(out, EINVAL);
    out.life = life;
    return true;
}

bool found_in(output_file& out, output_life life)
{
    if (out.life != output_life::unopened)
        return fail(out, EINVAL);
    out.life = life;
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

bool name_kept(paths::path_name& kept, const char* temp_path)
{
    return paths::name_followed_by(kept, temp_path, kept_suffix);
}

void close_output_folder(output_file& out)
{
    if (out.folder >= 0)
        close(out.folder);
    out.folder = -1;
}

bool find_output(output_file& out, const char* name)
{
    close_output_folder(out);
    static_cast<output_facts&>(out) = output_facts{.name = name};
    paths::followed_path found = paths::follow_links(out.path, name);
    switch (found.end) {
    case paths::link_end::missing:
    case paths::link_end::found:
        break;
    case paths::link_end::refused:
        paths::describe_refused_link(out.reason_text, found.refused);
        out.reason = out.reason_text.data();
        return fail(out, EACCES);
    case paths::link_end::failed:
        return fail(out, found.error);
    }
    out.folder = found.folder;
    struct stat folder {};
    if (fstat(out.folder, &folder) != 0)
        return fail(out, errno);
    out.folder_device = folder.st_dev;
    out.folder_inode = folder.st_ino;
    return look_at_output(out);
}

bool look_at_output(output_file& out)
{
    if (out.folder < 0)
        return false;
    out.special = false;
    struct stat status {};
    if (fstatat(out.folder, paths::leaf_of(out.path.data()), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || fail(out, errno);  // none: a new file
    if (S_ISDIR(status.st_mode))
        return fail(out, EISDIR);
    if (S_ISBLK(status.st_mode)) {
        out.reason = block_device;
        return fail(out, ENOTBLK);
    }
    if (S_ISSOCK(status.st_mode)) {
        out.reason = socket_file;
        return fail(out, ENXIO);
    }
    // A link where the walk found none: made since, and followed by nobody.
    if (S_ISLNK(status.st_mode))
        return fail(out, ELOOP);
    out.special = !S_ISREG(status.st_mode);
    out.special_device = status.st_dev;
    out.special_inode = status.st_ino;
    return true;
}

bool start_afresh(output_file& out)
{
    if (out.folder < 0)
        return false;  // its walk failed: that error stands
    output_facts fresh{.name = out.name};
    fresh.path = out.path;
    fresh.folder = out.folder;
    fresh.folder_device = out.folder_device;
    fresh.folder_inode = out.folder_inode;
    static_cast<output_facts&>(out) = fresh;
    return look_at_output(out);
}

replaced_outputs split_replaced(std::span<output_file> outputs)
{
    replaced_outputs replaced;
    replaced.named = outputs.size();
    replaced.first = outputs.empty() ? nullptr : &outputs[0];
    for (std::size_t i = 0; i < outputs.size() && replaced.count < most_outputs; ++i)
        if (!outputs[i].special) {
            replaced.files[replaced.count] = &outputs[i];
            replaced.place[replaced.count++] = i;
        }
    return replaced;
}

bool is_replaced(const replaced_outputs& outputs, const output_file& out)
{
    const std::span<output_file* const> files = replaced_files(outputs);
    return std::find(files.begin(), files.end(), &out) != files.end();
}

bool same_folder(const output_file& a, const output_file& b)
{
    return a.folder >= 0 && b.folder >= 0 && a.folder_device == b.folder_device &&
           a.folder_inode == b.folder_inode;
}

bool open_output(output_file& out, bool wait)
{
    if (out.life != output_life::unopened || out.folder < 0)
        return fail(out, out.error != 0 ? out.error : EINVAL);
    const int fd = out.special ? open_special(out, wait) : open_temp_file(out);
    if (fd < 0)
        return fail(out, out.error != 0 ? out.error : errno);
    move_to(out, output_life::writing);  // from here on, discard_output removes a temporary file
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
    if (out.life != output_life::writing && out.life != output_life::written)
        return fail(out, EINVAL);
    // A failed write leaves its errno and the stream's error flag; the flush after it may
    // fail for another reason or not at all.
    int error = std::ferror(out.file) != 0 ? (errno != 0 ? errno : EIO) : 0;
    if (std::fflush(out.file) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return fail(out, error);
    if (out.life == output_life::written)
        return true;
    // Its write-back started now goes out beside the next file's, and its sync then finds
    // it done. Only advice: where it fails, the sync still does it all.
    if (out.temp_path[0] != '\0')
        sync_file_range(fileno(out.file), 0, 0, SYNC_FILE_RANGE_WRITE);
    return move_to(out, output_life::written);
}

bool sync_output(output_file& out)
{
    if (out.life != output_life::written || out.file == nullptr)
        return fail(out, EINVAL);
    int error = out.temp_path[0] != '\0' && fsync(fileno(out.file)) != 0 ? errno : 0;
    if (std::fclose(out.file) != 0 && error == 0)
        error = errno;
    out.file = nullptr;
    return error == 0 || fail(out, error);
}

bool sync_folder(int folder)
{
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    return close(fd) == 0;
}

void note_left(left_file& left, int error, const char* path)
{
    left.error = error;
    std::snprintf(left.path.data(), left.path.size(), "%s", path);
}

void remove_hidden(left_file& left, int folder, const char* path)
{
    if (unlinkat(folder, paths::leaf_of(path), 0) != 0 && errno != ENOENT)
        note_left(left, errno, path);
}

void discard_output(output_file& out)
{
    if (out.file != nullptr)
        std::fclose(out.file);
    out.file = nullptr;
    if (has_temporary_file(out))
        remove_hidden(out.left, out.folder, out.temp_path.data());
    out.temp_path[0] = '\0';
    if (out.life == output_life::writing || out.life == output_life::written)
        move_to(out, output_life::unopened);
}

void remove_temporary_file(const output_file& out)
{
    if (has_temporary_file(out))
        unlinkat(out.folder, paths::leaf_of(out.temp_path.data()), 0);
}

}  // namespace pair_writer
