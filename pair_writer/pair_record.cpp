#include "pair_record.hpp"

#include "say.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace pair_writer {

namespace {

//   romweave pair record
//   AbCdEf 1234 5678 1000     unique part, new inode, replaced inode (0: none), its owner
//   -                         a special file
//   end
constexpr std::string_view record_head = "romweave pair record\n";
constexpr std::string_view record_end = "end\n";
constexpr std::string_view special_mark = "-";

std::array<char, 96 * most_outputs> record_text;

struct text_builder {
    std::size_t length = 0;
    bool fits = true;

    void add(std::string_view text)
    {
        fits = fits && text.size() <= record_text.size() - length;
        if (!fits)
            return;
        std::copy(text.begin(), text.end(), record_text.begin() + static_cast<std::ptrdiff_t>(length));
        length += text.size();
    }
    void add_number(unsigned long long number, char after)
    {
        std::array<char, 24> digits;
        char* end = std::to_chars(digits.data(), digits.data() + digits.size() - 1, number).ptr;
        *end++ = after;
        add({digits.data(), end});
    }
};

void note_replaced(output_file& out)
{
    struct stat status {};
    const bool replaces =
        fstatat(out.folder, paths::leaf_of(out.path.data()), &status, AT_SYMLINK_NOFOLLOW) == 0;
    out.old_inode = replaces ? status.st_ino : 0;
    out.old_owner = replaces ? status.st_uid : 0;
}

// The next line of text, without its line feed; false when there is none.
bool take_line(std::string_view& text, std::string_view& line)
{
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return false;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

template <typename number>
bool take_number(std::string_view& line, number& value)
{
    const char* end = line.data() + line.size();
    const auto [after, ec] = std::from_chars(line.data(), end, value);
    if (ec != std::errc{} || after == line.data())
        return false;
    line.remove_prefix(static_cast<std::size_t>(after - line.data()));
    if (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    return true;
}

bool is_unique_part(std::string_view part)
{
    return part.size() == unique_length && std::all_of(part.begin(), part.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

// One replaced output's line: its unique part and inodes.
bool take_output(std::string_view line, output_file& out)
{
    const std::string_view part = line.substr(0, std::min(line.size(), unique_length));
    if (!is_unique_part(part) || line.size() <= unique_length || line[unique_length] != ' ')
        return false;
    std::copy(part.begin(), part.end(), out.unique.begin());
    out.unique[unique_length] = '\0';
    line.remove_prefix(unique_length + 1);
    return take_number(line, out.new_inode) && out.new_inode != 0 && take_number(line, out.old_inode) &&
           take_number(line, out.old_owner) && line.empty();
}

// A line for each of the program's outputs, in its order: a replaced one's, or the mark
// of one written in place.
bool parse_record(std::string_view text, const replaced_outputs& outputs)
{
    if (!text.starts_with(record_head))
        return false;
    text.remove_prefix(record_head.size());
    std::string_view line;
    std::size_t next = 0;  // the next replaced output
    for (std::size_t place = 0; place < outputs.named; ++place) {
        const bool replaced = next < outputs.count && outputs.place[next] == place;
        if (!take_line(text, line) ||
            !(replaced ? take_output(line, *outputs.files[next++]) : line == special_mark))
            return false;
    }
    return text == record_end;
}

// The form a record takes in folder: a link, unless its file system may lose a fresh
// link's text in a crash, or can't be told.
record_form form_kept_in(int folder)
{
    struct statfs file_system {};
    if (fstatfs(folder, &file_system) != 0)
        return record_form::file;
    return static_cast<std::uint32_t>(file_system.f_type) == BTRFS_SUPER_MAGIC ? record_form::file
                                                                               : record_form::link;
}

// The record's name made the link holding the text, and its inode noted where it is the
// link just made.
int make_link_record(pair_record& record, std::size_t length)
{
    record_text[length] = '\0';
    const char* const name = paths::leaf_of(record.path.data());
    struct stat status {};
    if (symlinkat(record_text.data(), record.folder, name) != 0)
        return errno;  // EEXIST where anything has the name: never replaced
    if (fstatat(record.folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!is_users_own_link(status))
        return EEXIST;  // taken at once by another: not ours to remove
    record.inode = status.st_ino;
    return 0;
}

// The record's text into record_text as a file: opened without following a link or
// waiting on a FIFO, checked as the file that is open, and read whole.
record_reading read_file_record(pair_record& record, std::size_t& length)
{
    struct stat status {};
    const int fd = openat(record.folder, paths::leaf_of(record.path.data()),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return record_reading::refused;
    // Read as well as removed: so no one else may write it either, where its folder
    // keeps modes to tell.
    paths::path_name probe;
    if (fstat(fd, &status) != 0 || !is_users_own(status) ||
        ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
         (!paths::name_followed_by(probe, record.path.data(), temp_suffix) ||
          keeps_modes(record.folder, probe)))) {
        close(fd);
        return record_reading::refused;
    }
    record.inode = status.st_ino;
    length = 0;
    ssize_t n = 0;
    while (length < record_text.size() &&
           (n = read(fd, record_text.data() + length, record_text.size() - length)) > 0)
        length += static_cast<std::size_t>(n);
    close(fd);
    // Cut off by the buffer's end, or by an error: no record of ours.
    return n == 0 ? record_reading::read : record_reading::damaged;
}

// The record's text into record_text as a link: the link itself opened, checked, and its
// text read from what is open. A link whose text is not a record's is some other link:
// never touched.
record_reading read_link_record(pair_record& record, std::size_t& length)
{
    struct stat status {};
    const int fd = openat(record.folder, paths::leaf_of(record.path.data()), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return record_reading::refused;
    if (fstat(fd, &status) != 0 || !is_users_own_link(status)) {
        close(fd);
        return record_reading::refused;
    }
    const ssize_t n = readlinkat(fd, "", record_text.data(), record_text.size());
    close(fd);
    if (n < 0 || !std::string_view{record_text.data(), static_cast<std::size_t>(n)}.starts_with(record_head))
        return record_reading::refused;
    record.inode = status.st_ino;
    length = static_cast<std::size_t>(n);
    // Filling the buffer: cut off, no record of ours.
    return length < record_text.size() ? record_reading::read : record_reading::damaged;
}

}  // namespace

bool name_record(pair_record& record, const char* first_output)
{
    return name_hidden_beside(record.path, first_output, record_suffix);
}

int begin_record(pair_record& record, const replaced_outputs& outputs)
{
    text_builder text;
    text.fits = outputs.named <= most_outputs;
    text.add(record_head);
    std::size_t next = 0;
    for (std::size_t place = 0; place < outputs.named; ++place) {
        if (next == outputs.count || outputs.place[next] != place) {
            text.add(special_mark);
            text.add("\n");
            continue;
        }
        output_file& out = *outputs.files[next++];
        note_replaced(out);
        text.add({out.unique.data(), unique_length});
        text.add(" ");
        text.add_number(out.new_inode, ' ');
        text.add_number(out.old_inode, ' ');
        text.add_number(out.old_owner, '\n');
    }
    text.add(record_end);
    if (!text.fits || text.length == record_text.size())  // and room for a link's closing NUL
        return ENAMETOOLONG;
    record.form = form_kept_in(record.folder);
    if (record.form == record_form::link) {
        const int error = make_link_record(record, text.length);
        if (error == EEXIST)
            note_not_a_record(*outputs.first, record);
        // A file system that keeps no links (FAT's EPERM, FUSE's ENOSYS for exFAT, and
        // EOPNOTSUPP): as a file.
        if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS)
            return error;
        record.form = record_form::file;
    }
    // ".name.pair" becomes ".name.pair.tmp.XXXXXX", beside it.
    if (!paths::name_followed_by(record.temp_path, record.path.data(), temp_suffix))
        return ENAMETOOLONG;
    record.fd = create_unique(record.folder, record.temp_path);  // O_EXCL: a new file, or none
    if (record.fd < 0) {
        record.temp_path[0] = '\0';
        return errno;
    }
    const ssize_t written = write(record.fd, record_text.data(), text.length);
    if (written != static_cast<ssize_t>(text.length)) {
        const int error = written < 0 ? errno : EIO;  // a short write is as bad
        remove_record(record);
        return error;
    }
    return 0;
}

int seal_record(pair_record& record)
{
    if (record.form == record_form::link)
        return 0;
    struct stat status {};
    int error = fsync(record.fd) != 0 || fstat(record.fd, &status) != 0 ? errno : 0;
    if (close(record.fd) != 0 && error == 0)
        error = errno;
    record.fd = -1;
    if (error == 0 && renameat(record.folder, paths::leaf_of(record.temp_path.data()), record.folder,
                               paths::leaf_of(record.path.data())) != 0)
        error = errno;
    if (error != 0) {
        remove_record(record);
        return error;
    }
    record.temp_path[0] = '\0';
    record.inode = status.st_ino;
    return 0;
}

void remove_record(pair_record& record)
{
    if (record.fd >= 0)
        close(record.fd);
    record.fd = -1;
    if (record.temp_path[0] != '\0')
        remove_hidden(record.left, record.folder, record.temp_path.data());
    record.temp_path[0] = '\0';
    struct stat status {};
    if (record.inode == 0)
        return;
    if (fstatat(record.folder, paths::leaf_of(record.path.data()), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (status.st_ino == record.inode)
            remove_hidden(record.left, record.folder, record.path.data());
    } else if (errno != ENOENT) {
        note_left(record.left, errno, record.path.data());  // not known to be gone: it stays
    }
    record.inode = 0;
}

void note_not_a_record(output_file& out, const pair_record& record)
{
    std::snprintf(out.reason_text.data(), out.reason_text.size(), "%s is not a record of this user's",
                  command_line::shown_name(record.path.data()));
    out.reason = out.reason_text.data();
}

record_reading read_record(pair_record& record, const replaced_outputs& outputs)
{
    struct stat status {};
    if (record.folder < 0)
        return record_reading::none;
    if (fstatat(record.folder, paths::leaf_of(record.path.data()), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only a name that is not there is no record: any other failure tells nothing.
        record.error = errno;
        return errno == ENOENT ? record_reading::none : record_reading::failed;
    }
    std::size_t length = 0;
    const record_reading found =
        S_ISLNK(status.st_mode) ? read_link_record(record, length) : read_file_record(record, length);
    if (found != record_reading::read)
        return found;
    return parse_record({record_text.data(), length}, outputs) ? record_reading::read
                                                               : record_reading::damaged;
}

}  // namespace pair_writer
