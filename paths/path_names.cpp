/*
 * Cuts paths after their last slash and joins names into fixed buffers, refusing what won't fit
 * rather than truncating it.
 */
#include "path_names.hpp"

#include <algorithm>
#include <cstring>

namespace paths {

std::size_t folder_length(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    // "dir/a" gives 4, and "dir/" gives 4 too, so its leaf is empty.
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

const char* leaf_of(const char* path)
{
    return path + folder_length(path);
}

bool copy_name(path_name& to, std::string_view from)
{
    if (from.size() >= to.size())
        return false;
    *std::copy(from.begin(), from.end(), to.begin()) = '\0';
    return true;
}

bool folder_of(path_name& folder, const char* path)
{
    const std::size_t length = folder_length(path);
    // The kept slash makes "/a" give "/", not an empty name.
    return copy_name(folder, length == 0 ? std::string_view{"."} : std::string_view{path, length});
}

bool name_followed_by(path_name& name, const char* path, std::string_view suffix)
{
    const std::string_view start = path;
    // Equal is refused too, as the NUL needs a byte; on false, name is untouched.
    if (start.size() + suffix.size() >= name.size())
        return false;
    *std::copy(suffix.begin(), suffix.end(), std::copy(start.begin(), start.end(), name.begin())) = '\0';
    return true;
}

}  // namespace paths
