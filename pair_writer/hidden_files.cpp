#include "hidden_files.hpp"

#include <algorithm>
#include <unistd.h>

namespace pair_writer {

bool name_hidden_beside(path_name& hidden, const char* path, std::string_view suffix)
{
    const std::string_view name = path;
    const std::size_t base = folder_length(path);
    if (name.size() + 1 + suffix.size() >= hidden.size())
        return false;
    char* p = std::copy_n(name.begin(), base, hidden.data());
    *p++ = '.';
    p = std::copy(name.begin() + static_cast<std::ptrdiff_t>(base), name.end(), p);
    *std::copy(suffix.begin(), suffix.end(), p) = '\0';
    return true;
}

bool name_followed_by(path_name& name, const char* path, std::string_view suffix)
{
    const std::string_view start = path;
    if (start.size() + suffix.size() >= name.size())
        return false;
    *std::copy(suffix.begin(), suffix.end(), std::copy(start.begin(), start.end(), name.begin())) = '\0';
    return true;
}

bool is_users_own(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1;
}

}  // namespace pair_writer
