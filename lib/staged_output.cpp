#include "staged_output.hpp"

#include "interruptions.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace romtext {

namespace {

constexpr std::string_view temp_suffix = ".XXXXXX";
constexpr int max_links = 40;  // as the kernel follows at most

// The outputs staged and not yet installed, whose temporary files an interruption removes.
std::array<staged_output*, 4> staged{};

void keep_track(staged_output* out, staged_output* instead)
{
    for (staged_output*& slot : staged)
        if (slot == out) {
            slot = instead;
            return;
        }
}

bool fail(staged_output& out, int error)
{
    out.error = error;
    return false;
}

// The folder part of path, with its slash: "" for a name without one.
std::size_t folder_length(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Follows name while it is a symbolic link; a link that points nowhere yet gives the
// name of the file it points to.
bool find_replaced_file(staged_output& out, const char* name)
{
    if (std::strlen(name) >= out.path.size())
        return fail(out, ENAMETOOLONG);
    std::strcpy(out.path.data(), name);
    std::array<char, PATH_MAX> link;
    for (int i = 0; i < max_links; ++i) {
        const ssize_t n = readlink(out.path.data(), link.data(), link.size());
        if (n < 0)
            return errno == EINVAL || errno == ENOENT || fail(out, errno);
        const auto length = static_cast<std::size_t>(n);
        const std::size_t kept = link[0] == '/' ? 0 : folder_length(out.path.data());
        if (kept + length >= out.path.size())
            return fail(out, ENAMETOOLONG);
        std::memcpy(out.path.data() + kept, link.data(), length);
        out.path[kept + length] = '\0';
    }
    return fail(out, ELOOP);
}

// "dir/name" becomes "dir/.name.XXXXXX": hidden, and not ending in the final name's
// extension, so no FPGA tool picks it up while it is being written.
bool make_temp_template(staged_output& out)
{
    const std::string_view path = out.path.data();
    const std::size_t base = folder_length(path);
    if (path.size() == base)
        return fail(out, EISDIR);
    if (path.size() + 1 + temp_suffix.size() >= out.temp_path.size())
        return fail(out, ENAMETOOLONG);
    char* p = std::copy_n(path.begin(), base, out.temp_path.data());
    *p++ = '.';
    p = std::copy(path.begin() + static_cast<std::ptrdiff_t>(base), path.end(), p);
    p = std::copy(temp_suffix.begin(), temp_suffix.end(), p);
    *p = '\0';
    return true;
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

bool create_temp_file(staged_output& out)
{
    if (!make_temp_template(out))
        return false;
    const int fd = mkostemp(out.temp_path.data(), O_CLOEXEC);
    if (fd < 0) {
        out.temp_path[0] = '\0';
        return fail(out, errno);
    }
    keep_track(nullptr, &out);
    if (fchmod(fd, replacement_mode(out.path.data())) != 0 || (out.file = fdopen(fd, "w")) == nullptr) {
        fail(out, errno);
        close(fd);
        discard_output(out);
        return false;
    }
    std::setvbuf(out.file, out.buffer.data(), _IOFBF, out.buffer.size());
    return true;
}

}  // namespace

bool stage_output(staged_output& out, const char* name)
{
    out.name = name;
    out.installed = out.holds_replaced = false;
    out.error = 0;
    if (!find_replaced_file(out, name))
        return false;
    // Held, so that an interruption finds the temporary file named once it exists.
    hold_interruptions();
    const bool created = create_temp_file(out);
    release_interruptions();
    return created;
}

bool finish_output(staged_output& out)
{
    errno = 0;
    bool stored = std::fflush(out.file) == 0;
    stored = std::ferror(out.file) == 0 && stored;
    int error = errno;
    if (std::fclose(out.file) != 0 && stored) {
        stored = false;
        error = errno;
    }
    out.file = nullptr;
    return stored || fail(out, error != 0 ? error : EIO);
}

bool install_output(staged_output& out)
{
    struct stat old {};
    const bool replaces = stat(out.path.data(), &old) == 0;
    if (replaces && S_ISDIR(old.st_mode))
        return fail(out, EISDIR);
    if (replaces && S_ISREG(old.st_mode) &&
        renameat2(AT_FDCWD, out.temp_path.data(), AT_FDCWD, out.path.data(), RENAME_EXCHANGE) == 0) {
        out.holds_replaced = true;
    } else if (std::rename(out.temp_path.data(), out.path.data()) == 0) {
        // Nothing replaced, or a file system that can't exchange two names: nothing kept.
        out.temp_path[0] = '\0';
    } else {
        return fail(out, errno);
    }
    keep_track(&out, nullptr);
    out.installed = true;
    return true;
}

void drop_replaced(staged_output& out)
{
    if (out.holds_replaced)
        unlink(out.temp_path.data());
    out.temp_path[0] = '\0';
    out.holds_replaced = false;
}

bool restore_replaced(staged_output& out)
{
    if (!out.installed)
        return true;
    const bool restored = out.holds_replaced ? renameat2(AT_FDCWD, out.temp_path.data(), AT_FDCWD,
                                                         out.path.data(), RENAME_EXCHANGE) == 0
                                             : unlink(out.path.data()) == 0;
    if (!restored)
        return fail(out, errno);  // the replaced file, if any, stays aside: never lost
    out.installed = false;
    drop_replaced(out);
    return true;
}

void discard_output(staged_output& out)
{
    if (out.installed)
        return;
    if (out.file != nullptr)
        std::fclose(out.file);
    out.file = nullptr;
    if (out.temp_path[0] != '\0')
        unlink(out.temp_path.data());
    out.temp_path[0] = '\0';
    keep_track(&out, nullptr);
}

void remove_temporary_files()
{
    for (const staged_output* out : staged)
        if (out != nullptr && out->temp_path[0] != '\0')
            unlink(out->temp_path.data());
}

}  // namespace romtext
