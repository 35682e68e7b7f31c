// The walk of a name that every program opens its inputs by: what it opens, and the
// reason it gives (in errno) for what it doesn't, for names as users type them.
#include "path_walk.hpp"

#include "scratch_project.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::scratch_project;
using testing_support::write_file;

struct input_case {
    const char* name;
    std::string path;  // from the project's top
    int error;         // 0 where it opens
    int length = 0;    // the whole name's, made so by "./" steps before the last
};

void PrintTo(const input_case& c, std::ostream* os)
{
    *os << c.name;
}

const std::string longest_step(255, 'n');

const input_case input_cases[] = {
    {"file", "work/data.txt", 0},
    {"through_own_link", "work/link.txt", 0},
    {"through_folder_link", "folder_link/data.txt", 0},
    {"step_of_255_bytes", "work/" + longest_step, 0},
    {"step_of_256_bytes", "work/" + longest_step + "n", ENAMETOOLONG},
    {"missing", "work/none.txt", ENOENT},
    {"missing_folder", "none/data.txt", ENOENT},
    {"file_as_folder", "work/data.txt/", ENOTDIR},
    {"file_on_the_way", "work/data.txt/more", ENOTDIR},
    {"link_as_folder", "work/link.txt/", ENOTDIR},
    {"folder", "work", EISDIR},
    {"folder_with_slash", "work/", EISDIR},
    {"dangling_link", "work/dangling.txt", ENOENT},
    {"link_loop", "work/loop.txt", ELOOP},
    // A name of PATH_MAX bytes or more is no path, the room for its end counted: its
    // steps "./" to make it so long.
    {"path_max_less_1", "work/data.txt", 0, PATH_MAX - 1},
    {"path_max", "work/data.txt", ENAMETOOLONG, PATH_MAX},
};

class input : public testing::TestWithParam<input_case> {};

TEST_P(input, opens)
{
    const input_case& c = GetParam();
    const scratch_project project;
    write_file(project.work() / "data.txt", "8000\n");
    write_file(project.work() / longest_step, "8000\n");
    fs::create_symlink("data.txt", project.work() / "link.txt");
    fs::create_symlink("work", project.root / "folder_link");
    fs::create_symlink("none.txt", project.work() / "dangling.txt");
    fs::create_symlink("loop.txt", project.work() / "loop.txt");
    std::string name = (project.root / c.path).string();
    if (c.length > 0) {
        const std::string leaf = fs::path{c.path}.filename().string();
        const std::size_t fill = static_cast<std::size_t>(c.length) - name.size();
        std::string steps;
        for (std::size_t i = 0; i < fill / 2; ++i)
            steps += "./";
        if (fill % 2 != 0)
            steps += "/";
        name.insert(name.size() - leaf.size(), steps);
        ASSERT_EQ(name.size(), static_cast<std::size_t>(c.length));
    }
    paths::followed_path followed;
    errno = 0;
    std::FILE* in = paths::open_input(name.c_str(), followed);
    const int error = errno;
    if (in != nullptr)
        std::fclose(in);
    EXPECT_EQ(in != nullptr, c.error == 0);
    if (c.error != 0) {
        EXPECT_EQ(error, c.error) << std::strerror(error);
        EXPECT_EQ(followed.end, paths::link_end::failed);
    }
    EXPECT_EQ(followed.folder, -1);  // nothing of the walk's left open
}

INSTANTIATE_TEST_SUITE_P(walk, input, testing::ValuesIn(input_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// No descriptor is left open on any way out of the walk: a thousand walks, each way,
// leave the lowest free descriptor where it was.
TEST(walk, leaves_nothing_open)
{
    const scratch_project project;
    write_file(project.work() / "data.txt", "8000\n");
    fs::create_symlink("data.txt", project.work() / "link.txt");
    const int before = dup(0);
    close(before);
    for (const char* name : {"data.txt", "link.txt", "data.txt/", "none.txt", "."}) {
        const std::string path = (project.work() / name).string();
        for (int i = 0; i < 1000; ++i) {
            paths::followed_path followed;
            if (std::FILE* in = paths::open_input(path.c_str(), followed))
                std::fclose(in);
        }
    }
    const int after = dup(0);
    close(after);
    EXPECT_EQ(after, before);
}

}  // namespace
