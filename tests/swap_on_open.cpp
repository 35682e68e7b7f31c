// Loaded with LD_PRELOAD into a program under test: the first time the program opens
// the last step of SWAPPED_NAME for writing, SWAPPED_FROM is first renamed over it, as
// another user would put a file of their choosing there between the program's look at
// the name and its open of it.
#undef _FORTIFY_SOURCE  // the call itself is defined here, not glibc's checked wrapper
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

void swap_in(const char* path, int flags)
{
    static bool swapped = false;
    const char* name = std::getenv("SWAPPED_NAME");
    const char* from = std::getenv("SWAPPED_FROM");
    if (swapped || name == nullptr || from == nullptr || (flags & O_ACCMODE) == O_RDONLY)
        return;
    const char* slash = std::strrchr(name, '/');
    if (std::strcmp(path, slash != nullptr ? slash + 1 : name) != 0)
        return;
    swapped = true;
    std::rename(from, name);
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    using openat_function = int (*)(int, const char*, int, ...);
    static const auto real_openat = reinterpret_cast<openat_function>(dlsym(RTLD_NEXT, "openat"));
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        std::va_list rest;
        va_start(rest, flags);
        mode = static_cast<mode_t>(va_arg(rest, int));
        va_end(rest);
    }
    swap_in(path, flags);
    return real_openat(folder, path, flags, mode);
}

// What a fortified build calls for an openat whose flags it can't see at compile time.
extern "C" int __openat_2(int folder, const char* path, int flags)  // NOLINT: glibc's name
{
    using openat_2_function = int (*)(int, const char*, int);
    static const auto real_openat_2 = reinterpret_cast<openat_2_function>(dlsym(RTLD_NEXT, "__openat_2"));
    swap_in(path, flags);
    return real_openat_2(folder, path, flags);
}
