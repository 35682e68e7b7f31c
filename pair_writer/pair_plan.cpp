#include "pair_plan.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace pair_writer {

namespace {

constexpr const char* kept_is_gone = "the earlier file is gone";

pair_record record;  // of this run's pair

// The record of outputs: a pair has one, a single output none.
pair_record* record_of(const replaced_outputs& outputs)
{
    return outputs.named > 1 ? &record : nullptr;
}

bool cannot_exchange(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// A copy of the one-line define file where the file system has no hard links either,
// from and to in folder.
bool copy_file(int folder, const char* from, const char* to)
{
    struct stat status {};
    const int in = openat(folder, paths::leaf_of(from), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0 || fstat(in, &status) != 0) {
        if (in >= 0)
            close(in);
        return false;
    }
    const int copy = openat(folder, paths::leaf_of(to), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            status.st_mode & 0777);
    bool copied = copy >= 0;
    std::array<char, 4096> block;
    ssize_t n = 0;
    while (copied && (n = read(in, block.data(), block.size())) > 0) {
        const ssize_t written = write(copy, block.data(), static_cast<std::size_t>(n));
        copied = written == n;
        if (written >= 0 && !copied)
            errno = EIO;  // a short write is as bad
    }
    copied = copied && n == 0 && fsync(copy) == 0;
    const int error = errno;
    close(in);
    if (copy >= 0 && close(copy) != 0)
        copied = false;
    if (!copied && copy >= 0)
        unlinkat(folder, paths::leaf_of(to), 0);
    errno = error;
    return copied;
}

// The replaced file kept under a hidden name, where two names can't be exchanged; on the
// disk before the new file takes its place.
bool keep_by_name(output_file& out)
{
    if (!name_kept(out.kept_path, out.temp_path.data()))
        return fail(out, ENAMETOOLONG);
    const char* const final_name = paths::leaf_of(out.path.data());
    const char* const kept_name = paths::leaf_of(out.kept_path.data());
    if ((linkat(out.folder, final_name, out.folder, kept_name, 0) == 0 ||
         copy_file(out.folder, out.path.data(), out.kept_path.data())) &&
        sync_folder(out.folder))
        return true;
    fail(out, errno);
    unlinkat(out.folder, kept_name, 0);
    out.kept_path[0] = '\0';
    return false;
}

// Gives the new file the final name. With keep, the file it replaces is kept aside, at T
// by an exchange or else at K, for put_back.
bool install(output_file& out, bool keep)
{
    if (out.life != output_life::written)
        return fail(out, EINVAL);
    const char* const final_name = paths::leaf_of(out.path.data());
    const char* const temp_name = paths::leaf_of(out.temp_path.data());
    struct stat old {};
    const bool replaces = fstatat(out.folder, final_name, &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!replaces)
        out.old_inode = 0;
    bool exchanged = false;
    if (replaces && keep) {
        exchanged = renameat2(out.folder, temp_name, out.folder, final_name, RENAME_EXCHANGE) == 0;
        if (!exchanged && (!cannot_exchange(errno) || !keep_by_name(out)))
            return fail(out, out.error != 0 ? out.error : errno);
    }
    if (exchanged) {
        out.kept_path = out.temp_path;
    } else if (renameat(out.folder, temp_name, out.folder, final_name) != 0) {
        fail(out, errno);
        if (out.kept_path[0] != '\0')
            unlinkat(out.folder, paths::leaf_of(out.kept_path.data()), 0);
        out.kept_path[0] = '\0';
        return false;
    }
    out.temp_path[0] = '\0';
    return move_to(out, output_life::in_place);
}

// The kept file back in place of the new one, or the new one removed where it replaced
// nothing. Never removes a new file whose earlier one can't come back.
bool put_back(output_file& out)
{
    if (out.life != output_life::in_place)
        return true;
    const char* const final_name = paths::leaf_of(out.path.data());
    if (out.kept_path[0] != '\0') {
        if (renameat(out.folder, paths::leaf_of(out.kept_path.data()), out.folder, final_name) != 0)
            return fail(out, errno);
    } else if (out.old_inode != 0) {
        out.reason = kept_is_gone;
        return false;
    } else if (unlinkat(out.folder, final_name, 0) != 0) {
        return fail(out, errno);
    }
    out.kept_path[0] = '\0';
    return move_to(out, output_life::unopened);
}

void drop_kept(output_file& out)
{
    if (out.kept_path[0] != '\0')
        remove_hidden(out.left, out.folder, out.kept_path.data());
    out.kept_path[0] = '\0';
}

// Whether a replaced output before the nth is in the folder whose device and inode these are.
bool folder_among(const replaced_outputs& outputs, std::size_t n, dev_t device, ino_t inode)
{
    for (std::size_t j = 0; j < n; ++j)
        if (outputs.files[j]->folder_device == device && outputs.files[j]->folder_inode == inode)
            return true;
    return false;
}

// Syncs once the folder of each replaced output before upto, and the record's where it
// is another; the output whose folder failed (the first for the record's), or none.
output_file* sync_folders(const replaced_outputs& outputs, std::size_t upto,
                          const pair_record* also = nullptr)
{
    for (std::size_t i = 0; i < upto; ++i) {
        output_file& out = *outputs.files[i];
        if (!folder_among(outputs, i, out.folder_device, out.folder_inode) && !sync_folder(out.folder)) {
            out.error = errno;
            return &out;
        }
    }
    struct stat folder {};
    if (also != nullptr &&
        (fstat(also->folder, &folder) != 0 || !folder_among(outputs, upto, folder.st_dev, folder.st_ino)) &&
        !sync_folder(also->folder)) {
        outputs.first->error = errno;
        return outputs.first;
    }
    return nullptr;
}

// The record removed once the folders hold what it was kept for. Its removal needs no
// sync: a record that comes back after a power cut names a finished pair, which the next
// run recognises and drops.
void finish_record(const replaced_outputs& outputs)
{
    pair_record* const recorded = record_of(outputs);
    if (recorded == nullptr)
        return;
    remove_record(*recorded);
    reach(plan_step::record_removed);
}

// Puts back the outputs before upto, last first, and removes the new files not in place.
plan_result undo(const replaced_outputs& outputs, std::size_t upto, output_file* failed)
{
    for (std::size_t j = upto; j-- > 0;) {
        if (!put_back(*outputs.files[j])) {
            sync_folders(outputs, outputs.count);
            return {plan_outcome::stuck, failed, outputs.files[j]};
        }
        reach(plan_step::put_back, outputs.place[j]);
    }
    for (output_file* out : replaced_files(outputs))
        if (out->life == output_life::written) {
            remove_hidden(out->left, out->folder, out->temp_path.data());
            out->temp_path[0] = '\0';
            move_to(*out, output_life::unopened);
        }
    if (sync_folders(outputs, outputs.count) == nullptr)
        finish_record(outputs);
    return {plan_outcome::undone, failed, nullptr};
}

// A regular file at path in folder, the name itself and not where a link leads.
bool regular_at(int folder, const char* path, struct stat& status)
{
    return fstatat(folder, paths::leaf_of(path), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

bool is_replaced_file(const struct stat& status, const output_file& out)
{
    return out.old_inode != 0 && status.st_ino == out.old_inode && status.st_uid == out.old_owner;
}

// What the next run finds of one regular output of the record, under this run's path:
// in place (with its kept file, where one is left), written (its new file at T, the
// replaced one still at F), or neither.
void find_recorded_state(output_file& out)
{
    paths::path_name kept;
    if (out.error != 0 || !name_temporary(out) || !name_kept(kept, out.temp_path.data()))
        return;
    struct stat at_final {};
    struct stat at_temp {};
    struct stat at_kept {};
    const bool final_exists =
        fstatat(out.folder, paths::leaf_of(out.path.data()), &at_final, AT_SYMLINK_NOFOLLOW) == 0;
    const bool final_regular = final_exists && S_ISREG(at_final.st_mode);
    const bool temp_regular = regular_at(out.folder, out.temp_path.data(), at_temp);
    if (final_regular && at_final.st_ino == out.new_inode && is_users_own(at_final)) {
        found_in(out, output_life::in_place);
        if (temp_regular && is_replaced_file(at_temp, out))
            out.kept_path = out.temp_path;
        else if (regular_at(out.folder, kept.data(), at_kept) &&
                 (is_replaced_file(at_kept, out) || is_users_own(at_kept)))
            out.kept_path = kept;
        out.temp_path[0] = '\0';
        return;
    }
    const bool replaced_in_place =
        out.old_inode == 0 ? !final_exists : final_regular && is_replaced_file(at_final, out);
    if (temp_regular && at_temp.st_ino == out.new_inode && is_users_own(at_temp) && replaced_in_place)
        found_in(out, output_life::written);
}

// ".NAME.tmp.XXXXXX", or that followed by the kept suffix: a file that a run writing NAME
// left, where prefix is ".NAME".
bool is_leftover(std::string_view entry, std::string_view prefix)
{
    constexpr std::string_view fixed_part = temp_suffix.substr(0, temp_suffix.size() - unique_length);
    if (entry.ends_with(kept_suffix))
        entry.remove_suffix(kept_suffix.size());
    return entry.size() == prefix.size() + temp_suffix.size() && entry.starts_with(prefix) &&
           entry.substr(prefix.size()).starts_with(fixed_part);
}

// Removes this user's leftovers named after either prefix in folder, whose name beside
// is path: regular files with one link, never another user's. True when one was removed;
// one that can't be is noted in left.
bool remove_leftovers(int folder, const char* path, std::array<std::string_view, 2> prefixes, left_file& left)
{
    const int fd = folder >= 0 ? openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* entries = fd >= 0 ? fdopendir(fd) : nullptr;
    if (entries == nullptr) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    bool removed = false;
    while (const dirent* entry = readdir(entries)) {
        struct stat status {};
        if ((!is_leftover(entry->d_name, prefixes[0]) && !is_leftover(entry->d_name, prefixes[1])) ||
            fstatat(dirfd(entries), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !is_users_own(status))
            continue;
        if (unlinkat(dirfd(entries), entry->d_name, 0) == 0) {
            removed = true;
        } else if (errno != ENOENT && left.error == 0) {
            left.error = errno;
            std::snprintf(left.path.data(), left.path.size(), "%.*s%s",
                          static_cast<int>(paths::folder_length(path)), path, entry->d_name);
        }
    }
    closedir(entries);
    return removed;
}

bool remove_all_leftovers(const replaced_outputs& outputs)
{
    bool removed = false;
    for (output_file* out : replaced_files(outputs)) {
        paths::path_name prefix;
        if (out->folder >= 0 && name_hidden_beside(prefix, paths::leaf_of(out->path.data()), {}))
            removed =
                remove_leftovers(out->folder, out->path.data(), {prefix.data(), lock_file_name}, out->left) ||
                removed;
    }
    return remove_leftovers(record.folder, record.path.data(),
                            {paths::leaf_of(record.path.data()), lock_file_name}, record.left) ||
           removed;
}

plan_result carry_out_plan(const replaced_outputs& outputs)
{
    // The last is installed without its replaced file kept, as nothing after it can fail.
    for (std::size_t i = 0; i < outputs.count; ++i) {
        output_file& out = *outputs.files[i];
        if (out.life == output_life::in_place)
            continue;
        if (!install(out, i + 1 < outputs.count))
            return undo(outputs, i, &out);
        reach(plan_step::installed, outputs.place[i]);
    }
    if (output_file* failed = sync_folders(outputs, outputs.count))
        return {plan_outcome::not_durable, failed, nullptr};
    reach(plan_step::renames_synced);
    for (output_file* out : replaced_files(outputs))
        drop_kept(*out);
    reach(plan_step::kept_dropped);
    finish_record(outputs);
    return {};
}

// The plan of a record read: finished where a new file is in place and the others can
// follow, undone where one can't, and otherwise nothing begun.
repair_result carry_out_recorded(const replaced_outputs& outputs)
{
    bool any_in_place = false;
    bool all_can_follow = true;
    bool kept_lost = false;
    bool finished = true;  // every new file in place: what is left is only to clean up
    for (output_file* replaced : replaced_files(outputs)) {
        output_file& out = *replaced;
        find_recorded_state(out);
        any_in_place = any_in_place || out.life == output_life::in_place;
        finished = finished && out.life == output_life::in_place;
        all_can_follow = all_can_follow && out.life != output_life::unopened;
        kept_lost = kept_lost ||
                    (out.life == output_life::in_place && out.kept_path[0] == '\0' && out.old_inode != 0);
    }
    if (!any_in_place) {
        undo(outputs, 0, nullptr);
        return {repair::cleaned, {}};
    }
    if (all_can_follow) {
        const plan_result plan = carry_out_plan(outputs);
        if (finished && plan.outcome == plan_outcome::done)
            return {repair::nothing, plan};  // the run had put its pair in place
        return {plan.outcome == plan_outcome::done     ? repair::finished
                : plan.outcome == plan_outcome::undone ? repair::undone
                                                       : repair::failed,
                plan};
    }
    if (kept_lost) {
        remove_record(record);
        return {repair::dropped, {}};
    }
    const plan_result plan = undo(outputs, outputs.count, nullptr);
    return {plan.outcome == plan_outcome::undone ? repair::undone : repair::failed, plan};
}

}  // namespace

void reach(plan_step step, std::size_t output)
{
    if (after_plan_step != nullptr)
        after_plan_step(step, output);
}

bool name_pair_record(const char* first_output)
{
    return name_record(record, first_output);
}

pair_record& the_pair_record()
{
    return record;
}

plan_result replace_written(const replaced_outputs& outputs)
{
    pair_record* const recorded = record_of(outputs);
    const auto unchanged = [recorded](output_file* failed) {
        if (recorded != nullptr)
            remove_record(*recorded);
        return plan_result{plan_outcome::unchanged, failed, nullptr};
    };
    for (output_file* out : replaced_files(outputs))
        if (!flush_output(*out))
            return unchanged(out);
    reach(plan_step::written);
    if (recorded != nullptr && (outputs.first->error = begin_record(*recorded, outputs)) != 0)
        return unchanged(outputs.first);
    for (output_file* out : replaced_files(outputs))
        if (!sync_output(*out))
            return unchanged(out);
    if (recorded != nullptr) {
        if ((outputs.first->error = seal_record(*recorded)) != 0)
            return unchanged(outputs.first);
        // The record on the disk, and every temporary name that a repair may need to
        // follow or to put back from: the last output's is not, as a repair that finds
        // it lost, with nothing after it, undoes the others.
        if (output_file* failed = sync_folders(outputs, outputs.count == 0 ? 0 : outputs.count - 1, recorded))
            return unchanged(failed);
    }
    reach(plan_step::recorded);
    return carry_out_plan(outputs);
}

repair_result put_right_cut_off_run(const replaced_outputs& outputs)
{
    repair_result result;
    switch (read_record(record, outputs)) {
    case record_reading::refused:
        return {repair::refused, {}};
    case record_reading::failed:
        outputs.first->error = record.error;
        return {repair::failed, {plan_outcome::unchanged, outputs.first, nullptr}};
    case record_reading::none:
        break;
    case record_reading::damaged:
        remove_record(record);
        result.done = repair::dropped;
        break;
    case record_reading::read:
        result = carry_out_recorded(outputs);
        break;
    }
    if (result.done == repair::failed)
        return result;  // the record stays, and what it names
    const bool removed = remove_all_leftovers(outputs);
    if (result.done == repair::nothing && removed)
        result.done = repair::cleaned;
    return result;
}

}  // namespace pair_writer
