// What libsndfile's log of a sound (SFC_GET_LOG_INFO) tells beyond SF_INFO: the length
// the header gives a sound that the file holds less of, and why a sound was refused
// whose header libsndfile found incomplete. The log is at most a few kilobytes of
// libsndfile's own text; what it lacks is not known, and never taken for a finding.
//
// The lines read, as libsndfile 1.2 writes them:
//
//   data : 8192 (should be 3956)          WAV: the data chunk's bytes, and the file's
//     Data Size   : 8192 (should be 3956) AU: the same
//    SSND : 8200 (should be 3920)         AIFF: the same, with 8 bytes more
//   *** Frame count read from 'COMM' chunk (4096) not equal to frame count
//     frames  : 4096                      WAV's fact chunk, of a compressed sound
//    Sample rate :   0                    the SF_INFO of a refused header
#pragma once

#include <optional>
#include <string_view>

namespace sound {

// The header's length of a sound cut short: in frames where the log gives them or the
// sample's size tells them, else in the data chunk's bytes against the file's.
struct header_length {
    long long frames = -1;  // -1: not known
    long long bytes = 0;
    long long bytes_held = 0;
};

// The header's length where the log says that the file holds less than it. None where
// the file holds what its header gives, or the header's length is a placeholder (0, or
// 2 GiB less 16 MiB and more: what a program writing to a pipe leaves there).
std::optional<header_length> length_cut_short(std::string_view log, int format, int channels);

// Why a sound whose header libsndfile refused is no sound: "the header gives a sample
// rate of 0" or "two data chunks; a WAV file holds one", or nullptr where the log
// tells neither.
const char* why_header_refused(std::string_view log);

}  // namespace sound
