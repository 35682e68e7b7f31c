// Loaded with LD_PRELOAD into a program under test: each lock that flock takes on a
// ".romweave.lock" has its file removed at once, as someone who keeps removing the lock
// file while the run takes it.
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

extern "C" int flock(int fd, int operation)
{
    using flock_function = int (*)(int, int);
    static const auto real_flock = reinterpret_cast<flock_function>(dlsym(RTLD_NEXT, "flock"));
    const int result = real_flock(fd, operation);
    if (result != 0 || (operation & LOCK_EX) == 0)
        return result;
    char path[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    if (n > 0 && std::string_view{path}.ends_with("/.romweave.lock"))
        unlink(path);
    return result;
}
