// A run cut off (SIGKILL, a power cut) while it puts its pair in place leaves one of a
// few states; the next run finishes the pair or puts the earlier one back, says so in
// one warning line, and leaves nothing hidden. Each state is made here as the run makes
// it, step by step, and then left.
#include "cut_off_run.hpp"

#include "scratch_project.hpp"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::write_file;

enum class got_to {
    written,              // both temporary files complete, no record yet
    recorded,             // the record on the disk, nothing renamed
    define_in_place,      // the define file exchanged into place
    define_linked_aside,  // in place where names can't be exchanged: the old one linked aside
    both_in_place,        // the ROM image too
    kept_files_dropped,   // the replaced files removed, the record not yet
};

enum class then { nothing, rom_image_lost, record_cut_short };

struct cut_off_case {
    const char* name;
    got_to step;
    then damage;
    bool define_before;  // a define file was in place before the run
    const char* warning;
    bool new_pair;  // the pair the next run finds in place: the cut-off run's, or the one before
};

void PrintTo(const cut_off_case& c, std::ostream* os)
{
    *os << c.name;
}

const char* const finished = "warning: the outputs of an earlier run that did not finish are now in place\n";
const char* const put_back =
    "warning: an earlier run that did not finish is undone: the outputs before it are back in place\n";
const char* const removed =
    "warning: the temporary files of an earlier run that did not finish are removed\n";

const cut_off_case cut_off_cases[] = {
    {"while_writing", got_to::written, then::nothing, true, removed, false},
    {"recorded", got_to::recorded, then::nothing, true, finished, true},
    {"define_in_place", got_to::define_in_place, then::nothing, true, finished, true},
    {"define_linked_aside", got_to::define_linked_aside, then::nothing, true, finished, true},
    {"both_in_place", got_to::both_in_place, then::nothing, true, finished, true},
    {"kept_files_dropped", got_to::kept_files_dropped, then::nothing, true, finished, true},
    {"first_define", got_to::define_in_place, then::nothing, false, finished, true},
    {"record_cut_short", got_to::recorded, then::record_cut_short, true, removed, false},
    {"rom_lost_recorded", got_to::recorded, then::rom_image_lost, true, put_back, false},
    {"rom_lost_define_in", got_to::define_in_place, then::rom_image_lost, true, put_back, false},
    {"rom_lost_linked", got_to::define_linked_aside, then::rom_image_lost, true, put_back, false},
    {"rom_lost_new_define", got_to::define_in_place, then::rom_image_lost, false, put_back, false},
};

class cut_off : public testing::TestWithParam<cut_off_case> {
protected:
    testing_support::scratch_project project;
    std::string define = project.define_file().string();
    std::string rom_image = project.rom_image().string();
    std::array<romtext::output_file, 2> outputs;
    romtext::record_name record{};

    void write_output(romtext::output_file& out, const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(romtext::find_output(out, name.c_str()));
        ASSERT_TRUE(romtext::open_output(out));
        std::fputs(text.c_str(), out.file);
        ASSERT_TRUE(romtext::finish_output(out));
    }

    // The steps of a run up to step, and no further.
    void run_until(got_to step)
    {
        ASSERT_TRUE(romtext::name_record(record, define.c_str()));
        write_output(outputs[0], define, "`define MEMSIZE_1KSPS\n");
        write_output(outputs[1], rom_image, "the new ROM image\n");
        if (step == got_to::written)
            return;
        ASSERT_EQ(romtext::write_record(outputs, record.data()), 0);
        if (step == got_to::recorded)
            return;
        if (step == got_to::define_linked_aside) {
            romtext::output_file& out = outputs[0];
            const std::string kept = std::string{out.temp_path.data()} + std::string{romtext::kept_suffix};
            if (fs::exists(define)) {
                ASSERT_EQ(link(define.c_str(), kept.c_str()), 0);
            }
            ASSERT_EQ(std::rename(out.temp_path.data(), define.c_str()), 0);
            return;
        }
        ASSERT_TRUE(romtext::install_output(outputs[0], true));
        if (step == got_to::define_in_place)
            return;
        ASSERT_TRUE(romtext::install_output(outputs[1], false));
        if (step == got_to::both_in_place)
            return;
        romtext::drop_kept(outputs[0]);
        romtext::drop_kept(outputs[1]);
    }
};

TEST_P(cut_off, run)
{
    const cut_off_case& c = GetParam();
    if (c.define_before)
        write_file(define, "`define MEMSIZE_4KSPS\n");
    write_file(rom_image, "the earlier ROM image\n");
    run_until(c.step);
    if (c.damage == then::rom_image_lost)
        fs::remove(outputs[1].temp_path.data());
    if (c.damage == then::record_cut_short)
        fs::resize_file(record.data(), fs::file_size(record.data()) - 3);

    // The next run, which finds its outputs under the same names.
    std::array<romtext::output_file, 2> next;
    ASSERT_TRUE(romtext::find_output(next[0], define.c_str()));
    ASSERT_TRUE(romtext::find_output(next[1], rom_image.c_str()));
    testing::internal::CaptureStdout();
    const romtext::output_file* stuck = romtext::put_right_cut_off_run(next, record.data());
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.warning);
    EXPECT_EQ(stuck, nullptr);

    if (c.new_pair) {
        EXPECT_EQ(read_file(define), "`define MEMSIZE_1KSPS\n");
        EXPECT_EQ(read_file(rom_image), "the new ROM image\n");
    } else {
        EXPECT_EQ(fs::exists(define), c.define_before);
        if (c.define_before) {
            EXPECT_EQ(read_file(define), "`define MEMSIZE_4KSPS\n");
        }
        EXPECT_EQ(read_file(rom_image), "the earlier ROM image\n");
    }
    const std::vector<std::string> define_folder = c.define_before || c.new_pair
                                                       ? std::vector<std::string>{"define_memsize.v"}
                                                       : std::vector<std::string>{};
    EXPECT_EQ(names_in(project.root / "src/fpga"), define_folder);
    EXPECT_EQ(names_in(project.root / "megawizard1"), std::vector<std::string>{"altmem_rom1.mif"});
}

INSTANTIATE_TEST_SUITE_P(pair, cut_off, testing::ValuesIn(cut_off_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

// A run after a whole one finds nothing to put right, and says nothing: a file named
// like a temporary one but not beside its output, or a user's own hidden file beside it,
// stays.
TEST(cut_off_none, says_nothing)
{
    testing_support::scratch_project project;
    write_file(project.define_file(), "`define MEMSIZE_4KSPS\n");
    write_file(project.work() / ".define_memsize.v.tmp.AbCdEf", "not beside its output");
    write_file(project.root / "src/fpga/.define_memsize.v.backup", "a user's own");
    const std::string define = project.define_file().string();
    const std::string rom_image = project.rom_image().string();
    std::array<romtext::output_file, 2> next;
    romtext::record_name record{};
    ASSERT_TRUE(romtext::name_record(record, define.c_str()));
    ASSERT_TRUE(romtext::find_output(next[0], define.c_str()));
    ASSERT_TRUE(romtext::find_output(next[1], rom_image.c_str()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(romtext::put_right_cut_off_run(next, record.data()), nullptr);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(names_in(project.work()), std::vector<std::string>{".define_memsize.v.tmp.AbCdEf"});
    EXPECT_EQ(names_in(project.root / "src/fpga"),
              (std::vector<std::string>{".define_memsize.v.backup", "define_memsize.v"}));
}

}  // namespace
