// Loaded with LD_PRELOAD into a program under test: every fclose closes its file and
// then fails with EIO, as a file system may report a failed write only at the close.
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>

extern "C" int fclose(std::FILE* file)
{
    using fclose_function = int (*)(std::FILE*);
    static const auto real_fclose = reinterpret_cast<fclose_function>(dlsym(RTLD_NEXT, "fclose"));
    real_fclose(file);
    errno = EIO;
    return EOF;
}
