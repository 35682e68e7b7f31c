// Loaded with LD_PRELOAD into a program under test: a read of a regular file fails with
// EIO from the byte FAIL_READ_AT on, as a disk with a bad sector does. A read that
// begins before it gives the bytes up to it.
// The shim is read itself: not the C library's fortified inline read.
#undef _FORTIFY_SOURCE
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    using read_function = ssize_t (*)(int, void*, size_t);
    static const auto real_read = reinterpret_cast<read_function>(dlsym(RTLD_NEXT, "read"));
    const char* at = std::getenv("FAIL_READ_AT");
    struct stat status {};
    if (at != nullptr && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        const off_t bad = std::atol(at);
        const off_t offset = lseek(fd, 0, SEEK_CUR);
        if (offset >= bad) {
            errno = EIO;
            return -1;
        }
        if (offset + static_cast<off_t>(count) > bad)
            count = static_cast<size_t>(bad - offset);
    }
    return real_read(fd, buffer, count);
}
