/*
 * Checks that an output file appears under its name only when complete. Text goes from
 * stage_output, which opens a hidden temporary file in the target's folder, through write_text or
 * the pair output_room and output_done, to finish_output and then install_output, which puts it in
 * the old file's place; discard_output drops it instead. Each test works on a fresh scratch folder
 * and looks at the folder's names and the target's bytes between these steps.
 */
#include "staged_output.hpp"

#include "scratch_project.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using testing_support::names_in;
using testing_support::read_file;

class staged_output_file : public testing::Test {
protected:
    // Declared before path, whose initializer calls project.work(): members are initialized in the
    // order of declaration.
    testing_support::scratch_project project;
    std::unique_ptr<romtext::staged_output> out = std::make_unique<romtext::staged_output>();
    std::string path = (project.work() / "out.txt").string();
};

TEST_F(staged_output_file, is_hidden_until_installed_then_replaces_the_old_file)
{
    // Longer than the new text, so that writing over it in place would leave a tail to see.
    testing_support::write_file(path, "old text that is longer than the new one");
    ASSERT_TRUE(romtext::stage_output(*out, path.c_str()));
    romtext::write_text(*out, "new");
    EXPECT_EQ(names_in(project.work()).size(), 2U);  // the old file and a temporary one
    // Index 0 relies on names_in listing the name with the leading dot before out.txt.
    EXPECT_TRUE(names_in(project.work())[0].starts_with(".out.txt."));
    ASSERT_TRUE(romtext::finish_output(*out));
    // Finishing alone must not touch the target; only installing does.
    EXPECT_EQ(read_file(path), "old text that is longer than the new one");
    ASSERT_TRUE(romtext::install_output(*out));
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(names_in(project.work()), std::vector<std::string>{"out.txt"});
}

TEST_F(staged_output_file, discarded_leaves_the_old_file_and_no_temporary)
{
    testing_support::write_file(path, "old");
    ASSERT_TRUE(romtext::stage_output(*out, path.c_str()));
    romtext::write_text(*out, "new");
    romtext::discard_output(*out);
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(names_in(project.work()), std::vector<std::string>{"out.txt"});
}

TEST_F(staged_output_file, keeps_every_byte_across_many_buffers)
{
    // Pieces of every length from 1 to 300, by both ways of writing, past several
    // buffers' worth; each piece's bytes say where they belong.
    std::string expected;
    ASSERT_TRUE(romtext::stage_output(*out, path.c_str()));
    // Even rounds have odd lengths and 300 is even, so write_text gets the odd lengths and
    // output_room the even ones. The letter changes every round, so neighbouring pieces differ and
    // a lost or misplaced one shows.
    for (std::size_t round = 0; expected.size() < 5 * romtext::output_buffer_size; ++round) {
        const std::size_t length = 1 + round % 300;
        const std::string piece(length, static_cast<char>('a' + round % 26));
        if (round % 2 == 0) {
            romtext::write_text(*out, piece);
        } else {
            char* p = romtext::output_room(*out, length);
            // std::copy returns the end of what it wrote, which tells output_done how much of the
            // room was used.
            romtext::output_done(*out, std::copy(piece.begin(), piece.end(), p));
        }
        expected += piece;
    }
    ASSERT_TRUE(romtext::finish_output(*out));
    ASSERT_TRUE(romtext::install_output(*out));
    EXPECT_EQ(read_file(path), expected);
}

TEST_F(staged_output_file, keeps_the_permissions_of_the_file_it_replaces)
{
    testing_support::write_file(path, "old");
    // Set by chmod, which the umask does not alter, so 0640 is exact.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(romtext::stage_output(*out, path.c_str()));
    ASSERT_TRUE(romtext::finish_output(*out));
    ASSERT_TRUE(romtext::install_output(*out));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640U);
}

TEST_F(staged_output_file, cannot_be_staged_in_a_missing_folder_or_without_a_name)
{
    const std::string missing = (project.root / "missing" / "out.txt").string();
    EXPECT_FALSE(romtext::stage_output(*out, missing.c_str()));
    // The trailing slash leaves no file name after the folder.
    const std::string folder_only = project.work().string() + "/";
    EXPECT_FALSE(romtext::stage_output(*out, folder_only.c_str()));
    // Longer than the 255 bytes that Linux's usual file systems allow a name.
    const std::string too_long(5000, 'n');
    EXPECT_FALSE(romtext::stage_output(*out, too_long.c_str()));
    // A refused attempt on this folder must not leave a temporary file behind.
    EXPECT_TRUE(names_in(project.work()).empty());
}

}  // namespace
