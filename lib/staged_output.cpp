#include "staged_output.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace romtext {

namespace {

constexpr std::string_view temp_suffix = ".XXXXXX";

// "dir/name" becomes "dir/.name.XXXXXX": hidden, and not ending in the final name's
// extension, so no FPGA tool picks it up while it is being written.
bool make_temp_template(std::array<char, PATH_MAX>& temp, std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    if (path.size() == base || path.size() + 1 + temp_suffix.size() >= temp.size())
        return false;
    char* p = std::copy_n(path.begin(), base, temp.data());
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

}  // namespace

bool stage_output(staged_output& out, const char* path)
{
    out.path = path;
    if (!make_temp_template(out.temp_path, path))
        return false;
    const int fd = mkostemp(out.temp_path.data(), O_CLOEXEC);
    if (fd < 0) {
        out.temp_path[0] = '\0';
        return false;
    }
    if (fchmod(fd, replacement_mode(path)) != 0 || (out.file = fdopen(fd, "w")) == nullptr) {
        close(fd);
        discard_output(out);
        return false;
    }
    std::setvbuf(out.file, out.buffer.data(), _IOFBF, out.buffer.size());
    return true;
}

bool finish_output(staged_output& out)
{
    bool stored = std::fflush(out.file) == 0;
    stored = std::ferror(out.file) == 0 && stored;
    stored = std::fclose(out.file) == 0 && stored;
    out.file = nullptr;
    return stored;
}

bool install_output(staged_output& out)
{
    if (out.file != nullptr || out.temp_path[0] == '\0' || std::rename(out.temp_path.data(), out.path) != 0)
        return false;
    out.temp_path[0] = '\0';
    return true;
}

void discard_output(staged_output& out)
{
    if (out.file != nullptr)
        std::fclose(out.file);
    out.file = nullptr;
    if (out.temp_path[0] != '\0')
        unlink(out.temp_path.data());
    out.temp_path[0] = '\0';
}

}  // namespace romtext
