#include "outputs.hpp"

#include "folder_lock.hpp"
#include "interruptions.hpp"
#include "pair_plan.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pair_writer {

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
constexpr const char* left_behind_line =
    "The new outputs are in place; the next run removes what this one left\n";

// This run's outputs, whose temporary files an interruption removes.
std::span<output_file> current;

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

// Whether a hidden file that this run meant to remove stays.
bool anything_left(std::span<const output_file> outputs)
{
    return the_pair_record().left.error != 0 ||
           std::any_of(outputs.begin(), outputs.end(),
                       [](const output_file& out) { return out.left.error != 0; });
}

void say_left(const left_file& left)
{
    if (left.error != 0)
        std::printf("Can't remove %s: %s\n", left.path.data(), std::strerror(left.error));
}

// What this run meant to remove and could not, each named: true when there is none.
bool say_left_behind(std::span<const output_file> outputs, bool in_place)
{
    if (!anything_left(outputs))
        return true;
    for (const output_file& out : outputs)
        say_left(out.left);
    say_left(the_pair_record().left);
    if (in_place)
        std::fputs(left_behind_line, stdout);
    return false;
}

// The run's end, whatever it is: what stays behind said, the lock let go.
bool end_run(std::span<const output_file> outputs, bool succeeded)
{
    succeeded = say_left_behind(outputs, succeeded) && succeeded;
    release_folders();
    return succeeded;
}

// What the plan left, said: true when every output is in place.
bool report_plan(std::span<output_file> outputs, const plan_result& plan)
{
    switch (plan.outcome) {
    case plan_outcome::done:
        return true;
    case plan_outcome::unchanged:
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
bool report_repair(std::span<output_file> outputs, const repair_result& repaired)
{
    switch (repaired.done) {
    case repair::nothing:
        return !anything_left(outputs);  // what is left is said as the run ends
    case repair::refused:
        std::printf("Can't write %s: %s is not a record of this user's\n", outputs[0].name,
                    the_pair_record().path.data());
        return false;
    case repair::failed:
        return report_plan(outputs, repaired.plan);
    default:
        if (anything_left(outputs))
            return false;
        for (const repair_warning& warning : repair_warnings)
            if (warning.done == repaired.done)
                std::fputs(warning.line, stdout);
        return true;
    }
}

// Opens an output; a FIFO that no program reads yet is waited for with the signals let
// in, so that Ctrl-C ends the wait with nothing changed.
bool open_each(output_file& out)
{
    if (open_output(out))
        return true;
    if (!out.special || out.error != ENXIO)
        return false;
    std::printf("waiting for a program to read %s\n", out.name);
    std::fflush(stdout);
    out.error = 0;
    release_interruptions();
    const bool opened = open_output(out, true);
    hold_interruptions();
    return opened;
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
        if (!name_pair_record(outputs[0].name)) {
            outputs[0].error = ENAMETOOLONG;
            return cannot_write(outputs[0]);
        }
        if (!lock_folders(outputs, the_pair_record().path.data()))
            return cannot_write(outputs[0]);
        // A cut-off run is put right before an output that can't be found is reported:
        // that needs only the record.
        hold_interruptions();
        const repair_result repaired = put_right_cut_off_run(outputs);
        release_interruptions();
        if (!report_repair(outputs, repaired))
            return end_run(outputs, false);
    }
    find_outputs(outputs);
    for (const output_file& out : outputs)
        if (out.error != 0)
            return end_run(outputs, cannot_write(out));
    if (!are_distinct(outputs))
        return end_run(outputs, false);
    // Held, so that an interruption finds every temporary file named once it exists.
    hold_interruptions();
    current = outputs;
    for (output_file& out : outputs)
        if (!open_each(out)) {
            release_interruptions();
            return end_run(outputs, give_up(outputs, out));
        }
    release_interruptions();
    errno = 0;  // the first write that fails leaves its own
    return true;
}

bool replace_outputs(std::span<output_file> outputs)
{
    // A special file's text goes out before the signals are held: a FIFO's reader may
    // take its time.
    for (output_file& out : outputs)
        if (out.special && !flush_output(out))
            return end_run(outputs, give_up(outputs, out));
    hold_interruptions();
    const plan_result plan = replace_written(outputs);
    release_interruptions();
    return end_run(outputs, report_plan(outputs, plan));
}

void remove_temporary_files()
{
    for (const output_file& out : current)
        remove_temporary_file(out);
    remove_lock_files();
}

}  // namespace pair_writer
