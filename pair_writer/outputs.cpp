#include "outputs.hpp"

#include "folder_lock.hpp"
#include "interruptions.hpp"
#include "pair_plan.hpp"
#include "say.hpp"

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
// What becomes of what a run meant to remove and could not: a pair's next run removes
// the user's leftovers beside its outputs; a single output's run looks for none.
struct left_behind_line {
    bool pair;
    bool in_place;
    const char* line;
};
constexpr std::array<left_behind_line, 4> left_behind_lines{{
    {true, true, "The new outputs are in place; the next run removes what this one left\n"},
    {true, false, "Nothing was put in place; the next run removes what this one left\n"},
    {false, true, "The new output is in place; what this run left stays until it is removed\n"},
    {false, false, "Nothing was put in place; what this run left stays until it is removed\n"},
}};

// How a run ends: its outputs put in place, given up by the program, refused (a step of
// the run failed, and said why, nothing in place), or stuck half way (said, the record
// left for the next run).
enum class run_end { in_place, given_up, refused, stuck };

// The transaction's state: closed before open_outputs and after the run's end.
enum class run_state { closed, open };
run_state state = run_state::closed;

// This run's outputs, whose temporary files an interruption removes, and those of them
// it replaces, split once they are looked at.
std::span<output_file> current;
replaced_outputs replaced;

bool is_pair(std::span<const output_file> outputs)
{
    return outputs.size() > 1;
}

bool cannot_write(const output_file& out)
{
    std::printf("Can't write %s: %s\n", command_line::shown_name(out.name),
                out.reason != nullptr ? out.reason : std::strerror(out.error));
    return false;
}

bool cannot_put_back(const output_file& out)
{
    std::printf("Can't put back %s: %s", command_line::shown_name(out.name),
                out.reason != nullptr ? out.reason : std::strerror(out.error));
    if (out.kept_path[0] != '\0')
        std::printf("; the earlier one is kept in %s", command_line::shown_name(out.kept_path.data()));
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

// A lock file of the user's that could not be removed as the run ended.
left_file lock_left;

// Whether a hidden file that this run meant to remove stays.
bool anything_left(std::span<const output_file> outputs)
{
    return the_pair_record().left.error != 0 || lock_left.error != 0 ||
           std::any_of(outputs.begin(), outputs.end(),
                       [](const output_file& out) { return out.left.error != 0; });
}

void say_left(const left_file& left)
{
    if (left.error != 0)
        std::printf("Can't remove %s: %s\n", command_line::shown_name(left.path.data()),
                    std::strerror(left.error));
}

// What this run meant to remove and could not, each named, and what becomes of it: true
// when there is none.
bool say_left_behind(std::span<const output_file> outputs, run_end how)
{
    if (!anything_left(outputs))
        return true;
    for (const output_file& out : outputs)
        say_left(out.left);
    say_left(the_pair_record().left);
    say_left(lock_left);
    for (const left_behind_line& left : left_behind_lines)
        if (how != run_end::stuck && left.pair == is_pair(outputs) &&
            left.in_place == (how == run_end::in_place))
            std::fputs(left.line, stdout);
    return false;
}

// The run's end, whatever it is: the lock let go, what stays behind said, the folders
// the walk opened closed. True where it is put in place, or given up, with nothing left.
bool end_run(std::span<output_file> outputs, run_end how)
{
    release_folders(lock_left);
    const bool succeeded = say_left_behind(outputs, how) && how != run_end::refused;
    hold_interruptions();
    current = {};
    for (output_file& out : outputs)
        close_output_folder(out);
    pair_record& record = the_pair_record();
    if (record.folder >= 0)
        close(record.folder);
    record.folder = -1;
    state = run_state::closed;
    release_interruptions();
    return succeeded;
}

// A call in the wrong state of the transaction: said of the first output where it has
// its name already, and nothing else is touched.
bool out_of_turn(std::span<output_file> outputs)
{
    if (!outputs.empty() && outputs[0].name != nullptr) {
        outputs[0].error = EINVAL;
        cannot_write(outputs[0]);
    }
    return false;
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
        note_not_a_record(outputs[0], the_pair_record());
        return cannot_write(outputs[0]);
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

// Opens an output; a FIFO that no program reads yet (the one open that fails with ENXIO)
// is waited for with the signals let in, so that Ctrl-C ends the wait with nothing
// changed.
bool open_each(output_file& out)
{
    if (open_output(out))
        return true;
    if (out.error != ENXIO)
        return false;
    std::printf("waiting for a program to read %s\n", command_line::shown_name(out.name));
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
    const char* const leaf_a = paths::leaf_of(a.path.data());
    const char* const leaf_b = paths::leaf_of(b.path.data());
    return (same_folder(a, b) && std::strcmp(leaf_a, leaf_b) == 0) ||
           (fstatat(a.folder, leaf_a, &sa, AT_SYMLINK_NOFOLLOW) == 0 &&
            fstatat(b.folder, leaf_b, &sb, AT_SYMLINK_NOFOLLOW) == 0 && sa.st_dev == sb.st_dev &&
            sa.st_ino == sb.st_ino);
}

// The record's folder, beside the first output as the program names it, walked as the
// outputs are. Where it can't be, the first output has the reason.
void open_record_folder(output_file& first)
{
    pair_record& record = the_pair_record();
    paths::path_name folder;
    paths::path_name walked;
    if (!name_pair_record(first.name) || !paths::folder_of(folder, first.name)) {
        first.error = ENAMETOOLONG;
        return;
    }
    // Where the walk to the first output met no link, its folder is the record's.
    if (first.folder >= 0 && std::strcmp(first.path.data(), first.name) == 0) {
        record.folder = openat(first.folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (record.folder >= 0)
            return;
    }
    const paths::followed_path found = paths::open_folder(walked, folder.data());
    if (found.end == paths::link_end::found) {
        record.folder = found.folder;
        return;
    }
    if (first.error == 0) {
        first.error = found.error;
        if (found.end == paths::link_end::refused) {
            paths::describe_refused_link(first.reason_text, found.refused);
            first.reason = first.reason_text.data();
        }
    }
}

// The replaced outputs are distinct files: a special file is written as often as named.
bool are_distinct(std::span<output_file> outputs)
{
    for (std::size_t j = 1; j < replaced.count; ++j)
        for (std::size_t i = 0; i < j; ++i)
            if (is_same_file(*replaced.files[i], *replaced.files[j])) {
                std::snprintf(same_file_reason.data(), same_file_reason.size(), "the same file as %s",
                              command_line::shown_name(replaced.files[i]->name));
                replaced.files[j]->reason = same_file_reason.data();
                return give_up(outputs, *replaced.files[j]);
            }
    return true;
}

}  // namespace

bool open_outputs(std::span<output_file> outputs, std::span<const char* const> names)
{
    if (state != run_state::closed || outputs.size() != names.size())
        return out_of_turn(outputs);
    if (outputs.size() > most_outputs) {
        // More than the lock and the record hold: refused, said of the first.
        outputs[0].name = names[0];
        return out_of_turn(outputs);
    }
    state = run_state::open;
    lock_left = {};
    hold_interruptions();
    current = outputs;
    on_interruption(remove_temporary_files);
    release_interruptions();
    for (std::size_t i = 0; i < outputs.size(); ++i)
        find_output(outputs[i], names[i]);
    replaced = split_replaced(outputs);
    if (is_pair(outputs)) {
        // Where it can't be opened there is no record to read: the first output's error
        // says why, once the lock is taken.
        open_record_folder(outputs[0]);
        if (!lock_folders(replaced, the_pair_record())) {
            cannot_write(outputs[0]);
            return end_run(outputs, run_end::refused);
        }
        // A cut-off run is put right before an output that can't be found is reported:
        // that needs only the record.
        hold_interruptions();
        const repair_result repaired = put_right_cut_off_run(replaced);
        release_interruptions();
        if (!report_repair(outputs, repaired))
            return end_run(outputs, run_end::refused);
        for (output_file& out : outputs)
            start_afresh(out);
        replaced = split_replaced(outputs);
    }
    for (const output_file& out : outputs)
        if (out.error != 0) {
            cannot_write(out);
            return end_run(outputs, run_end::refused);
        }
    if (!are_distinct(outputs))
        return end_run(outputs, run_end::refused);
    // Held, so that an interruption finds every temporary file named once it exists.
    hold_interruptions();
    for (output_file& out : outputs)
        if (!open_each(out)) {
            release_interruptions();
            give_up(outputs, out);
            return end_run(outputs, run_end::refused);
        }
    release_interruptions();
    errno = 0;  // the first write that fails leaves its own
    return true;
}

bool abandon_outputs(std::span<output_file> outputs)
{
    if (state != run_state::open)
        return out_of_turn(outputs);
    hold_interruptions();
    for (output_file& out : outputs)
        discard_output(out);
    release_interruptions();
    return end_run(outputs, run_end::given_up);
}

void output_done(output_file& out)
{
    if (state == run_state::open)
        flush_output(out);
}

bool replace_outputs(std::span<output_file> outputs)
{
    if (state != run_state::open || outputs.data() != current.data() || outputs.size() != current.size())
        return out_of_turn(outputs);
    // Every byte goes out before the signals are held, as a FIFO's reader may take its
    // time; a file written in place is then done with.
    for (output_file& out : outputs)
        if (!flush_output(out) || (!is_replaced(replaced, out) && !sync_output(out))) {
            give_up(outputs, out);
            return end_run(outputs, run_end::refused);
        }
    hold_interruptions();
    const plan_result plan = replace_written(replaced);
    release_interruptions();
    const bool reported = report_plan(outputs, plan);
    const bool in_place = plan.outcome == plan_outcome::done || plan.outcome == plan_outcome::not_durable;
    const run_end how = in_place                              ? run_end::in_place
                        : plan.outcome == plan_outcome::stuck ? run_end::stuck
                                                              : run_end::refused;
    return end_run(outputs, how) && reported;
}

void remove_temporary_files()
{
    for (const output_file& out : current)
        remove_temporary_file(out);
    remove_lock_files();
}

}  // namespace pair_writer
