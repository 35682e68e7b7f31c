#include "folder_lock.hpp"

#include "interruptions.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pair_writer {

namespace {

constexpr int most_tries = 8;
constexpr long wait_said_after_ms = 1000;
constexpr long poll_ms = 10;

// A folder whose lock this run holds, or is about to take.
struct held_folder {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    gid_t group = 0;
    int folder_fd = -1;
    int lock_fd = -1;
    ino_t lock_inode = 0;
    bool ours = false;  // the lock file is this user's: removed on release
    path_name lock_path{};
};

std::array<held_folder, 4> held;
std::size_t held_count = 0;
volatile std::sig_atomic_t locked_count = 0;  // of held, those whose lock is taken

bool comes_before(const held_folder& a, const held_folder& b)
{
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

bool fail(output_file& out, int error)
{
    out.error = error;
    return false;
}

bool fail_with(output_file& out, const char* format, const char* path)
{
    std::snprintf(out.reason_text.data(), out.reason_text.size(), format, path);
    out.reason = out.reason_text.data();
    return fail(out, EAGAIN);
}

// Read and write for the owner, and for group and others where they may write the
// folder: the users who may open the lock are those who may write the folder.
mode_t lock_mode(mode_t folder_mode)
{
    return S_IRUSR | S_IWUSR | ((folder_mode & S_IWGRP) != 0 ? S_IRGRP | S_IWGRP : 0) |
           ((folder_mode & S_IWOTH) != 0 ? S_IROTH | S_IWOTH : 0);
}

long milliseconds_since(const timespec& start)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// A lock file this run made: the umask may have taken bits away, and without a setgid
// folder its group is the user's own, which only the folder's may share.
bool set_lock_mode(const held_folder& f, int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return false;
    mode_t mode = lock_mode(f.mode);
    if (status.st_gid != f.group && fchown(fd, static_cast<uid_t>(-1), f.group) != 0)
        mode &= ~static_cast<mode_t>(S_IRGRP | S_IWGRP);
    return fchmod(fd, mode) == 0;
}

// The folder's lock file, made with O_EXCL or opened as it is; never through a link, and
// only when no one who can't write the folder can open it.
// Where the name is gone, removed by the run that held it, again is set: the name is
// made anew on the next try.
int open_lock_file(held_folder& f, output_file& first, bool& again)
{
    const mode_t mode = lock_mode(f.mode);
    int fd = openat(f.folder_fd, lock_file_name.data(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
    if (fd >= 0 && !set_lock_mode(f, fd)) {
        fail(first, errno);
        unlinkat(f.folder_fd, lock_file_name.data(), 0);
        close(fd);
        return -1;
    }
    if (fd < 0 && errno == EEXIST) {
        fd = openat(f.folder_fd, lock_file_name.data(),
                    O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        again = fd < 0 && errno == ENOENT;
    }
    if (fd < 0) {
        if (!again)
            fail(first, errno);
        return -1;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink > 1) {
        close(fd);
        fail_with(first, "%s is not a lock file", f.lock_path.data());
        return -1;
    }
    if (status.st_nlink == 0) {
        close(fd);
        again = true;
        return -1;
    }
    f.ours = status.st_uid == geteuid();
    if ((status.st_mode & 0777 & ~mode) != 0) {
        // Anyone may hold it already, so it is not used: the user's own is made anew.
        close(fd);
        again = f.ours && unlinkat(f.folder_fd, lock_file_name.data(), 0) == 0;
        if (!again)
            fail_with(first, "%s may be opened by users who can't write its folder", f.lock_path.data());
        return -1;
    }
    f.lock_inode = status.st_ino;
    return fd;
}

// Waits for another run's lock, saying so after a moment; false after lock_wait_seconds.
bool wait_for_lock(const held_folder& f, output_file& first, const timespec& start)
{
    bool said = false;
    while (flock(f.lock_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return fail(first, errno);
        const long waited = milliseconds_since(start);
        if (waited >= long{lock_wait_seconds} * 1000) {
            std::snprintf(first.reason_text.data(), first.reason_text.size(),
                          "another run has held %s for %d s", f.lock_path.data(), lock_wait_seconds);
            first.reason = first.reason_text.data();
            return fail(first, EAGAIN);
        }
        if (!said && waited >= wait_said_after_ms) {
            std::printf("waiting for another run, which holds %s\n", f.lock_path.data());
            std::fflush(stdout);
            said = true;
        }
        // Signals are let in while it waits: Ctrl-C ends the wait with nothing changed.
        const timespec pause{0, poll_ms * 1000000};
        release_interruptions();
        nanosleep(&pause, nullptr);
        hold_interruptions();
    }
    return true;
}

// Takes the lock of one folder: true once its lock file is locked and still has its name.
bool take_lock(held_folder& f, output_file& first)
{
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        bool again = false;
        f.lock_fd = open_lock_file(f, first, again);
        if (f.lock_fd < 0 && !again)
            return false;
        if (f.lock_fd >= 0) {
            if (!wait_for_lock(f, first, start)) {
                close(f.lock_fd);
                f.lock_fd = -1;
                return false;
            }
            // The run that held it may have removed it, and another made it anew.
            struct stat now {};
            if (fstatat(f.folder_fd, lock_file_name.data(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                now.st_ino == f.lock_inode)
                return true;
            close(f.lock_fd);
            f.lock_fd = -1;
        }
        // A user who may write the folder can keep removing the lock file: a signal that
        // came meanwhile ends the run between tries.
        release_interruptions();
        hold_interruptions();
    }
}

bool is_held(const struct stat& status)
{
    return std::any_of(
        held.begin(), held.begin() + static_cast<std::ptrdiff_t>(held_count),
        [&](const held_folder& f) { return f.device == status.st_dev && f.inode == status.st_ino; });
}

// Notes the folder that holds path, once; a missing one is left to the output's own error.
void note_folder_of(const char* path)
{
    path_name folder;
    struct stat status {};
    const int fd = folder_of(folder, path) ? open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd < 0)
        return;
    held_folder noted{};
    const std::size_t length = folder_length(path);
    if (fstat(fd, &status) != 0 || is_held(status) || held_count == held.size() ||
        length + lock_file_name.size() >= noted.lock_path.size()) {
        close(fd);
        return;
    }
    *std::copy(lock_file_name.begin(), lock_file_name.end(),
               std::copy_n(path, length, noted.lock_path.begin())) = '\0';
    noted.device = status.st_dev;
    noted.inode = status.st_ino;
    noted.mode = status.st_mode;
    noted.group = status.st_gid;
    noted.folder_fd = fd;
    // Kept in the order of the lock: each new one in its place.
    std::size_t at = held_count++;
    for (; at > 0 && comes_before(noted, held[at - 1]); --at)
        held[at] = held[at - 1];
    held[at] = noted;
}

bool folder_is_held(const char* path)
{
    path_name folder;
    struct stat status {};
    return !folder_of(folder, path) || stat(folder.data(), &status) != 0 || is_held(status);
}

}  // namespace

bool lock_folders(std::span<output_file> outputs, const char* record_path)
{
    for (int tries = 0; tries < most_tries; ++tries) {
        release_folders();
        find_outputs(outputs);
        for (const output_file& out : outputs)
            if (!out.special && out.path[0] != '\0')
                note_folder_of(out.path.data());
        note_folder_of(record_path);
        // Held but while it waits, so that a lock file made is removed by an interruption.
        hold_interruptions();
        for (std::size_t i = 0; i < held_count; ++i) {
            if (!take_lock(held[i], outputs[0])) {
                release_interruptions();
                release_folders();
                return false;
            }
            locked_count = static_cast<std::sig_atomic_t>(i + 1);
        }
        release_interruptions();
        find_outputs(outputs);
        if (std::all_of(outputs.begin(), outputs.end(), [](const output_file& out) {
                return out.special || out.path[0] == '\0' || folder_is_held(out.path.data());
            }))
            return true;
    }
    release_folders();
    outputs[0].reason = "the links to the outputs kept changing while the run took its lock";
    return fail(outputs[0], EAGAIN);
}

// Removes the lock files of this user's whose locks are taken, still under their names.
void remove_lock_files()
{
    for (std::size_t i = 0; i < static_cast<std::size_t>(locked_count); ++i) {
        const held_folder& f = held[i];
        struct stat now {};
        if (f.ours && fstatat(f.folder_fd, lock_file_name.data(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_ino == f.lock_inode)
            unlinkat(f.folder_fd, lock_file_name.data(), 0);
    }
}

void release_folders()
{
    hold_interruptions();
    remove_lock_files();
    locked_count = 0;
    for (std::size_t i = 0; i < held_count; ++i) {
        if (held[i].lock_fd >= 0)
            close(held[i].lock_fd);
        close(held[i].folder_fd);
        held[i] = held_folder{};
    }
    held_count = 0;
    release_interruptions();
}

}  // namespace pair_writer
