#include "outputs.hpp"

#include "cut_off_run.hpp"
#include "interruptions.hpp"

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

// This run's outputs, whose temporary files an interruption removes.
std::span<output_file> current;
record_name record;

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
    std::printf("Can't put back %s: %s; the earlier one is kept in %s\n", out.name, std::strerror(out.error),
                out.kept_path.data());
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

// Waits for any other run in this FPGA project to end; the lock is held until exit.
bool lock_folder_of(output_file& first)
{
    std::array<char, PATH_MAX> folder;
    if (!folder_of(folder, first.name)) {
        first.error = ENAMETOOLONG;
        return false;
    }
    const int fd = open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        first.error = errno;
        return false;
    }
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            first.error = errno;
            return false;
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

void sync_folders(std::span<const output_file> outputs)
{
    for (const output_file& out : outputs)
        if (!out.special)
            sync_folder_of(out.path.data());
}

// When output failed can't be put in place, those before it go back. The record and
// the new files stay where one can't, so that the next run can try again.
bool put_back_before(std::span<output_file> outputs, std::size_t failed)
{
    for (std::size_t i = failed; i-- > 0;)
        if (!put_back(outputs[i])) {
            sync_folders(outputs);
            cannot_write(outputs[failed]);
            return cannot_put_back(outputs[i]);
        }
    if (is_pair(outputs))
        remove_record(record.data());
    sync_folders(outputs);
    return give_up(outputs, outputs[failed]);
}

bool put_in_place(std::span<output_file> outputs)
{
    std::size_t last = 0;  // the last output replaced: nothing follows it that could fail
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (!outputs[i].special)
            last = i;
    if (is_pair(outputs) && (outputs[0].error = write_record(outputs, record.data())) != 0)
        return give_up(outputs, outputs[0]);
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (!install_output(outputs[i], i < last))
            return put_back_before(outputs, i);
    for (output_file& out : outputs)
        drop_kept(out);
    if (is_pair(outputs))
        remove_record(record.data());
    sync_folders(outputs);
    return true;
}

}  // namespace

bool open_outputs(std::span<output_file> outputs, std::span<const char* const> names)
{
    for (std::size_t i = 0; i < outputs.size(); ++i)
        outputs[i].name = names[i];
    if (is_pair(outputs) && !lock_folder_of(outputs[0]))
        return cannot_write(outputs[0]);
    // An output that can't be found is reported once a cut-off run is put right: that
    // needs only the record.
    const output_file* unfound = nullptr;
    for (std::size_t i = 0; i < outputs.size() && unfound == nullptr; ++i)
        if (!find_output(outputs[i], names[i]))
            unfound = &outputs[i];
    if (is_pair(outputs)) {
        if (!name_record(record, outputs[0].name)) {
            outputs[0].error = ENAMETOOLONG;
            return cannot_write(outputs[0]);
        }
        hold_interruptions();
        const output_file* stuck = put_right_cut_off_run(outputs, record.data());
        release_interruptions();
        if (stuck != nullptr)
            return cannot_write(*stuck);
    }
    if (unfound != nullptr)
        return cannot_write(*unfound);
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
    for (output_file& out : outputs)
        if (!finish_output(out))
            return give_up(outputs, out);
    hold_interruptions();
    const bool replaced = put_in_place(outputs);
    release_interruptions();
    return replaced;
}

void remove_temporary_files()
{
    for (const output_file& out : current)
        remove_temporary_file(out);
}

}  // namespace romtext
