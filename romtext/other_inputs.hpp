// Files a user gives where sample text is read, told by their names: a sound, which
// wavtext makes sample text of; a VCD, which romcheck reads as a capture; and the ROM
// image that romweave writes, where the design's layout puts it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace romtext {

// romweave's ROM image, as the design's layout places it beside the working folder.
inline constexpr std::string_view rom_image_path = "../megawizard1/altmem_rom1.mif";

// The endings of the sound files wavtext reads (as libsndfile and the encoders name
// them), in lowercase.
inline constexpr std::array<std::string_view, 16> sound_file_endings{
    ".wav", ".wave", ".flac", ".aif", ".aiff", ".aifc", ".au",  ".snd",
    ".caf", ".w64",  ".rf64", ".ogg", ".oga",  ".opus", ".mp3", ".voc"};

// True where name is a stem and ending, the ending in either case.
inline bool ends_in_lowercase(std::string_view name, std::string_view ending)
{
    if (name.size() <= ending.size() || name[name.size() - ending.size() - 1] == '/')
        return false;
    name.remove_prefix(name.size() - ending.size());
    return std::equal(name.begin(), name.end(), ending.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// The length of a sound file's ending where name has one after a stem; 0 for none.
inline std::size_t sound_ending(std::string_view name)
{
    for (const std::string_view ending : sound_file_endings)
        if (ends_in_lowercase(name, ending))
            return ending.size();
    return 0;
}

inline bool names_a_vcd(std::string_view name)
{
    return ends_in_lowercase(name, ".vcd");
}

}  // namespace romtext
