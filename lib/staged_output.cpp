#include "staged_output.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace romtext {

namespace {

constexpr std::string_view temp_suffix = ".XXXXXX";

// "dir/name" becomes "dir/.name.XXXXXX": hidden, and not ending in the final name's
// extension, so no FPGA tool picks it up while it is being written.
bool make_temp_template(std::array<char, PATH_MAX>& temp, const char* path)
{
    const std::string_view whole{path};
    const std::size_t slash = whole.rfind('/');
    const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t length = whole.size() + 1 + temp_suffix.size();
    if (whole.size() == base || length >= temp.size())
        return false;
    char* p = temp.data();
    p = std::copy_n(path, base, p);
    *p++ = '.';
    p = std::copy(whole.begin() + static_cast<std::ptrdiff_t>(base), whole.end(), p);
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

void flush_buffer(staged_output& out)
{
    const char* p = out.buffer.data();
    std::size_t left = out.failed ? 0 : out.used;
    while (left > 0) {
        const ssize_t n = write(out.fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out.failed = true;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    out.used = 0;
}

}  // namespace

bool stage_output(staged_output& out, const char* path)
{
    out.path = path;
    out.failed = false;
    out.used = 0;
    if (!make_temp_template(out.temp_path, path))
        return false;
    out.fd = mkstemp(out.temp_path.data());
    if (out.fd < 0) {
        out.temp_path[0] = '\0';
        return false;
    }
    if (fchmod(out.fd, replacement_mode(path)) != 0) {
        discard_output(out);
        return false;
    }
    return true;
}

char* output_room(staged_output& out, std::size_t n)
{
    assert(n <= out.buffer.size());
    if (out.buffer.size() - out.used < n)
        flush_buffer(out);
    return out.buffer.data() + out.used;
}

void output_done(staged_output& out, const char* end)
{
    out.used = static_cast<std::size_t>(end - out.buffer.data());
}

void write_text(staged_output& out, std::string_view text)
{
    while (!text.empty()) {
        const std::size_t room = out.buffer.size() - out.used;
        const std::size_t n = std::min(text.size(), room);
        std::memcpy(out.buffer.data() + out.used, text.data(), n);
        out.used += n;
        text.remove_prefix(n);
        if (out.used == out.buffer.size())
            flush_buffer(out);
    }
}

bool finish_output(staged_output& out)
{
    flush_buffer(out);
    if (close(out.fd) != 0)
        out.failed = true;
    out.fd = -1;
    return !out.failed;
}

bool install_output(staged_output& out)
{
    if (out.fd >= 0 || out.failed || std::rename(out.temp_path.data(), out.path) != 0)
        return false;
    out.temp_path[0] = '\0';
    return true;
}

void discard_output(staged_output& out)
{
    if (out.fd >= 0)
        close(out.fd);
    out.fd = -1;
    if (out.temp_path[0] != '\0')
        unlink(out.temp_path.data());
    out.temp_path[0] = '\0';
}

}  // namespace romtext
