// Loaded with LD_PRELOAD into a program under test: the first time the program reads a
// link's text, the link SWAPPED_LINK is first replaced (one rename) by a new link to
// SWAPPED_TO, as a colleague would between the program's look at the link and its
// read of it. A program that reads the link it judged reads the old text.
// The call itself is defined here, not glibc's checked inline wrapper of it.
#undef _FORTIFY_SOURCE
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

void swap_link()
{
    static bool swapped = false;
    const char* link = std::getenv("SWAPPED_LINK");
    const char* to = std::getenv("SWAPPED_TO");
    if (swapped || link == nullptr || to == nullptr)
        return;
    swapped = true;
    const std::string next = std::string{link} + ".swapped";
    if (symlink(to, next.c_str()) == 0)
        rename(next.c_str(), link);
}

}  // namespace

extern "C" ssize_t readlinkat(int folder, const char* path, char* text, size_t size)
{
    using readlinkat_function = ssize_t (*)(int, const char*, char*, size_t);
    static const auto real_readlinkat = reinterpret_cast<readlinkat_function>(dlsym(RTLD_NEXT, "readlinkat"));
    swap_link();
    return real_readlinkat(folder, path, text, size);
}
