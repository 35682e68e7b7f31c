// wavtext on sound files that sox makes: the samples it writes are sox's own decoding
// of the same file to 16-bit integers, sample for sample, in offset binary; its
// warnings and refusals, and an output replaced whole or not at all. And the rounding
// at the edges of full scale, on a float file beyond it.
#include "scratch_project.hpp"
#include "sound_samples.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::lines_of;
using testing_support::read_file;
using testing_support::run_in;
using testing_support::scratch_project;
using testing_support::write_file;

const std::string wavtext = WAVTEXT;
const char* const no_sox = "sox not found (Debian package sox)";

bool have_sox()
{
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

// sox's decoding of one channel (from 1) of sound to 16-bit integers, without dither,
// as offset binary text, one sample a line.
std::string sox_decoding(const fs::path& folder, const std::string& sound, int channel)
{
    const std::string command = "cd '" + folder.string() + "' && sox -D " + sound +
                                " -t raw -e signed-integer -b 16 -L -c 1 decoded.raw remix " +
                                std::to_string(channel) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return "sox failed";
    const std::string raw = read_file(folder / "decoded.raw");
    std::string text;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        const auto s = static_cast<std::int16_t>(static_cast<unsigned char>(raw[i]) |
                                                 static_cast<unsigned char>(raw[i + 1]) << 8);
        char line[8];
        std::snprintf(line, sizeof line, "%04x\n", static_cast<unsigned>(s + 0x8000));
        text += line;
    }
    return text;
}

struct sound_case {
    const char* name;
    std::string made_by;  // sox's arguments, the file's name among them
    std::vector<std::string> args;
    int status;
    std::vector<std::string> said;  // all that wavtext says, each line or its start
    int channel;                    // compared with sox's decoding of it, 0 for none
};

TEST(wavtext, against_sox)
{
    if (!have_sox())
        GTEST_SKIP() << no_sox;
    const scratch_project project;
    const std::vector<sound_case> cases{
        {"tone_16_bit",
         "-n -r 48000 -b 16 tone.wav synth 1024s sine 1000 vol 0.5",
         {"tone.wav", "tone"},
         0,
         {},
         1},
        {"chirp_24_bit",
         "-n -r 48000 -b 24 chirp.wav synth 4096s sine 100:8000 vol 0.9",
         {"chirp.wav", "chirp"},
         0,
         {},
         1},
        {"float",
         "-n -r 48000 -e floating-point -b 32 float.wav synth 3000s sine 440 vol 0.9",
         {"float.wav", "float"},
         0,
         {"float.wav: warning: 3000 frames are no ROM size; the nearest are 2048 and 4096"},
         1},
        {"flac", "-n -r 48000 -b 16 tone.flac synth 512s sine 300 vol 0.7", {"tone.flac", "flac"}, 0, {}, 1},
        {"stereo",
         "-n -r 48000 -b 16 -c 2 stereo.wav synth 2048s sine 1000 sine 1500 vol 0.5",
         {"stereo.wav", "left"},
         0,
         {"stereo.wav: warning: 2 channels; wavtext takes channel 1 (--channel N takes another)"},
         1},
        {"second_channel",
         "-n -r 48000 -b 16 -c 2 stereo.wav synth 2048s sine 1000 sine 1500 vol 0.5",
         {"--channel", "2", "stereo.wav", "right"},
         0,
         {},
         2},
        // A full-scale sine in 24 bits: its peaks round past 7fff.
        {"clipped",
         "-n -r 48000 -b 24 loud.wav synth 1024s sine 1000",
         {"loud.wav", "loud"},
         0,
         {"loud.wav: warning: "},
         1},
        {"fills_the_rom",
         "-n -r 48000 -b 16 full.wav synth 131072s sine 50 vol 0.5",
         {"full.wav", "full"},
         0,
         {},
         1},
        {"few_frames",
         "-n -r 48000 -b 16 few.wav synth 100s sine 50 vol 0.5",
         {"few.wav", "few"},
         0,
         {"few.wav: warning: 100 frames are no ROM size; the nearest is 128"},
         1},
        {"more_than_fit",
         "-n -r 48000 -b 16 long.wav synth 131073s sine 50",
         {"long.wav", "long"},
         1,
         {"long.wav: 131073 frames; the ROM holds 131072"},
         0},
        {"no_channel_3",
         "-n -r 48000 -b 16 -c 2 stereo.wav synth 128s sine 1000 sine 1500",
         {"--channel", "3", "stereo.wav", "third"},
         2,
         {"stereo.wav has 2 channels; there is no channel 3"},
         0},
    };
    for (const sound_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string make = "cd '" + project.work().string() + "' && sox " + c.made_by + " 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        const auto run = run_in(project.work(), wavtext, c.args, {.errors_too = true});
        EXPECT_EQ(run.status, c.status) << run.out;
        const std::vector<std::string> said = lines_of(run.out);
        ASSERT_EQ(said.size(), c.said.size()) << run.out;
        for (std::size_t i = 0; i < said.size(); ++i)
            EXPECT_TRUE(said[i].starts_with(c.said[i])) << said[i];
        const fs::path text = project.work() / (c.args.back() + ".txt");
        if (c.channel == 0) {
            EXPECT_FALSE(fs::exists(text));
            continue;
        }
        const std::string sound = c.args[c.args.size() - 2];
        EXPECT_TRUE(read_file(text) == sox_decoding(project.work(), sound, c.channel));
    }
}

// The clipped samples counted as sox counts them.
TEST(wavtext, clipped_as_sox_counts)
{
    if (!have_sox())
        GTEST_SKIP() << no_sox;
    const scratch_project project;
    const std::string make = "cd '" + project.work().string() +
                             "' && sox -n -r 48000 -b 24 loud.wav synth 1024s sine 1000 2>/dev/null && "
                             "sox -D loud.wav -t raw -e signed-integer -b 16 loud.raw 2>&1 | "
                             "sed -n 's/.*output clipped \\([0-9]*\\) samples.*/\\1/p' > clipped";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string clipped = lines_of(read_file(project.work() / "clipped")).at(0);
    const auto run = run_in(project.work(), wavtext, {"loud.wav", "loud"});
    EXPECT_EQ(run.out, "loud.wav: warning: " + clipped + " samples past full scale, clipped\n");
}

// A float file beyond full scale, written by libsndfile: each sample to the nearest,
// clipped at the ends, and the clipped ones counted.
TEST(wavtext, float_beyond_full_scale)
{
    const scratch_project project;
    const std::vector<float> samples{0.5F,  -0.5F, 1.5F,          -2.0F,        1.0F,
                                     -1.0F, 0.0F,  0.25F / 32768, 0.75F / 32768};
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const std::string path = (project.work() / "beyond.wav").string();
    SNDFILE* sound = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sound, nullptr);
    sf_command(sound, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    ASSERT_EQ(sf_writef_float(sound, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(sound);
    const auto run = run_in(project.work(), wavtext, {"beyond.wav", "beyond"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "beyond.wav: warning: 9 frames are no ROM size; the nearest is 128\n"
              "beyond.wav: warning: 3 samples past full scale, clipped\n");
    EXPECT_EQ(read_file(project.work() / "beyond.txt"),
              "c000\n4000\nffff\n0000\nffff\n0000\n8000\n8000\n8001\n");
}

// The rounding at the edges: 16-bit samples exact, a half up, full scale clipped.
TEST(wavtext, rounding)
{
    struct top_aligned {
        std::int32_t in;
        std::uint16_t out;
        bool clipped;
    };
    for (const top_aligned c : std::vector<top_aligned>{{0, 0x8000, false},
                                                        {0x7fff0000, 0xffff, false},
                                                        {-0x7fffffff - 1, 0x0000, false},
                                                        {0x00008000, 0x8001, false},  // a half: up
                                                        {0x00007fff, 0x8000, false},
                                                        {-0x00008000, 0x8000, false},
                                                        {-0x00008001, 0x7fff, false},
                                                        {0x7fff7fff, 0xffff, false},
                                                        {0x7fff8000, 0xffff, true},
                                                        {0x7fffffff, 0xffff, true}}) {
        SCOPED_TRACE(c.in);
        const sound::rom_sample s = sound::from_top_aligned(c.in);
        EXPECT_EQ(s.value, c.out);
        EXPECT_EQ(s.clipped, c.clipped);
    }
    for (int s = -32768; s < 32768; ++s)
        ASSERT_EQ(sound::from_top_aligned(s * 65536).value, s + 0x8000);
}

TEST(wavtext, refusals)
{
    const scratch_project project;
    write_file(project.work() / "text.wav", "not a sound\n");
    write_file(project.work() / "text.txt", "kept\n");
    struct refusal {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::vector<refusal> cases{
        {{}, 2, "usage: wavtext [--channel N] SOUND NAME"},
        {{"text.wav"}, 2, "usage: wavtext [--channel N] SOUND NAME"},
        {{"--channel", "0", "text.wav", "text"}, 2, "wavtext: --channel takes a channel's number, from 1"},
        {{"--channel", "x", "text.wav", "text"}, 2, "wavtext: --channel takes a channel's number, from 1"},
        {{"nothing.wav", "text"}, 1, "Can't open nothing.wav"},
        {{"text.wav", "text"}, 1, "text.wav: "},  // libsndfile's reason after it
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.said);
        const auto run = run_in(project.work(), wavtext, c.args, {.errors_too = true});
        EXPECT_EQ(run.status, c.status);
        ASSERT_FALSE(run.out.empty());
        EXPECT_TRUE(lines_of(run.out)[0].starts_with(c.said)) << run.out;
        EXPECT_EQ(read_file(project.work() / "text.txt"), "kept\n");
    }
}

}  // namespace
