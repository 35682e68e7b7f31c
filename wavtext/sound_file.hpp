// A sound file read by libsndfile, every sample as a double (full scale -1 to 1), and
// every byte of a file read by wavtext's own calls, so that a read of the file that
// fails is known as a failure, whatever the decoder makes of it; a stream's bytes by
// libsndfile's, whose failed read is its error. The calls, in order:
//
//   open_sound    the file opened as every input is (path_walk.hpp), or standard input
//                 ("-", "/dev/stdin"), then its header read; false, with the line
//                 that says why, where it is no sound. A file that can't seek (a
//                 pipe, a FIFO) is read by libsndfile's own reads of its descriptor,
//                 and its length, SF_COUNT_MAX, learnt by reading it to its end
//   read_frames   block by block, up to the end of what can be decoded
//   close_sound   always, opened or not
#pragma once

#include <cstdio>
#include <sndfile.h>
#include <span>
#include <string_view>

namespace sound {

struct sound_file {
    const char* path;
    std::FILE* file = nullptr;
    SNDFILE* sound = nullptr;
    SF_INFO info{};
    int read_error = 0;  // errno of the first read or seek of the file that failed
};

bool open_sound(sound_file& in);

// Reads up to block.size() / channels frames into block, every channel's sample of
// each; gives how many, 0 at the end of what the decoder can read, and -1 where a read
// failed, after saying why.
sf_count_t read_frames(sound_file& in, std::span<double> block);

void close_sound(sound_file& in);

// libsndfile's log of the sound, or of the last sound it could not open.
std::string_view log_of(SNDFILE* sound);

}  // namespace sound
