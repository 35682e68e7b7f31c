#include "outputs.hpp"

#include "interruptions.hpp"
#include "pair_plan.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace romtext {

namespace {

// The line a run prints when it put right what a cut-off one left.
struct repair_warning {
    repair done;
    const char* line;
};
constexpr std::array<repair_warning, 4> repair_warnings{{
    {repair::cleaned, "warning: the temporary files of an earlier run that did not finish are removed\n"},
    {repair::finished, "warning: the outputs of an earlier run that did not finish are now in place\n"},
    {repair::undone,
     "warning: an earlier run that did not finish is undone: the outputs before it are back in place\n"},
    {repair::dropped,
     "warning: the record of an earlier run that did not finish no longer matches the outputs: it is "
     "dropped\n"},
}};
constexpr const char* not_durable_line =
    "The new outputs are in place, but may not survive a power cut; the next run makes sure of them\n";

// This run's outputs, whose temporary files an interruption removes.
std::span<output_file> current;
pair_record record;

// A folder that holds an output or the record, open for the lock.
struct held_folder {
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
};

bool comes_before(const held_folder& a, const held_folder& b)
{
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

std::array<held_folder, 4> held;
std::size_t held_count = 0;

bool is_pair(std::span<const output_file> outputs)
{
    return outputs.size() > 1;
}

bool cannot_write(const output_file& out)
{
    std::printf("Can't write %s: %s\n", out.name,
                out.reason != nullptr ? out.reason : std::strerror(out.error));
    return false;
}

bool cannot_put_back(const output_file& out)
{
    std::printf("Can't put back %s: %s", out.name,
                out.reason != nullptr ? out.reason : std::strerror(out.error));
    if (out.kept_path[0] != '\0')
        std::printf("; the earlier one is kept in %s", out.kept_path.data());
    std::putchar('\n');
    return false;
}

// Leaves nothing of this run's but what is in place, and says which output failed.
bool give_up(std::span<output_file> outputs, const output_file& failed)
{
    hold_interruptions();
    for (output_file& out : outputs)
        discard_output(out);
    cannot_write(failed);
    release_interruptions();
    return false;
}

// What the plan left, said: true when every output is in place.
bool report(std::span<output_file> outputs, const plan_result& plan)
{
    switch (plan.outcome) {
    case plan_outcome::done:
        return true;
    case plan_outcome::unchanged:
        remove_record(record);
        return give_up(outputs, *plan.failed);
    case plan_outcome::undone:
        return give_up(outputs, *plan.failed);
    case plan_outcome::stuck:
        if (plan.failed != nullptr)
            cannot_write(*plan.failed);
        return cannot_put_back(*plan.stuck);
    case plan_outcome::not_durable:
        cannot_write(*plan.failed);
        std::fputs(not_durable_line, stdout);
        return false;
    }
    return false;
}

// What the next run did of a cut-off one, said: false where it can't go on.
bool report(std::span<output_file> outputs, const repair_result& repaired)
{
    switch (repaired.done) {
    case repair::nothing:
        return true;
    case repair::refused:
        std::printf("Can't write %s: %s is not a record of this user's\n", outputs[0].name,
                    record.path.data());
        return false;
    case repair::failed:
        return report(outputs, repaired.plan);
    default:
        for (const repair_warning& warning : repair_warnings)
            if (warning.done == repaired.done)
                std::fputs(warning.line, stdout);
        return true;
    }
}

void release_folders()
{
    for (std::size_t i = 0; i < held_count; ++i)
        close(held[i].fd);
    held_count = 0;
}

bool is_held(const struct stat& status)
{
    return std::any_of(
        held.begin(), held.begin() + static_cast<std::ptrdiff_t>(held_count),
        [&](const held_folder& f) { return f.device == status.st_dev && f.inode == status.st_ino; });
}

// Opens the folder that holds path, once; a missing one is left to the output's own error.
void hold_folder_of(const char* path)
{
    path_name folder;
    struct stat status {};
    const int fd = folder_of(folder, path) ? open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd < 0)
        return;
    if (fstat(fd, &status) != 0 || is_held(status) || held_count == held.size()) {
        close(fd);
        return;
    }
    // Kept in the order of the lock: each new one in its place.
    std::size_t at = held_count++;
    const held_folder folder_held{status.st_dev, status.st_ino, fd};
    for (; at > 0 && comes_before(folder_held, held[at - 1]); --at)
        held[at] = held[at - 1];
    held[at] = folder_held;
}

bool folder_is_held(const char* path)
{
    path_name folder;
    struct stat status {};
    return !folder_of(folder, path) || stat(folder.data(), &status) != 0 || is_held(status);
}

bool find_outputs(std::span<output_file> outputs)
{
    bool found = true;
    for (output_file& out : outputs)
        found = find_output(out, out.name) && found;
    return found;
}

// The folders the outputs resolve to, and the record's: this run's to put right and to
// replace in, while other runs wait. Taken in one order, by device and inode, so that two
// projects whose outputs lead to one folder take turns and never wait on each other; and
// taken again where a link changed while the run waited.
bool lock_folders(std::span<output_file> outputs)
{
    constexpr int most_tries = 8;
    for (int tries = 0; tries < most_tries; ++tries) {
        release_folders();
        find_outputs(outputs);
        for (const output_file& out : outputs)
            if (!out.special && out.path[0] != '\0')
                hold_folder_of(out.path.data());
        hold_folder_of(record.path.data());
        for (std::size_t i = 0; i < held_count; ++i)
            while (flock(held[i].fd, LOCK_EX) != 0)
                if (errno != EINTR) {
                    outputs[0].error = errno;
                    return false;
                }
        find_outputs(outputs);
        if (std::all_of(outputs.begin(), outputs.end(), [](const output_file& out) {
                return out.special || out.path[0] == '\0' || folder_is_held(out.path.data());
            }))
            return true;
    }
    return true;
}

// Two outputs that are one file would leave one text under both names.
std::array<char, PATH_MAX + 32> same_file_reason;

bool is_same_file(const output_file& a, const output_file& b)
{
    struct stat sa {};
    struct stat sb {};
    if (a.special || b.special)
        return false;
    return std::strcmp(a.path.data(), b.path.data()) == 0 ||
           (stat(a.path.data(), &sa) == 0 && stat(b.path.data(), &sb) == 0 && sa.st_dev == sb.st_dev &&
            sa.st_ino == sb.st_ino);
}

bool are_distinct(std::span<output_file> outputs)
{
    for (std::size_t j = 1; j < outputs.size(); ++j)
        for (std::size_t i = 0; i < j; ++i)
            if (is_same_file(outputs[i], outputs[j])) {
                std::snprintf(same_file_reason.data(), same_file_reason.size(), "the same file as %s",
                              outputs[i].name);
                outputs[j].reason = same_file_reason.data();
                return give_up(outputs, outputs[j]);
            }
    return true;
}

}  // namespace

bool open_outputs(std::span<output_file> outputs, std::span<const char* const> names)
{
    for (std::size_t i = 0; i < outputs.size(); ++i)
        outputs[i].name = names[i];
    if (is_pair(outputs)) {
        if (!name_record(record, outputs[0].name)) {
            outputs[0].error = ENAMETOOLONG;
            return cannot_write(outputs[0]);
        }
        if (!lock_folders(outputs))
            return cannot_write(outputs[0]);
        // A cut-off run is put right before an output that can't be found is reported:
        // that needs only the record.
        hold_interruptions();
        const repair_result repaired = put_right_cut_off_run(outputs, record);
        release_interruptions();
        if (!report(outputs, repaired))
            return false;
    }
    find_outputs(outputs);
    for (const output_file& out : outputs)
        if (out.error != 0)
            return cannot_write(out);
    if (!are_distinct(outputs))
        return false;
    // Held, so that an interruption finds every temporary file named once it exists.
    hold_interruptions();
    current = outputs;
    for (output_file& out : outputs)
        if (!open_output(out)) {
            release_interruptions();
            return give_up(outputs, out);
        }
    release_interruptions();
    errno = 0;  // the first write that fails leaves its own
    return true;
}

bool replace_outputs(std::span<output_file> outputs)
{
    hold_interruptions();
    const plan_result plan = replace_written(outputs, is_pair(outputs) ? &record : nullptr);
    release_interruptions();
    return report(outputs, plan);
}

void remove_temporary_files()
{
    for (const output_file& out : current)
        remove_temporary_file(out);
}

}  // namespace romtext
