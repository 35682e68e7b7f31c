#include "sound_file.hpp"

#include "out_of_memory.hpp"
#include "path_walk.hpp"
#include "say.hpp"
#include "sound_log.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sound {

namespace {

// libsndfile keeps a log of a few kilobytes at most.
std::array<char, 8192> log_text;

sound_file& file_of(void* user_data)
{
    return *static_cast<sound_file*>(user_data);
}

// The first failure is the one to tell.
sf_count_t failed(sound_file& in)
{
    if (in.read_error == 0)
        in.read_error = errno;
    return -1;
}

sf_count_t file_length(void* user_data)
{
    sound_file& in = file_of(user_data);
    struct stat status {};
    if (fstat(fileno(in.file), &status) != 0)
        return failed(in);
    return status.st_size;
}

sf_count_t seek_file(sf_count_t offset, int whence, void* user_data)
{
    sound_file& in = file_of(user_data);
    const off_t at = lseek(fileno(in.file), offset, whence);
    return at < 0 ? failed(in) : at;
}

sf_count_t read_file(void* ptr, sf_count_t count, void* user_data)
{
    sound_file& in = file_of(user_data);
    auto* bytes = static_cast<char*>(ptr);
    sf_count_t done = 0;
    // read may return fewer bytes than asked, so it is repeated until count is reached or the file
    // ends. An error also gives a short count, not -1: only read_error tells it from the end.
    while (done < count) {
        const ssize_t got = read(fileno(in.file), bytes + done, static_cast<std::size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failed(in);
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

sf_count_t tell_file(void* user_data)
{
    return seek_file(0, SEEK_CUR, user_data);
}

// The null entry is the write call, which SFM_READ has no use for.
SF_VIRTUAL_IO file_calls{file_length, seek_file, read_file, nullptr, tell_file};

// libsndfile's reason, where it gives one.
const char* reason_of(SNDFILE* sound)
{
    if (sf_error(sound) == SF_ERR_NO_ERROR)
        return "libsndfile reads no sound in it";
    return sf_strerror(sound);
}

// The names of standard input: "-", as Unix tools take it, and the system's own name,
// whose link leads to no file where standard input is a pipe.
bool names_standard_input(const char* path)
{
    return std::strcmp(path, "-") == 0 || std::strcmp(path, "/dev/stdin") == 0;
}

// Standard input in messages, as grep names it.
constexpr const char* standard_input = "(standard input)";

void say_read_failed(const sound_file& in)
{
    std::printf("Can't read %s: %s\n", command_line::shown_name(in.path), std::strerror(in.read_error));
}

}  // namespace

bool open_sound(sound_file& in)
{
    if (names_standard_input(in.path)) {
        in.file = stdin;
        if (std::strcmp(in.path, "-") == 0)
            in.path = standard_input;
    } else {
        paths::followed_path followed;
        in.file = paths::open_input(in.path, followed);
        if (in.file == nullptr && errno == ENOMEM)
            command_line::end_out_of_memory();
        if (in.file == nullptr) {
            // A link refused is said on a line of its own, as the reason.
            if (followed.end == paths::link_end::refused)
                std::printf("Can't open %s\n", command_line::shown_name(in.path));
            else
                std::printf("Can't open %s: %s\n", command_line::shown_name(in.path), std::strerror(errno));
            paths::say_refused_input(stdout, followed);
            return false;
        }
    }
    // A file is read by wavtext's own calls; a pipe, a FIFO or a terminal, which can't
    // seek, by libsndfile's own reads of the descriptor, which read a stream from its
    // start to its end once.
    struct stat status {};
    const bool seekable = fstat(fileno(in.file), &status) == 0 && S_ISREG(status.st_mode);
    in.sound = seekable ? sf_open_virtual(&file_calls, SFM_READ, &in.info, &in)
                        : sf_open_fd(fileno(in.file), SFM_READ, &in.info, SF_FALSE);
    if (in.read_error != 0) {
        say_read_failed(in);
        return false;
    }
    if (in.sound == nullptr) {
        const char* why = why_header_refused(log_of(nullptr));
        std::printf("%s: %s\n", command_line::shown_name(in.path), why != nullptr ? why : reason_of(nullptr));
        return false;
    }
    // A stream's header was written before its sound, by a program that could not go
    // back to fill in the length (sox leaves 0x7ffff000 bytes): its length is what the
    // reading to its end finds.
    if (!seekable)
        in.info.frames = SF_COUNT_MAX;
    return true;
}

sf_count_t read_frames(sound_file& in, std::span<double> block)
{
    const auto frames = static_cast<sf_count_t>(block.size()) / in.info.channels;
    const sf_count_t got = sf_readf_double(in.sound, block.data(), frames);
    if (in.read_error != 0) {
        say_read_failed(in);
        return -1;
    }
    if (sf_error(in.sound) != SF_ERR_NO_ERROR) {
        std::printf("%s: %s\n", command_line::shown_name(in.path), sf_strerror(in.sound));
        return -1;
    }
    return got;
}

void close_sound(sound_file& in)
{
    if (in.sound != nullptr)
        sf_close(in.sound);
    if (in.file != nullptr && in.file != stdin)
        std::fclose(in.file);
}

std::string_view log_of(SNDFILE* sound)
{
    // Leaves an empty text if the command writes nothing. The view returned points into log_text,
    // so the next call overwrites it.
    log_text[0] = '\0';
    sf_command(sound, SFC_GET_LOG_INFO, log_text.data(), static_cast<int>(log_text.size()));
    return log_text.data();
}

}  // namespace sound
