// Loaded with LD_PRELOAD into a program under test: each lock that flock takes turns the
// link TURNED_LINK from the one of its two targets, TURNED_LINK_A and TURNED_LINK_B, to
// the other, as a colleague who keeps changing it while the run takes its locks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

void turn_link()
{
    const char* link = std::getenv("TURNED_LINK");
    const char* a = std::getenv("TURNED_LINK_A");
    const char* b = std::getenv("TURNED_LINK_B");
    if (link == nullptr || a == nullptr || b == nullptr)
        return;
    char target[4096] = {};
    const ssize_t n = readlink(link, target, sizeof target - 1);
    const char* next = n > 0 && std::strcmp(target, a) == 0 ? b : a;
    const std::string turned = std::string{link} + ".turned";
    if (symlink(next, turned.c_str()) == 0)
        std::rename(turned.c_str(), link);
}

}  // namespace

extern "C" int flock(int fd, int operation)
{
    using flock_function = int (*)(int, int);
    static const auto real_flock = reinterpret_cast<flock_function>(dlsym(RTLD_NEXT, "flock"));
    const int result = real_flock(fd, operation);
    if (result == 0 && (operation & LOCK_EX) != 0)
        turn_link();
    return result;
}
