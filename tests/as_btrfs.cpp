// Every file system shows as btrfs to fstatfs while AS_BTRFS is set, so that a pair's
// record is kept as a file: loaded with LD_PRELOAD into a program under test, or linked
// into a test whose children set it.
#include <cstdlib>
#include <dlfcn.h>
#include <linux/magic.h>
#include <sys/vfs.h>

extern "C" int fstatfs(int fd, struct statfs* status)
{
    using fstatfs_function = int (*)(int, struct statfs*);
    static const auto real_fstatfs = reinterpret_cast<fstatfs_function>(dlsym(RTLD_NEXT, "fstatfs"));
    const int result = real_fstatfs(fd, status);
    if (result == 0 && std::getenv("AS_BTRFS") != nullptr)
        status->f_type = BTRFS_SUPER_MAGIC;
    return result;
}
