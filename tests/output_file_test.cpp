/*
 * Tests how an output is staged under a hidden temporary name beside its target and then put in
 * the target's place. Tests of the fixture find and open one output, write through its stdio
 * stream, and then either install or discard it, checking the target's text or mode, or the names
 * left in the folder. The last test needs no files: it checks the name builders at the edge of
 * their fixed buffers.
 */
#include "output_file.hpp"
#include "pair_plan.hpp"

#include "scratch_project.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using testing_support::names_in;
using testing_support::read_file;

class staged : public testing::Test {
protected:
    // Declared before path, whose initializer asks it for the folder: members are initialized in
    // the order of declaration.
    testing_support::scratch_project project;
    pair_writer::output_file out;
    std::string path = (project.work() / "out.txt").string();

    // The && stops at the first failure, so an output that find_output refuses is never opened.
    bool open(const std::string& name)
    {
        return pair_writer::find_output(out, name.c_str()) && pair_writer::open_output(out);
    }

    // Returns void because the ASSERT macros need it. A failed one leaves only this helper, and
    // the calling test goes on to its own checks. There is no flush_output here, so
    // replace_written must itself see to text still in the stream's buffer.
    void write_and_install(std::string_view text)
    {
        ASSERT_TRUE(open(path));
        std::fwrite(text.data(), 1, text.size(), out.file);
        ASSERT_EQ(pair_writer::replace_written(pair_writer::split_replaced({&out, 1})).outcome,
                  pair_writer::plan_outcome::done);
    }
};

TEST_F(staged, hidden_until_installed)
{
    testing_support::write_file(path, "old text that is longer than the new one");
    ASSERT_TRUE(open(path));
    std::fputs("new", out.file);
    ASSERT_TRUE(pair_writer::flush_output(out));
    EXPECT_EQ(names_in(project.work()).size(), 2U);  // the old file and a temporary one
    EXPECT_TRUE(names_in(project.work())[0].starts_with(".out.txt.tmp."));
    EXPECT_EQ(read_file(path), "old text that is longer than the new one");
    ASSERT_EQ(pair_writer::replace_written(pair_writer::split_replaced({&out, 1})).outcome,
              pair_writer::plan_outcome::done);
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(names_in(project.work()), std::vector<std::string>{"out.txt"});
}

TEST_F(staged, says_why_it_failed)
{
    const std::string missing = (project.root / "missing" / "out.txt").string();
    EXPECT_FALSE(open(missing));
    EXPECT_EQ(out.error, ENOENT);
    // A folder now has the target's own name, so the reason must change from ENOENT to EISDIR in
    // the same, reused output.
    std::filesystem::create_directory(path);
    EXPECT_FALSE(open(path));
    EXPECT_EQ(out.error, EISDIR);
    EXPECT_EQ(names_in(project.work()), std::vector<std::string>{"out.txt"});
}

TEST_F(staged, discarded_leaves_old)
{
    testing_support::write_file(path, "old");
    ASSERT_TRUE(open(path));
    std::fputs("new", out.file);
    pair_writer::discard_output(out);
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(names_in(project.work()), std::vector<std::string>{"out.txt"});
}

TEST_F(staged, whole_across_buffers)
{
    std::string expected;
    // Runs of 1 to 300 letters, the letter changing with each run. The two cycles, 300 and 26,
    // meet again only after 3900 runs, and about 2040 are enough here, so a lost, doubled or
    // swapped block changes the text.
    for (std::size_t i = 0; expected.size() < 300000; ++i)
        expected += std::string(1 + i % 300, static_cast<char>('a' + i % 26));
    write_and_install(expected);
    EXPECT_EQ(read_file(path), expected);
}

unsigned mode_of(const std::string& path)
{
    // The mask keeps the nine permission bits and drops the file type that st_mode also holds.
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
}

TEST_F(staged, keeps_old_permissions)
{
    for (const unsigned mode : {0640U, 0660U, 0600U}) {
        testing_support::write_file(path, "old");
        // Set by chmod, which the umask doesn't touch: a file created with 0660 under a umask of
        // 022 would get 0640.
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        write_and_install("new");
        EXPECT_EQ(mode_of(path), mode);
    }
}

// Made new as creat() makes a file under the umask.
TEST_F(staged, new_file_under_umask)
{
    for (const auto& [mask, mode] :
         {std::pair{022U, 0644U}, std::pair{002U, 0664U}, std::pair{077U, 0600U}}) {
        // Without this the file of the round before would be replaced, and its mode kept, instead
        // of a new one made. The modes expected are 0666 less the mask: 022 gives 0644.
        std::filesystem::remove(path);
        const mode_t earlier = umask(mask);
        write_and_install("new");
        // Put back before the check, since the umask belongs to the whole process and later tests
        // would inherit it.
        umask(earlier);
        EXPECT_EQ(mode_of(path), mode) << "umask " << mask;
    }
}

TEST_F(staged, bad_folder_or_name)
{
    const std::string missing = (project.root / "missing" / "out.txt").string();
    EXPECT_FALSE(open(missing));
    // Ends in a slash, so no file name is left after the folder.
    const std::string folder_only = project.work().string() + "/";
    EXPECT_FALSE(open(folder_only));
    const std::string too_long(5000, 'n');
    EXPECT_FALSE(open(too_long));
    EXPECT_TRUE(names_in(project.work()).empty());
}

}  // namespace

namespace {

// A hidden name beside a path, or a kept name after a temporary one, is at most
// PATH_MAX - 1 bytes and its NUL: the longest that fits is made whole, one byte more is
// refused, and nothing is written past the name (the sanitizers' build would see it).
TEST(hidden_name, at_the_length_limit)
{
    for (const std::string_view suffix : {pair_writer::temp_suffix, std::string_view{".pair"}}) {
        // With a PATH_MAX of 4096 and ".pair", this is 4089: the dot and the suffix bring the name
        // to 4095 bytes, and the NUL fills the last.
        const std::size_t longest = PATH_MAX - 2 - suffix.size();  // the path's, with the dot
        for (const std::size_t length : {longest - 1, longest, longest + 1, longest + 2}) {
            SCOPED_TRACE(std::string{suffix} + ", a path of " + std::to_string(length));
            const std::string path = "d/" + std::string(length - 2, 'n');
            paths::path_name hidden;
            // Leaves no NUL in the buffer, so the comparison below holds only if the call ends the
            // name itself.
            hidden.fill('*');
            const bool made = pair_writer::name_hidden_beside(hidden, path.c_str(), suffix);
            EXPECT_EQ(made, length <= longest);
            if (made) {
                EXPECT_EQ(std::string{hidden.data()}, "d/." + path.substr(2) + std::string{suffix});
            }
        }
    }
    // One more than for a hidden name with a suffix as long, as no dot is added here.
    const std::size_t longest = PATH_MAX - 1 - pair_writer::kept_suffix.size();
    for (const std::size_t length : {longest - 1, longest, longest + 1}) {
        SCOPED_TRACE("a temporary name of " + std::to_string(length));
        const std::string temp(length, 't');
        paths::path_name kept;
        const bool made = pair_writer::name_kept(kept, temp.c_str());
        EXPECT_EQ(made, length <= longest);
        if (made) {
            EXPECT_EQ(std::string{kept.data()}, temp + std::string{pair_writer::kept_suffix});
        }
    }
}

}  // namespace
