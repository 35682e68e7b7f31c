#include "folder_lock.hpp"

#include "interruptions.hpp"
#include "say.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace pair_writer {

namespace {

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
    paths::path_name lock_path{};
    paths::path_name probe{};  // the lock file's temporary name, for keeps_modes
    int modes_kept = -1;       // whether the folder keeps files' modes: 1, 0, or -1 not yet known
};

// Whether f's folder keeps the modes of its files, found out once.
bool keeps_files_modes(held_folder& f)
{
    if (f.modes_kept < 0)
        f.modes_kept = keeps_modes(f.folder_fd, f.probe) ? 1 : 0;
    return f.modes_kept == 1;
}

// Each output's folder, and the record's, where the first output's name leads elsewhere.
std::array<held_folder, most_outputs + 1> held;
std::size_t held_count = 0;
volatile std::sig_atomic_t locked_count = 0;  // of held, those whose lock is taken

// Why the last try did not take a folder's lock, for the line said once the time is up.
enum class not_taken { held, removed, cannot_open };

bool comes_before(const held_folder& a, const held_folder& b)
{
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

bool fail_with(output_file& out, const char* format, const char* path)
{
    std::snprintf(out.reason_text.data(), out.reason_text.size(), format, command_line::shown_name(path));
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

// Whether a file this user makes in the folder can have the folder's group: the folder
// gives it (setgid), or the user may give it.
bool may_have_folders_group(const held_folder& f)
{
    if ((f.mode & S_ISGID) != 0 || geteuid() == 0 || getegid() == f.group)
        return true;
    std::array<gid_t, 256> groups{};
    const int n = getgroups(static_cast<int>(groups.size()), groups.data());
    return n > 0 && std::find(groups.begin(), groups.begin() + n, f.group) != groups.begin() + n;
}

long milliseconds_since(const timespec& start)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Makes the folder's lock file at its name with O_EXCL, under the umask that gives it
// mode at once. -1 with errno where it can't, EEXIST where it is there.
int make_lock_file_at_its_name(const held_folder& f, mode_t mode)
{
    const mode_t mask = umask(~mode & 0777);
    const int fd =
        openat(f.folder_fd, lock_file_name.data(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    umask(mask);
    return fd;
}

// Makes the folder's lock file, its mode and group right from the start: no kill can
// leave it open only to its maker, or open to a group that may not write the folder. Where
// the file would not get the folder's group by itself (no setgid, and another primary
// group), it is made under a hidden name of its own, given the folder's group, and only
// then renamed to the lock's name, never over one; a kill before leaves a hidden file that
// no run opens, and the next run of its user removes. A file system that can't rename so
// (FAT, exFAT) keeps no groups: there it is made at its name. -1 with errno where it
// can't be made, EEXIST where it is there.
int make_lock_file(const held_folder& f)
{
    const bool folders_group = may_have_folders_group(f);
    mode_t mode = lock_mode(f.mode);
    if (!folders_group)
        mode &= ~static_cast<mode_t>(S_IRGRP | S_IWGRP);
    const bool gets_folders_group = (f.mode & S_ISGID) != 0 || getegid() == f.group;
    if (!folders_group || gets_folders_group)
        return make_lock_file_at_its_name(f, mode);
    paths::path_name hidden;
    if (!paths::name_followed_by(hidden, f.lock_path.data(), temp_suffix)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const mode_t mask = umask(~mode & 0777);
    const int fd = create_unique(f.folder_fd, hidden, mode);
    umask(mask);
    if (fd < 0)
        return -1;
    const char* const leaf = paths::leaf_of(hidden.data());
    // Where it can't have the folder's group after all, it is open to its maker alone.
    int error = fchown(fd, static_cast<uid_t>(-1), f.group) != 0 &&
                        fchmod(fd, mode & ~static_cast<mode_t>(S_IRGRP | S_IWGRP)) != 0
                    ? errno
                    : 0;
    if (error == 0 && renameat2(f.folder_fd, leaf, f.folder_fd, lock_file_name.data(), RENAME_NOREPLACE) == 0)
        return fd;
    if (error == 0)
        error = errno;
    // A new file of this run's, never yet a lock file: nobody holds it.
    close(fd);
    unlinkat(f.folder_fd, leaf, 0);
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
        return make_lock_file_at_its_name(f, mode);
    // The hidden file gone: the run holding the lock removed it as a leftover. Tried
    // again as a lock file that is there.
    errno = error == ENOENT ? EEXIST : error;
    return -1;
}

// Whose f's lock file is: the user's name, or "user NUMBER".
std::array<char, 64> lock_owner(const held_folder& f)
{
    struct stat status {};
    std::array<char, 64> owner{};
    if (fstatat(f.folder_fd, lock_file_name.data(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        paths::describe_owner(owner, status.st_uid);
    else
        std::snprintf(owner.data(), owner.size(), "another user");
    return owner;
}

// The line that says whose lock file this user can't open, and for how long it tried.
bool cannot_open_lock(const held_folder& f, output_file& first)
{
    std::snprintf(first.reason_text.data(), first.reason_text.size(),
                  "%s is a lock file of %s's that this user could not open for %d s",
                  command_line::shown_name(f.lock_path.data()), lock_owner(f).data(), lock_wait_seconds);
    first.reason = first.reason_text.data();
    return fail(first, EACCES);
}

// Whether the folder's lock file is still the one with this inode.
bool has_its_name(const held_folder& f, ino_t inode)
{
    struct stat now {};
    return fstatat(f.folder_fd, lock_file_name.data(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == inode;
}

// Whether every process that holds a lock on the file of status is another user's, as
// the kernel's list of locks names them ("1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0
// EOF"; a lock waited for, "1: -> FLOCK ...", is no holder's and doesn't read so): none of
// them a run of this user's. False where that can't be told.
bool held_by_others_alone(const struct stat& status)
{
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr)
        return false;
    bool others = false;
    bool users_own = false;
    std::array<char, 256> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), locks) != nullptr) {
        long pid = 0;
        unsigned int device_major = 0;
        unsigned int device_minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(line.data(), "%*d: %*s %*s %*s %ld %x:%x:%lu", &pid, &device_major, &device_minor,
                        &inode) != 4 ||
            device_major != major(status.st_dev) || device_minor != minor(status.st_dev) ||
            inode != status.st_ino)
            continue;
        std::array<char, 32> process{};
        std::snprintf(process.data(), process.size(), "/proc/%ld", pid);
        struct stat owner {};
        // The user's own processes are always in /proc; one that is not is another user's
        // (hidden by hidepid) or gone. A holder without a number here can't be told.
        if (pid <= 0 || (stat(process.data(), &owner) == 0 && owner.st_uid == geteuid()))
            users_own = true;
        else
            others = true;
    }
    std::fclose(locks);
    return others && !users_own;
}

// The folder's lock file, made with O_EXCL or opened as it is; never through a link, and
// only when no one who can't write the folder can open it. Where it is to be tried again
// (its name gone, or another user's file this one can't open yet), why says so.
int open_lock_file(held_folder& f, output_file& first, bool& again, not_taken& why)
{
    const mode_t mode = lock_mode(f.mode);
    int fd = make_lock_file(f);
    if (fd < 0 && errno == EEXIST) {
        fd = openat(f.folder_fd, lock_file_name.data(),
                    O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        again = fd < 0 && (errno == ENOENT || errno == EACCES);
        why = errno == EACCES ? not_taken::cannot_open : not_taken::removed;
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
        why = not_taken::removed;
        return -1;
    }
    // Open to a group that is not the folder's: its users may hold the lock who may not
    // write the folder.
    if ((status.st_mode & (S_IRGRP | S_IWGRP)) != 0 && status.st_gid != f.group && keeps_files_modes(f)) {
        close(fd);
        std::array<char, 64> group{};
        paths::describe_group(group, status.st_gid);
        std::snprintf(first.reason_text.data(), first.reason_text.size(),
                      "%s may be opened by group %s, which is not its folder's",
                      command_line::shown_name(f.lock_path.data()), group.data());
        first.reason = first.reason_text.data();
        fail(first, EACCES);
        return -1;
    }
    f.ours = status.st_uid == geteuid();
    if ((status.st_mode & 0777 & ~mode) != 0 && keeps_files_modes(f)) {
        // Anyone may hold it already, so it is not used: the user's own is made anew, but
        // only once its lock is held here, or held by other users' processes alone, who
        // may no longer write the folder. A run of the user's inside the pair holds it:
        // that run's turn is not taken from it, and this one waits.
        const bool held_elsewhere =
            f.ours && flock(fd, LOCK_EX | LOCK_NB) != 0 && !held_by_others_alone(status);
        const bool removed = f.ours && !held_elsewhere && has_its_name(f, status.st_ino) &&
                             unlinkat(f.folder_fd, lock_file_name.data(), 0) == 0;
        close(fd);
        again = held_elsewhere || removed;
        why = held_elsewhere ? not_taken::held : not_taken::removed;
        if (!again)
            fail_with(first, "%s may be opened by users who can't write its folder", f.lock_path.data());
        return -1;
    }
    f.lock_inode = status.st_ino;
    return fd;
}

// The line said once lock_wait_seconds have passed: format takes the lock file and the
// seconds.
bool time_is_up(const held_folder& f, output_file& first, const char* format)
{
    std::snprintf(first.reason_text.data(), first.reason_text.size(), format,
                  command_line::shown_name(f.lock_path.data()), lock_wait_seconds);
    first.reason = first.reason_text.data();
    return fail(first, EAGAIN);
}

// Lets the signals in for a moment: Ctrl-C ends a wait with nothing changed.
void pause_a_moment()
{
    const timespec pause{0, poll_ms * 1000000};
    release_interruptions();
    nanosleep(&pause, nullptr);
    hold_interruptions();
}

// Says once, after a second, that the run waits for f: for the run that holds its lock,
// or for the lock file it can't open yet to be removed by its owner's run.
void say_waiting(const held_folder& f, const timespec& start, bool& said, bool cannot_open = false)
{
    if (said || milliseconds_since(start) < wait_said_after_ms)
        return;
    if (cannot_open)
        std::printf("waiting for %s, a lock file of %s's that this user can't open\n",
                    command_line::shown_name(f.lock_path.data()), lock_owner(f).data());
    else
        std::printf("waiting for another run, which holds %s\n",
                    command_line::shown_name(f.lock_path.data()));
    std::fflush(stdout);
    said = true;
}

// Locks f's open lock file, waiting for another run's lock until the time is up. False
// with the reason where it can't; timed_out where the time is up.
bool wait_for_lock(const held_folder& f, output_file& first, const timespec& start, bool& said,
                   bool& timed_out)
{
    while (flock(f.lock_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return fail(first, errno);
        if (milliseconds_since(start) >= long{lock_wait_seconds} * 1000) {
            timed_out = true;
            return false;
        }
        say_waiting(f, start, said);
        pause_a_moment();
    }
    return true;
}

// Takes the lock of one folder: true once its lock file is locked and still has its
// name. Gives up once lock_wait_seconds have passed since start, whatever the reason.
bool take_lock(held_folder& f, output_file& first, const timespec& start, bool& said)
{
    not_taken why = not_taken::held;
    for (;;) {
        bool again = false;
        bool timed_out = false;
        f.lock_fd = open_lock_file(f, first, again, why);
        if (f.lock_fd < 0 && !again)
            return false;
        if (f.lock_fd >= 0) {
            why = not_taken::held;
            const bool locked = wait_for_lock(f, first, start, said, timed_out);
            if (locked) {
                // The run that held it may have removed it, and another made it anew.
                if (has_its_name(f, f.lock_inode))
                    return true;
                why = not_taken::removed;
            }
            close(f.lock_fd);
            f.lock_fd = -1;
            if (!locked && !timed_out)
                return false;  // flock's own error
        }
        if (milliseconds_since(start) >= long{lock_wait_seconds} * 1000)
            return why == not_taken::cannot_open ? cannot_open_lock(f, first)
                   : why == not_taken::held
                       ? time_is_up(f, first, "another run has held %s for %d s")
                       : time_is_up(f, first, "%s was removed each time this run took it, for %d s");
        if (why != not_taken::removed)
            say_waiting(f, start, said, why == not_taken::cannot_open);
        pause_a_moment();
    }
}

bool is_held(const struct stat& status)
{
    return std::any_of(
        held.begin(), held.begin() + static_cast<std::ptrdiff_t>(held_count),
        [&](const held_folder& f) { return f.device == status.st_dev && f.inode == status.st_ino; });
}

// Notes a folder the walk opened, once, its name beside as path.
void note_folder(int folder, const char* path)
{
    struct stat status {};
    held_folder noted{};
    const std::size_t length = paths::folder_length(path);
    if (folder < 0 || fstat(folder, &status) != 0 || is_held(status) || held_count == held.size() ||
        length + lock_file_name.size() >= noted.lock_path.size())
        return;
    noted.folder_fd = openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);  // its own, the same folder
    if (noted.folder_fd < 0)
        return;
    *std::copy(lock_file_name.begin(), lock_file_name.end(),
               std::copy_n(path, length, noted.lock_path.begin())) = '\0';
    if (!paths::name_followed_by(noted.probe, noted.lock_path.data(), temp_suffix)) {
        close(noted.folder_fd);
        return;
    }
    noted.device = status.st_dev;
    noted.inode = status.st_ino;
    noted.mode = status.st_mode;
    noted.group = status.st_gid;
    // Kept in the order of the lock: each new one in its place.
    std::size_t at = held_count++;
    for (; at > 0 && comes_before(noted, held[at - 1]); --at)
        held[at] = held[at - 1];
    held[at] = noted;
}

void close_held()
{
    for (std::size_t i = 0; i < held_count; ++i) {
        if (held[i].lock_fd >= 0)
            close(held[i].lock_fd);
        close(held[i].folder_fd);
        held[i] = held_folder{};
    }
    held_count = 0;
}

}  // namespace

bool lock_folders(const replaced_outputs& outputs, const pair_record& record)
{
    for (const output_file* out : replaced_files(outputs))
        note_folder(out->folder, out->path.data());
    note_folder(record.folder, record.path.data());
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool said = false;
    // Held but while it waits, so that a lock file made is removed by an interruption.
    hold_interruptions();
    for (std::size_t i = 0; i < held_count; ++i) {
        if (!take_lock(held[i], *outputs.first, start, said)) {
            release_interruptions();
            left_file ignored;
            release_folders(ignored);
            return false;
        }
        locked_count = static_cast<std::sig_atomic_t>(i + 1);
    }
    release_interruptions();
    return true;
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

void release_folders(left_file& left)
{
    hold_interruptions();
    for (std::size_t i = 0; i < static_cast<std::size_t>(locked_count); ++i) {
        const held_folder& f = held[i];
        struct stat now {};
        if (!f.ours)
            continue;
        if (fstatat(f.folder_fd, lock_file_name.data(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT && left.error == 0)
                note_left(left, errno, f.lock_path.data());
        } else if (now.st_ino == f.lock_inode) {
            remove_hidden(left, f.folder_fd, f.lock_path.data());
        }
    }
    locked_count = 0;
    close_held();
    release_interruptions();
}

}  // namespace pair_writer
