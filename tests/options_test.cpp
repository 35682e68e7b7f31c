// Every program's help and usage within 80 columns, as a terminal shows them: the help
// builder wraps a long synopsis under its first word and a long text at its spaces.
// romweave's usage is the one exception: its two lines are its own, word for word.
// And the options of the programs that have them, as Unix tools read them: anywhere
// among the files, exactly as named, "--" before a file whose name starts with "-".
#include "scratch_project.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::lines_of;
namespace fs = std::filesystem;
using testing_support::ramp_text;
using testing_support::read_file;
using testing_support::run_in;
using testing_support::scratch_project;
using testing_support::write_file;

TEST(help, within_80_columns)
{
    const scratch_project project;
    for (const std::string program : {SAMPGEN, PAIRGEN, ROMWEAVE, WAVTEXT, ROMDUMP, ROMPLOT, ROMCHECK}) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--help"}, {}}) {
            SCOPED_TRACE(program + (args.empty() ? "" : " " + args[0]));
            const auto run = run_in(project.work(), program, args, {.errors_too = true});
            const std::vector<std::string> lines = lines_of(run.out);
            ASSERT_FALSE(lines.empty());
            EXPECT_TRUE(lines[0].starts_with("usage: ") || lines[0].starts_with("Please enter")) << lines[0];
            for (const std::string& line : lines) {
                if (line.starts_with("The valid full name of file"))
                    continue;  // romweave's own usage, as it stands
                EXPECT_LE(line.size(), 80U) << line;
            }
        }
    }
}

// The viewers' usage goes to standard error, as every message of theirs: their
// standard output is what they show.
TEST(help, viewers_usage_on_standard_error)
{
    const scratch_project project;
    for (const std::string program : {ROMDUMP, ROMPLOT, ROMCHECK}) {
        SCOPED_TRACE(program);
        const auto run = run_in(project.work(), program, {});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run_in(project.work(), program, {}, {.errors_too = true}).out.starts_with("usage: "));
    }
}

// The longest synopsis: wrapped under its first word, the text below it in the column
// of the common options' texts.
TEST(help, long_synopsis_wrapped)
{
    const scratch_project project;
    const auto run = run_in(project.work(), ROMCHECK, {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "usage: romcheck [--json] [--vcd] [--signal NAMES (--clock NAME | --every N)\n"
              "                [--from TIME]] [--bits HI:LO] ROM CAPTURE [DEFINE]\n"
              "                            say what the data path did to the ROM's samples on\n"
              "                            their way to CAPTURE (- for standard input): a\n"
              "                            sample text file, or a VCD (a name ending in .vcd,\n"
              "                            or any with --vcd) with --signal (a vector, or 1-bit\n"
              "                            signals bit 0 first, comma-separated) sampled on the\n"
              "                            rising edges of --clock or each N time units, from\n"
              "                            time TIME on; --bits for a capture of ROM bits HI\n"
              "                            down to LO only; ROM is a ROM image (with DEFINE) or\n"
              "                            a sample text file; --json for a script\n"
              "       romcheck --help, -h  show this help\n"
              "       romcheck --version   show the version\n"
              "The manual page, man romcheck, tells the findings, the JSON keys, the messages\n"
              "and the exit status.\n");
    const auto usage = run_in(project.work(), ROMCHECK, {}, {.errors_too = true});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out,
              "usage: romcheck [--json] [--vcd] [--signal NAMES (--clock NAME | --every N)\n"
              "                [--from TIME]] [--bits HI:LO] ROM CAPTURE [DEFINE]\n");
}

// A WAV file of 16-bit samples, mono, at 48 kHz: 128 of them, 8000 to 807f.
std::string ramp_sound()
{
    std::string samples;
    for (unsigned i = 0; i < 128; ++i)
        samples += {static_cast<char>(i), '\0'};
    return testing_support::wav_file(48000, {samples});
}

struct options_case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string said;                    // all it says, both streams; "" where the run is compared instead
    std::vector<std::string> same_as{};  // the arguments of a run that gives the same
};

TEST(options, read_as_unix_tools_read_them)
{
    const std::string romplot_usage =
        "usage: romplot [--signed | --centred] [--full] [--seam] [--spectrum [--rate HZ]\n"
        "               [--log] | --figures [--rate HZ]] [--from N] [--to M] FILE\n"
        "               [DEFINE] > rom.svg\n";
    const scratch_project project;
    write_file(project.work() / "rom.txt", ramp_text(0x8000, 128));
    write_file(project.work() / "-rom.txt", ramp_text(0x8000, 128));
    write_file(project.work() / "capture.txt", ramp_text(0x8000, 128));
    write_file(project.work() / "tone.wav", ramp_sound());
    write_file(project.work() / "-tone.wav", ramp_sound());
    write_file(project.work() / "rom.mif", "WIDTH=256;\nDEPTH=8192;\nCONTENT BEGIN\nEND;\n");
    const std::vector<options_case> cases{
        {"unknown", ROMPLOT, {"--ful", "rom.txt"}, 2, "romplot: no option --ful (romplot --help)\n"},
        {"unknown_after", ROMPLOT, {"rom.txt", "--ful"}, 2, "romplot: no option --ful (romplot --help)\n"},
        {"version_like", ROMPLOT, {"--versionx"}, 2, "romplot: no option --versionx (romplot --help)\n"},
        {"short_unknown", ROMPLOT, {"-f", "rom.txt"}, 2, "romplot: no option -f (romplot --help)\n"},
        {"prefix_of_words",
         ROMDUMP,
         {"--word", "rom.mif"},
         2,
         "romdump: no option --word (romdump --help)\n"},
        {"wavtext_unknown",
         WAVTEXT,
         {"--chanel", "1", "tone.wav", "tone"},
         2,
         "wavtext: no option --chanel (wavtext --help)\n"},
        {"wavtext_no_value",
         WAVTEXT,
         {"tone.wav", "tone", "--channel"},
         2,
         "wavtext: --channel needs a value\n"},
        {"too_many_files", ROMPLOT, {"rom.txt", "rom.txt", "rom.txt"}, 2, romplot_usage},
        {"help_anywhere", ROMPLOT, {"rom.txt", "--help"}, 0, "", {"--help"}},
        {"version_anywhere", ROMCHECK, {"rom.txt", "--version"}, 0, "", {"--version"}},
        {"flags_after", ROMPLOT, {"rom.txt", "--full", "--signed"}, 0, "", {"--signed", "--full", "rom.txt"}},
        {"json_after",
         ROMCHECK,
         {"rom.txt", "capture.txt", "--json"},
         0,
         "",
         {"--json", "rom.txt", "capture.txt"}},
        {"json_between",
         ROMCHECK,
         {"rom.txt", "--json", "capture.txt"},
         0,
         "",
         {"--json", "rom.txt", "capture.txt"}},
        {"dash_dash", ROMCHECK, {"--", "-rom.txt", "capture.txt"}, 0, "", {"rom.txt", "capture.txt"}},
        {"dash_dash_then_option",
         ROMCHECK,
         {"--json", "--", "-rom.txt", "capture.txt"},
         0,
         "",
         {"--json", "rom.txt", "capture.txt"}},
        {"dash_dash_no_file", ROMCHECK, {"rom.txt", "--", "--json"}, 2, "Can't open --json\n"},
        {"dash_alone_a_file", ROMPLOT, {"-"}, 1, "Can't open -\n"},
        // A ROM image as the capture stops the run there.
        {"capture_a_rom_image",
         ROMCHECK,
         {"rom.txt", "rom.mif"},
         2,
         "romcheck: rom.mif is a ROM image, and the ROM comes first: romcheck rom.mif rom.txt\n"},
        {"channel_after",
         WAVTEXT,
         {"tone.wav", "tone", "--channel", "1"},
         0,
         "",
         {"--channel", "1", "tone.wav", "tone"}},
        {"wavtext_dash_dash", WAVTEXT, {"--", "-tone.wav", "tone"}, 0, "", {"tone.wav", "tone"}},
        // A value after "=" in the option's own argument.
        {"value_after_equals", ROMPLOT, {"--from=10", "rom.txt"}, 0, "", {"--from", "10", "rom.txt"}},
        {"channel_after_equals",
         WAVTEXT,
         {"--channel=1", "tone.wav", "tone"},
         0,
         "",
         {"--channel", "1", "tone.wav", "tone"}},
        {"empty_value_after_equals", ROMPLOT, {"--from=", "rom.txt"}, 2, "", {"--from", "", "rom.txt"}},
        {"flag_with_value", ROMPLOT, {"--full=yes", "rom.txt"}, 2, "romplot: --full takes no value\n"},
        {"unknown_with_value",
         ROMPLOT,
         {"--frm=10", "rom.txt"},
         2,
         "romplot: no option --frm (romplot --help)\n"},
    };
    for (const options_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = run_in(project.work(), c.program, c.args, {.errors_too = true});
        EXPECT_EQ(run.status, c.status);
        if (c.same_as.empty()) {
            EXPECT_EQ(run.out, c.said);
            continue;
        }
        // wavtext is compared by what it writes, the others by what they show.
        const fs::path text = project.work() / "tone.txt";
        const std::string out = c.program == WAVTEXT ? read_file(text) : run.out;
        fs::remove(text);
        const auto same = run_in(project.work(), c.program, c.same_as, {.errors_too = true});
        EXPECT_FALSE(out.empty());
        EXPECT_EQ(out, c.program == WAVTEXT ? read_file(text) : same.out);
        EXPECT_EQ(same.status, c.status);
    }
}

}  // namespace
