/*
 * Records a set of outputs before they are renamed into place, so that a later run can finish
 * those renames or reverse them. No progress is stored: how far the renames got is read off the
 * disk, by comparing the inodes now under each name with the recorded ones. Writing and reading
 * share one static buffer, and the outputs read from a record point into it, so no record may be
 * written while they are in use. Recovery removes the record only once the outputs are settled, so
 * a run cut off during recovery can be put right in turn.
 */
#include "cut_off_run.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace romtext {

namespace {

constexpr std::string_view record_suffix = ".pair";
constexpr std::string_view record_head = "pair record\n";
constexpr std::string_view record_end = "end\n";
constexpr std::size_t most_recorded = 4;
// An array with an explicit size, since a string_view made from the literal "\0" would be empty
// and no field would get its end.
constexpr std::array<char, 1> field_end{'\0'};

constexpr const char* finished_warning =
    "warning: the outputs of an earlier run that did not finish are now in place\n";
constexpr const char* put_back_warning =
    "warning: an earlier run that did not finish is undone: the outputs before it are back in place\n";
constexpr const char* leftovers_warning =
    "warning: the temporary files of an earlier run that did not finish are removed\n";

// One output as the record names it. A special file has no temporary file.
struct recorded_output {
    const char* path = "";
    const char* temp_path = "";
    ino_t new_inode = 0;
    ino_t old_inode = 0;  // 0 where it replaced nothing
};

// Room for four outputs with two paths each. The 256 bytes cover the rest: 16 for head and end,
// and eight inodes of at most 20 digits and a NUL, 168, make 184.
std::array<char, most_recorded * 2 * PATH_MAX + 256> record_text;

bool append(std::size_t& length, std::string_view text)
{
    // Written as a subtraction, which can't wrap because length never exceeds the buffer's size.
    if (text.size() > record_text.size() - length)
        return false;
    std::copy(text.begin(), text.end(), record_text.begin() + static_cast<std::ptrdiff_t>(length));
    length += text.size();
    return true;
}

bool append_field(std::size_t& length, std::string_view text)
{
    return append(length, text) && append(length, {field_end.data(), field_end.size()});
}

bool append_number(std::size_t& length, ino_t number)
{
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.begin(), digits.end(), number).ptr;
    return append_field(length, {digits.data(), end});
}

ino_t inode_of(const char* path)
{
    // lstat, so a symbolic link counts as itself and not as its target. 0 stands for an empty path
    // or a failed lookup.
    struct stat status {};
    return path[0] != '\0' && lstat(path, &status) == 0 ? status.st_ino : 0;
}

// The next field of text, ended by its NUL byte; empty text when there is none.
const char* take_field(std::string_view& text)
{
    const std::size_t end = text.find('\0');
    if (end == std::string_view::npos) {
        text = {};
        return nullptr;
    }
    const char* field = text.data();
    text.remove_prefix(end + 1);
    return field;
}

bool take_number(std::string_view& text, ino_t& number)
{
    const char* field = take_field(text);
    return field != nullptr && std::from_chars(field, field + std::strlen(field), number).ec == std::errc{};
}

// Reads the record into outputs; the number of outputs it names, 0 for a record that is
// missing, cut short or not one of ours.
std::size_t read_record(const char* record, std::array<recorded_output, most_recorded>& outputs)
{
    const int fd = open(record, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t length = 0;
    ssize_t n = 0;
    while (length < record_text.size() &&
           (n = read(fd, record_text.data() + length, record_text.size() - length)) > 0)
        length += static_cast<std::size_t>(n);
    close(fd);
    std::string_view text{record_text.data(), length};
    // The end line is written last, so a record without it was cut short and none of its fields
    // are used.
    if (!text.starts_with(record_head) || !text.ends_with(record_end))
        return 0;
    text.remove_prefix(record_head.size());
    text.remove_suffix(record_end.size());
    std::size_t count = 0;
    for (; !text.empty() && count < outputs.size(); ++count) {
        recorded_output& out = outputs[count];
        out.path = take_field(text);
        out.temp_path = take_field(text);
        if (out.path == nullptr || out.temp_path == nullptr || !take_number(text, out.new_inode) ||
            !take_number(text, out.old_inode))
            return 0;
    }
    // Text left after the fourth output rejects the whole record instead of settling only some of
    // its outputs.
    return text.empty() ? count : 0;
}

bool in_place(const recorded_output& out)
{
    return out.temp_path[0] == '\0' || inode_of(out.path) == out.new_inode;
}

// Puts the new file in place, keeping the replaced one under the temporary name; only
// over a regular file, or where there is none.
bool install(const recorded_output& out)
{
    struct stat status {};
    if (in_place(out))
        return true;
    // The inode tells the new file from the earlier one, which takes over the temporary name after
    // an exchange.
    if (inode_of(out.temp_path) != out.new_inode)
        return false;  // the new file is gone
    if (lstat(out.path, &status) == 0 && !S_ISREG(status.st_mode))
        return false;
    if (renameat2(AT_FDCWD, out.temp_path, AT_FDCWD, out.path, RENAME_EXCHANGE) == 0)
        return true;
    // The exchange also fails where nothing exists under path. A plain rename is then tried only
    // if path is vacant, so no file is overwritten without being kept.
    return inode_of(out.path) == 0 && std::rename(out.temp_path, out.path) == 0;
}

bool put_back(const recorded_output& out)
{
    if (out.temp_path[0] == '\0' || inode_of(out.path) != out.new_inode)
        return true;  // special, or never put in place
    record_name kept;
    const ino_t at_temp = inode_of(out.temp_path);
    // The exchange was made: with old inode 10 and new 20, path now holds 20 and temp_path 10, and
    // this rename puts 10 back over 20.
    if (at_temp != 0 && at_temp != out.new_inode)
        return std::rename(out.temp_path, out.path) == 0;
    if (name_kept(kept, out.temp_path) && inode_of(kept.data()) != 0)
        return std::rename(kept.data(), out.path) == 0;
    // No earlier file was found under either name. The new one is deleted only if the record says
    // it replaced nothing; otherwise it stays and the call fails.
    return out.old_inode == 0 && unlink(out.path) == 0;
}

void remove_new_and_kept(const recorded_output& out)
{
    record_name kept;
    if (out.temp_path[0] == '\0')
        return;
    unlink(out.temp_path);
    if (name_kept(kept, out.temp_path))
        unlink(kept.data());
}

// ".NAME.tmp.XXXXXX", or that followed by the kept suffix: a file that a run writing NAME
// left.
bool is_leftover(std::string_view entry, std::string_view base)
{
    constexpr std::string_view unique_part = "XXXXXX";
    constexpr std::string_view fixed_part{temp_suffix.data(), temp_suffix.size() - unique_part.size()};
    if (entry.ends_with(kept_suffix))
        entry.remove_suffix(kept_suffix.size());
    // The exact length keeps apart names that begin alike: for base "a", ".a.hex.tmp.Ab12Cd" has
    // 17 characters where 13 are wanted, so it is left alone.
    if (entry.size() != 1 + base.size() + temp_suffix.size() || !entry.starts_with('.'))
        return false;
    entry.remove_prefix(1);
    if (!entry.starts_with(base))
        return false;
    entry.remove_prefix(base.size());
    return entry.starts_with(fixed_part);
}

bool remove_leftovers(const output_file& out)
{
    record_name folder;
    if (out.special || out.error != 0 || out.path[0] == '\0' || !folder_of(folder, out.path.data()))
        return false;  // not found: no folder to look in
    DIR* entries = opendir(folder.data());
    if (entries == nullptr)
        return false;
    const std::string_view base = out.path.data() + folder_length(out.path.data());
    bool removed = false;
    while (const dirent* entry = readdir(entries))
        if (is_leftover(entry->d_name, base) && unlinkat(dirfd(entries), entry->d_name, 0) == 0)
            removed = true;
    closedir(entries);
    return removed;
}

}  // namespace

bool name_record(record_name& record, const char* first_output)
{
    return name_hidden_beside(record, first_output, record_suffix);
}

int write_record(std::span<const output_file> outputs, const char* record)
{
    std::size_t length = 0;
    bool fits = outputs.size() <= most_recorded && append(length, record_head);
    for (const output_file& out : outputs) {
        const char* temp_path = out.special ? "" : out.temp_path.data();
        // The replaced file's inode is looked up here, so the record must be written while the
        // earlier files are still under their final names.
        fits = fits && append_field(length, out.path.data()) && append_field(length, temp_path) &&
               append_number(length, out.new_inode) && append_number(length, inode_of(out.path.data()));
    }
    if (!fits || !append(length, record_end))
        return ENAMETOOLONG;
    const int fd = open(record, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    int error = 0;
    if (write(fd, record_text.data(), length) != static_cast<ssize_t>(length) || fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    if (close(fd) != 0 && error == 0)
        error = errno;
    // Syncing the file doesn't make its name durable; the folder needs its own sync before any
    // rename relies on the record.
    if (error == 0 && !sync_folder_of(record))
        error = errno;
    if (error != 0)
        unlink(record);
    return error;
}

void remove_record(const char* record)
{
    unlink(record);
}

output_file* put_right_cut_off_run(std::span<output_file> outputs, const char* record)
{
    std::array<recorded_output, most_recorded> recorded;
    // Bounded by this run's outputs too, since a failure is reported through outputs[i].
    const std::size_t count = std::min(read_record(record, recorded), outputs.size());
    // Doubles as the state of the recovery: the first failed install switches it from finishing to
    // putting back, which ends the first loop and lets the second run.
    const char* warning = nullptr;
    if (count > 0) {
        warning = finished_warning;
        for (std::size_t i = 0; i < count && warning == finished_warning; ++i)
            if (!install(recorded[i]))
                warning = put_back_warning;
        for (std::size_t i = count; i-- > 0 && warning == put_back_warning;)
            if (!put_back(recorded[i])) {
                outputs[i].error = errno != 0 ? errno : EIO;
                return &outputs[i];  // the record stays, for another try
            }
        // Only now that all outputs are settled may the spare files go: after a finished run they
        // include the replaced files, which putting back would have needed.
        for (std::size_t i = 0; i < count; ++i) {
            remove_new_and_kept(recorded[i]);
            sync_folder_of(recorded[i].path);
        }
    }
    // True for an unreadable record as well, which is removed without touching the outputs it may
    // name.
    bool removed = inode_of(record) != 0;
    if (removed) {
        remove_record(record);
        sync_folder_of(record);
    }
    // The call stands before the || so that every output's folder is searched, even after
    // something was removed.
    for (const output_file& out : outputs)
        removed = remove_leftovers(out) || removed;
    if (warning == nullptr && removed)
        warning = leftovers_warning;
    if (warning != nullptr)
        std::fputs(warning, stdout);
    return nullptr;
}

}  // namespace romtext
