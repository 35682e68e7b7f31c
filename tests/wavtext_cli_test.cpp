// wavtext on sound files that sox makes: the samples it writes are sox's own decoding
// of the same file to 16-bit integers, sample for sample, in offset binary (a lossy
// one's within 1, its clipped ends exact); its warnings and refusals, and an output
// replaced whole or not at all. The rounding at the edges of full scale, on float files
// beyond it; samples that are no number; a sound cut short, damaged, or on a disk that
// fails under it.
#include "scratch_project.hpp"
#include "sound_samples.hpp"

#include <algorithm>
#include <cmath>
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
using testing_support::wav_file;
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
    int channel;                    // compared with sox's decoding of it; 0: none written,
                                    // -1: written, but sox decodes more of it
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
         {"float.wav: warning: 3000 frames are no ROM size; the nearest are 2048 and 4096",
          "float.wav: --fit up pads it with 8000 to 4096, --fit down cuts it to 2048"},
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
         {"few.wav: warning: 100 frames are no ROM size; the nearest is 128",
          "few.wav: --fit up pads it with 8000 to 128"},
         1},
        {"eight_bit",
         "-n -r 48000 -b 8 -e unsigned eight.wav synth 1024s sine 440 vol 0.8",
         {"eight.wav", "eight"},
         0,
         {},
         1},
        {"thirty_two_bit",
         "-n -r 48000 -b 32 -e signed wide.wav synth 1024s sine 440 vol 0.9",
         {"wide.wav", "wide"},
         0,
         {},
         1},
        {"u_law", "-n -r 48000 -e u-law ulaw.wav synth 1024s sine 440", {"ulaw.wav", "ulaw"}, 0, {}, 1},
        // Blocks of 2036 frames; sox and libsndfile both read the third whole.
        {"ms_adpcm",
         "-n -r 48000 -e ms-adpcm adpcm.wav synth 4096s sine 440 vol 0.5",
         {"adpcm.wav", "adpcm"},
         0,
         {"adpcm.wav: warning: 6108 frames are no ROM size; the nearest are 4096 and 8192",
          "adpcm.wav: --fit up pads it with 8000 to 8192, --fit down cuts it to 4096"},
         1},
        {"aiff", "-n -r 48000 -b 24 tone.aiff synth 512s sine 440", {"tone.aiff", "aiff"}, 0, {}, 1},
        {"au", "-n -r 48000 -b 16 tone.au synth 512s sine 440 vol 0.5", {"tone.au", "au"}, 0, {}, 1},
        {"sixty_four_bit_float",
         "-n -r 48000 -e floating-point -b 64 double.wav synth 2048s sine 440 vol 0.9",
         {"double.wav", "double"},
         0,
         {},
         1},
        // Written to a pipe, sox leaves a placeholder for the length: read as it is.
        {"streamed_wav",
         "-n -r 48000 -b 16 -t wav - synth 1024s sine 1000 vol 0.5 2>/dev/null | cat > streamed.wav",
         {"streamed.wav", "streamed"},
         0,
         {},
         1},
        {"flac_of_unknown_length",
         "-n -r 48000 -b 16 -t flac - synth 2048s sine 300 2>/dev/null | cat > piped.flac",
         {"piped.flac", "piped"},
         0,
         {},
         1},
        {"unknown_length_fills_the_rom",
         "-n -r 48000 -b 16 -t flac - synth 131072s sine 50 2>/dev/null | cat > full.flac",
         {"full.flac", "full"},
         0,
         {},
         1},
        {"unknown_length_too_long",
         "-n -r 48000 -b 16 -t flac - synth 131073s sine 50 2>/dev/null | cat > long.flac",
         {"long.flac", "long"},
         1,
         {"long.flac: more than 131072 frames; the ROM holds 131072"},
         0},
        // A header that gives more than the file holds: what it holds is read, and said.
        {"wav_cut_short",
         "-n -r 48000 -b 16 whole.wav synth 4096s sine 1000 vol 0.5 && head -c 4000 whole.wav > cut.wav",
         {"cut.wav", "cut"},
         0,
         {"cut.wav: warning: 1978 frames read; the header gives 4096",
          "cut.wav: warning: 1978 frames are no ROM size; the nearest are 1024 and 2048",
          "cut.wav: --fit up pads it with 8000 to 2048, --fit down cuts it to 1024"},
         1},
        {"aiff_cut_short",
         "-n -r 48000 -b 16 whole.aiff synth 4096s sine 1000 vol 0.5 && head -c 4000 whole.aiff > cut.aiff",
         {"cut.aiff", "cut"},
         0,
         {"cut.aiff: warning: 1956 frames read; the header gives 4096",
          "cut.aiff: warning: 1956 frames are no ROM size; the nearest are 1024 and 2048",
          "cut.aiff: --fit up pads it with 8000 to 2048, --fit down cuts it to 1024"},
         1},
        {"au_cut_short",
         "-n -r 48000 -b 16 whole.au synth 4096s sine 1000 vol 0.5 && head -c 4000 whole.au > cut.au",
         {"cut.au", "cut"},
         0,
         {"cut.au: warning: 1978 frames read; the header gives 4096",
          "cut.au: warning: 1978 frames are no ROM size; the nearest are 1024 and 2048",
          "cut.au: --fit up pads it with 8000 to 2048, --fit down cuts it to 1024"},
         1},
        // Cut inside its second block of frames: the first is read, and the fact chunk's
        // count said.
        {"ms_adpcm_cut_short",
         "-n -r 48000 -e ms-adpcm whole.wav synth 4072s sine 440 vol 0.5 && head -c 1200 whole.wav > cut.wav",
         {"cut.wav", "cut"},
         0,
         {"cut.wav: warning: 2036 frames read; the header gives 4072",
          "cut.wav: warning: 2036 frames are no ROM size; the nearest are 1024 and 2048",
          "cut.wav: --fit up pads it with 8000 to 2048, --fit down cuts it to 1024"},
         -1},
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
        if (c.channel > 0) {
            EXPECT_TRUE(read_file(text) == sox_decoding(project.work(), sound, c.channel));
        } else {
            EXPECT_TRUE(sox_decoding(project.work(), sound, 1).starts_with(read_file(text)));
        }
    }
}

// A sound from a pipe, a FIFO or standard input, as "sox ... -t wav - | wavtext - NAME"
// gives it: its header, written before its sound, can't give its length, which is then
// what is read to its end, the ROM's limit as for a file. Each run by sh in the working
// folder, beside tone.wav and tone.ogg.
struct stream_case {
    const char* name;
    std::string command;  // WAVTEXT for wavtext
    int status;
    std::string said;
    const char* same_as;  // the sound file whose text it must equal; none where null
};

void PrintTo(const stream_case& c, std::ostream* os)
{
    *os << c.name;
}

const stream_case stream_cases[] = {
    {"sox_to_dash", "sox tone.wav -t wav - | WAVTEXT - t", 0, "", "tone.wav"},
    {"sox_to_stdin", "sox tone.wav -t wav - | WAVTEXT /dev/stdin t", 0, "", "tone.wav"},
    {"redirected", "WAVTEXT - t < tone.wav", 0, "", "tone.wav"},
    // The writer gives up in time where wavtext never opens the FIFO, and holds no output.
    {"fifo", "mkfifo p.wav && { timeout 30 cat tone.wav > p.wav & } > /dev/null && WAVTEXT p.wav t", 0, "",
     "tone.wav"},
    {"ogg_from_pipe", "cat tone.ogg | WAVTEXT - t", 0, "", "tone.ogg"},
    {"past_the_rom", "sox -n -r 48000 -b 16 -t wav - synth 131073s sine 50 | WAVTEXT - t", 1,
     "(standard input): more than 131072 frames; the ROM holds 131072\n", nullptr},
    {"no_sound", "WAVTEXT - t < /dev/null", 1, "(standard input): Format not recognised.\n", nullptr},
};

class streamed : public testing::TestWithParam<stream_case> {};

TEST_P(streamed, read)
{
    if (!have_sox())
        GTEST_SKIP() << no_sox;
    const stream_case& c = GetParam();
    const scratch_project project;
    const std::string make = "cd '" + project.work().string() +
                             "' && sox -D -n -r 48000 -b 16 tone.wav synth 4096s sine 1000 vol 0.5 && "
                             "sox tone.wav tone.ogg";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string command = c.command;
    command.replace(command.find("WAVTEXT"), 7, "'" + wavtext + "'");
    // sox's own warnings of a header it can't go back to are not wavtext's.
    const auto run = run_in(project.work(), "/bin/sh", {"-c", "exec 2>/dev/null; " + command},
                            {.errors_too = false, .time_limit = 60});
    EXPECT_EQ(run.out, c.said);
    EXPECT_EQ(run.status, c.status);
    if (c.same_as == nullptr) {
        EXPECT_FALSE(fs::exists(project.work() / "t.txt"));
        return;
    }
    ASSERT_EQ(run_in(project.work(), wavtext, {c.same_as, "file"}).status, 0);
    EXPECT_TRUE(read_file(project.work() / "t.txt") == read_file(project.work() / "file.txt"));
}

INSTANTIATE_TEST_SUITE_P(stream, streamed, testing::ValuesIn(stream_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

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

// Writes samples (full scale -1 to 1, beyond it as they are) to a sound of format and
// channels at 48 kHz; false where this libsndfile writes no such sound.
bool write_sound(const fs::path& path, int format, int channels, const std::vector<double>& samples)
{
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = format;
    SNDFILE* sound = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (sound == nullptr)
        return false;
    sf_command(sound, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    const auto frames = static_cast<sf_count_t>(samples.size()) / channels;
    const bool written = sf_writef_double(sound, samples.data(), frames) == frames;
    return sf_close(sound) == 0 && written;
}

// The same, as a WAV file of floats (SF_FORMAT_FLOAT) or doubles.
void write_float_sound(const fs::path& path, int format, int channels, const std::vector<double>& samples)
{
    ASSERT_TRUE(write_sound(path, SF_FORMAT_WAV | format, channels, samples));
}

// --fit up pads a sound of no ROM size with 8000 to the next size, --fit down cuts it to
// the size below (or a sound longer than the ROM to the ROM), each said in the warning in
// place of the nearest sizes; a ROM size is left as it is. Without --fit, the warning's
// next line offers both.
TEST(wavtext, fit)
{
    const scratch_project project;
    std::vector<double> samples(200000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (static_cast<int>(i * 37 % 1000) - 500) / 32768.0;
    const auto sound_of = [&](const char* name, std::size_t frames) {
        write_float_sound(project.work() / name, SF_FORMAT_PCM_16, 1,
                          std::vector<double>(samples.begin(), samples.begin() + static_cast<long>(frames)));
    };
    sound_of("t1000.wav", 1000);
    sound_of("t100.wav", 100);
    sound_of("t128.wav", 128);
    sound_of("long.wav", 200000);
    // Sample i of the sound as wavtext writes it.
    const auto line_of = [&](std::size_t i) {
        char line[8];
        std::snprintf(line, sizeof line, "%04x\n", static_cast<unsigned>(samples[i] * 32768 + 0x8000));
        return std::string{line};
    };
    struct fit_case {
        std::vector<std::string> args;
        int status;
        std::string said;
        std::size_t kept = 0;  // the sound's first samples in the text
        std::size_t padding = 0;
    };
    const std::vector<fit_case> cases{
        {{"t1000.wav", "t"},
         0,
         "t1000.wav: warning: 1000 frames are no ROM size; the nearest are 512 and 1024\n"
         "t1000.wav: --fit up pads it with 8000 to 1024, --fit down cuts it to 512\n",
         1000},
        {{"--fit", "up", "t1000.wav", "t"},
         0,
         "t1000.wav: warning: 1000 frames are no ROM size; padded with 24 samples of 8000 to 1024 (--fit "
         "up)\n",
         1000,
         24},
        {{"t1000.wav", "--fit=down", "t"},
         0,
         "t1000.wav: warning: 1000 frames are no ROM size; cut to 512, the last 488 left out (--fit down)\n",
         512},
        {{"--fit", "up", "t100.wav", "t"},
         0,
         "t100.wav: warning: 100 frames are no ROM size; padded with 28 samples of 8000 to 128 (--fit up)\n",
         100,
         28},
        {{"--fit", "down", "t100.wav", "t"},
         1,
         "t100.wav: 100 frames, fewer than the smallest ROM size, 128: --fit up pads it to that\n"},
        {{"--fit", "up", "t128.wav", "t"}, 0, "", 128},
        {{"--fit", "down", "t128.wav", "t"}, 0, "", 128},
        {{"--fit", "down", "long.wav", "t"},
         0,
         "long.wav: warning: 200000 frames are more than the ROM holds; cut to 131072, the last 68928 left "
         "out "
         "(--fit down)\n",
         131072},
        {{"--fit", "up", "long.wav", "t"}, 1, "long.wav: 200000 frames; the ROM holds 131072\n"},
        {{"--fit", "sideways", "t1000.wav", "t"},
         2,
         "wavtext: --fit takes up (pad to the next ROM size) or down (cut to the one below)\n"},
        {{"--fit", "up", "t1000.wav", "t.txt"},
         2,
         "wavtext: t.txt ends in .txt; the text would be t.txt.txt\n"
         "The name goes without .txt: wavtext --fit up t1000.wav t\n"},
    };
    for (const fit_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        fs::remove(project.work() / "t.txt");
        const auto run = run_in(project.work(), wavtext, c.args);
        EXPECT_EQ(run.out, c.said);
        EXPECT_EQ(run.status, c.status);
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(project.work() / "t.txt"));
            continue;
        }
        std::string expected;
        for (std::size_t i = 0; i < c.kept; ++i)
            expected += line_of(i);
        for (std::size_t i = 0; i < c.padding; ++i)
            expected += "8000\n";
        EXPECT_TRUE(read_file(project.work() / "t.txt") == expected);
    }
    // From a pipe, whose header can't give the sound's length.
    if (!have_sox())
        GTEST_SKIP() << no_sox;
    const auto run =
        run_in(project.work(), "/bin/sh",
               {"-c", "exec 2>/dev/null; sox long.wav -t wav - | '" + wavtext + "' --fit down - p"},
               {.time_limit = 60});
    EXPECT_EQ(run.out, "(standard input): warning: more than 131072 frames; cut to 131072 (--fit down)\n");
    EXPECT_EQ(run.status, 0);
    std::string cut;
    for (std::size_t i = 0; i < 131072; ++i)
        cut += line_of(i);
    EXPECT_TRUE(read_file(project.work() / "p.txt") == cut);
}

// A lossy sound whose decoded peaks pass full scale, as every encoder's do: clipped,
// never wrapped, and counted; within 1 of sox's decoding (its Vorbis decoder rounds its
// own way), and at the clipped ends exactly sox's. (Made without dither, the same file
// each time.)
TEST(wavtext, lossy_past_full_scale)
{
    if (!have_sox())
        GTEST_SKIP() << no_sox;
    const scratch_project project;
    const std::string make = "cd '" + project.work().string() +
                             "' && sox -D -n -r 48000 loud.ogg synth 4096s square 1000 vol 0.98 2>/dev/null";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "this sox writes no Ogg Vorbis (Debian package libsox-fmt-base)";
    const auto run = run_in(project.work(), wavtext, {"loud.ogg", "loud"});
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> ours = lines_of(read_file(project.work() / "loud.txt"));
    const std::vector<std::string> sox = lines_of(sox_decoding(project.work(), "loud.ogg", 1));
    ASSERT_EQ(ours.size(), 4096U);
    ASSERT_EQ(ours.size(), sox.size());
    long ends = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        const long a = std::stol(ours[i], nullptr, 16);
        const long b = std::stol(sox[i], nullptr, 16);
        EXPECT_LE(std::abs(a - b), 1);
        if (a == 0 || a == 0xffff || b == 0 || b == 0xffff) {
            EXPECT_EQ(a, b);
        }
        ends += a == 0 || a == 0xffff;
    }
    // Each clipped sample is at an end; a sample at an end may also be one that rounds
    // there from within full scale.
    long clipped = 0;
    EXPECT_EQ(
        std::sscanf(run.out.c_str(), "loud.ogg: warning: %ld samples past full scale, clipped\n", &clipped),
        1)
        << run.out;
    EXPECT_EQ(lines_of(run.out).size(), 1U) << run.out;
    EXPECT_GT(clipped, 100);
    EXPECT_LE(clipped, ends);
}

// Opus, MP3 and Vorbis, as libsndfile encodes a square wave near full scale: each
// sample is the nearest 16-bit value of libsndfile's own decoding, clipped where that
// passes full scale (never wrapped), and the clipped ones counted.
TEST(wavtext, lossy_codes_clipped)
{
    const scratch_project project;
    std::vector<double> square(4096);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = i / 24 % 2 == 0 ? 0.98 : -0.98;
    struct lossy {
        const char* sound;
        int format;
    };
    for (const lossy c : std::vector<lossy>{{"square.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
                                            {"square.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
                                            {"square.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}}) {
        SCOPED_TRACE(c.sound);
        const fs::path path = project.work() / c.sound;
        if (!write_sound(path, c.format, 1, square))
            GTEST_SKIP() << "this libsndfile writes no " << c.sound;
        SF_INFO info{};
        SNDFILE* sound = sf_open(path.string().c_str(), SFM_READ, &info);
        ASSERT_NE(sound, nullptr);
        std::vector<double> decoded(static_cast<std::size_t>(info.frames));
        ASSERT_EQ(sf_readf_double(sound, decoded.data(), info.frames), info.frames);
        sf_close(sound);
        const auto run = run_in(project.work(), wavtext, {c.sound, "square"});
        EXPECT_EQ(run.status, 0);
        const std::vector<std::string> ours = lines_of(read_file(project.work() / "square.txt"));
        ASSERT_EQ(ours.size(), decoded.size());
        long clipped = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const double nearest = std::clamp(std::floor(decoded[i] * 32768 + 0.5), -32768.0, 32767.0);
            clipped += decoded[i] * 32768 >= 32767.5 || decoded[i] < -1;
            ASSERT_EQ(std::stol(ours[i], nullptr, 16), static_cast<long>(nearest) + 0x8000) << i;
        }
        EXPECT_GT(clipped, 100);
        EXPECT_EQ(run.out, std::string{c.sound} + ": warning: " + std::to_string(clipped) +
                               " samples past full scale, clipped\n");
    }
}

// Float files of 32 and 64 bits beyond full scale, written by libsndfile: each sample
// to the nearest, a half away from zero at the first step; clipped at the ends, and the
// clipped ones counted.
TEST(wavtext, float_beyond_full_scale)
{
    const scratch_project project;
    // The last two are halves at x * 2^31, 32767.5 and -32768.5: away from zero, they
    // reach the next 16-bit value.
    const std::vector<double> samples{0.5,
                                      -0.5,
                                      1.5,
                                      -2.0,
                                      1.0,
                                      -1.0,
                                      0.0,
                                      0.25 / 32768,
                                      0.75 / 32768,
                                      65535.0 / 4294967296.0,
                                      -65537.0 / 4294967296.0};
    for (const int format : {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE}) {
        SCOPED_TRACE(format);
        write_float_sound(project.work() / "beyond.wav", format, 1, samples);
        const auto run = run_in(project.work(), wavtext, {"beyond.wav", "beyond"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out,
                  "beyond.wav: warning: 11 frames are no ROM size; the nearest is 128\n"
                  "beyond.wav: --fit up pads it with 8000 to 128\n"
                  "beyond.wav: warning: 3 samples past full scale, clipped\n");
        EXPECT_EQ(read_file(project.work() / "beyond.txt"),
                  "c000\n4000\nffff\n0000\nffff\n0000\n8000\n8000\n8001\n8001\n7fff\n");
    }
    // One frame, and one clipped: each counted in the singular.
    write_float_sound(project.work() / "one.wav", SF_FORMAT_FLOAT, 1, {1.5});
    const auto run = run_in(project.work(), wavtext, {"one.wav", "one"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "one.wav: warning: 1 frame is no ROM size; the nearest is 128\n"
              "one.wav: --fit up pads it with 8000 to 128\n"
              "one.wav: warning: 1 sample past full scale, clipped\n");
    EXPECT_EQ(read_file(project.work() / "one.txt"), "ffff\n");
}

// A sample that is no number is a damaged sound: refused with its number (from 0, past
// the first block too), nothing written. In a channel not taken, it is passed over.
// A run that gives up and can't remove its temporary file names it, and says that
// nothing was put in place and that the file stays: no later run of a single output
// looks for it. One already gone is none left.
struct left_case {
    const char* name;
    const char* error;  // of the temporary file's unlinkat
    std::vector<std::string> said_after;
};

void PrintTo(const left_case& c, std::ostream* os)
{
    *os << c.name;
}

const left_case left_cases[] = {
    {"cannot_remove",
     "EACCES",
     {"Can't remove .nan.txt.tmp.", ": Permission denied",
      "Nothing was put in place; what this run left stays until it is removed"}},
    {"already_gone", "ENOENT", {}},
};

class gives_up : public testing::TestWithParam<left_case> {};

TEST_P(gives_up, left)
{
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "\nskipped: strace is missing or can't trace here (Debian package strace)";
    const left_case& c = GetParam();
    const scratch_project project;
    write_float_sound(project.work() / "nan.wav", SF_FORMAT_FLOAT, 1, {0.5, std::nan(""), 0.5});
    const auto run = run_in(project.work(), "/usr/bin/strace",
                            {"-f", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                             std::string{"inject=unlinkat:error="} + c.error, wavtext, "nan.wav", "nan"});
    const std::vector<std::string> said = lines_of(run.out);
    ASSERT_EQ(said.size(), c.said_after.empty() ? 1U : 3U) << run.out;
    EXPECT_EQ(said[0], "nan.wav: sample 1 is not a number (NaN); the sound is damaged");
    if (!c.said_after.empty()) {
        EXPECT_TRUE(said[1].starts_with(c.said_after[0])) << said[1];
        EXPECT_TRUE(said[1].ends_with(c.said_after[1])) << said[1];
        EXPECT_EQ(said[2], c.said_after[2]);
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(project.work() / "nan.txt"));
}

INSTANTIATE_TEST_SUITE_P(run, gives_up, testing::ValuesIn(left_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST(wavtext, samples_not_a_number)
{
    const scratch_project project;
    write_file(project.work() / "nan.txt", "kept\n");
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct not_finite_case {
        const char* name;
        int format;
        int channels;
        std::vector<double> samples;
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    constexpr std::size_t nan_at = 70000;  // past the first block of frames
    std::vector<double> long_sound((nan_at + 1) * 2, 0.5);
    long_sound[nan_at * 2] = nan;
    const std::vector<not_finite_case> cases{
        {"nan",
         SF_FORMAT_FLOAT,
         1,
         {0.5, 0.5, nan, 0.5},
         {"nan.wav", "nan"},
         1,
         "nan.wav: sample 2 is not a number (NaN); the sound is damaged\n"},
        {"infinity",
         SF_FORMAT_DOUBLE,
         1,
         {inf, 0.5},
         {"nan.wav", "nan"},
         1,
         "nan.wav: sample 0 is infinite; the sound is damaged\n"},
        {"minus_infinity",
         SF_FORMAT_FLOAT,
         1,
         {0.5, 0.5, 0.5, 0.5, 0.5, -inf},
         {"nan.wav", "nan"},
         1,
         "nan.wav: sample 5 is infinite; the sound is damaged\n"},
        {"past_the_first_block",
         SF_FORMAT_FLOAT,
         2,
         long_sound,
         {"nan.wav", "nan"},
         1,
         "nan.wav: warning: 2 channels; wavtext takes channel 1 (--channel N takes another)\n"
         "nan.wav: sample 70000 is not a number (NaN); the sound is damaged\n"},
        {"in_the_channel_taken",
         SF_FORMAT_FLOAT,
         2,
         {0.5, 0.5, 0.5, nan},
         {"--channel", "2", "nan.wav", "nan"},
         1,
         "nan.wav: sample 1 is not a number (NaN); the sound is damaged\n"},
        {"in_another_channel",
         SF_FORMAT_FLOAT,
         2,
         {0.5, 0.5, 0.5, nan},
         {"--channel", "1", "nan.wav", "nan"},
         0,
         "nan.wav: warning: 2 frames are no ROM size; the nearest is 128\n"
         "nan.wav: --fit up pads it with 8000 to 128\n"},
    };
    for (const not_finite_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_float_sound(project.work() / "nan.wav", c.format, c.channels, c.samples);
        const auto run = run_in(project.work(), wavtext, c.args);
        EXPECT_EQ(run.out, c.said);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(testing_support::names_in(project.work()),
                  (std::vector<std::string>{"nan.txt", "nan.wav"}));
        const std::string kept = c.status != 0 ? "kept\n" : "c000\nc000\n";
        EXPECT_EQ(read_file(project.work() / "nan.txt"), kept);
    }
}

// A disk that fails under the sound, at its header or in its samples, is a failure
// whatever the decoder makes of it: FLAC's takes a failed read for the end of the
// stream. The earlier text stays.
TEST(wavtext, read_fails)
{
    if (!have_sox())
        GTEST_SKIP() << no_sox;
    const scratch_project project;
    const std::string make = "cd '" + project.work().string() +
                             "' && sox -n -r 48000 -b 16 tone.wav synth 40000s sine 1000 vol 0.5 && "
                             "sox -n -r 48000 -b 16 tone.flac synth 40000s sine 1000 vol 0.5 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    write_file(project.work() / "tone.txt", "kept\n");
    struct failing_read {
        const char* sound;
        const char* at;
    };
    for (const failing_read c : std::vector<failing_read>{
             {"tone.wav", "0"}, {"tone.wav", "30000"}, {"tone.flac", "2000"}, {"tone.flac", "10000"}}) {
        SCOPED_TRACE(std::string{c.sound} + " at " + c.at);
        // A sanitized build checks that its runtime is loaded first; the shim comes first here.
        const auto run = run_in(
            project.work(), wavtext, {c.sound, "tone"},
            {.environment = {std::string{"LD_PRELOAD="} + FAIL_READ, std::string{"FAIL_READ_AT="} + c.at,
                             "ASAN_OPTIONS=verify_asan_link_order=0"}});
        EXPECT_EQ(run.out, std::string{"Can't read "} + c.sound + ": Input/output error\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(read_file(project.work() / "tone.txt"), "kept\n");
        EXPECT_EQ(testing_support::names_in(project.work()),
                  (std::vector<std::string>{"tone.flac", "tone.txt", "tone.wav"}));
    }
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
    const std::string samples(16, '\x10');
    write_file(project.work() / "text.wav", "not a sound\n");
    write_file(project.work() / "rate_0.wav", wav_file(0, {samples}));
    write_file(project.work() / "two.wav", wav_file(48000, {samples, samples}));
    write_file(project.work() / "empty.wav", wav_file(48000, {""}));
    write_file(project.work() / "no_data.wav", wav_file(48000, {}));
    write_file(project.work() / "tone.wav", wav_file(48000, {samples}));
    write_file(project.work() / "text.txt", "kept\n");
    struct refusal {
        std::vector<std::string> args;
        int status;
        std::string said;  // all that wavtext says; without a line feed, its first line's start
    };
    const std::string usage = "usage: wavtext [--channel N] [--fit up|down] SOUND NAME\n";
    const std::vector<refusal> cases{
        {{}, 2, usage},
        {{"text.wav"}, 2, usage},
        {{"--channel", "0", "text.wav", "text"}, 2, "wavtext: --channel takes a channel's number, from 1\n"},
        {{"--channel", "x", "text.wav", "text"}, 2, "wavtext: --channel takes a channel's number, from 1\n"},
        {{"nothing.wav", "text"}, 1, "Can't open nothing.wav: No such file or directory\n"},
        // The two the wrong way round.
        {{"tone", "tone.wav"},
         1,
         "Can't open tone: No such file or directory\n"
         "tone.wav is a file: the sound comes first, as in wavtext tone.wav tone\n"},
        {{"text.wav", "text"}, 1, "text.wav: Format not recognised.\n"},  // libsndfile's reason
        {{"--channel", "2", "tone.wav", "text"}, 2, "tone.wav has 1 channel; there is no channel 2\n"},
        {{"rate_0.wav", "text"}, 1, "rate_0.wav: the header gives a sample rate of 0\n"},
        {{"two.wav", "text"}, 1, "two.wav: two data chunks; a WAV file holds one\n"},
        {{"empty.wav", "text"}, 1, "empty.wav: no frame of sound could be read from it\n"},
        {{"no_data.wav", "text"}, 1, "no_data.wav: "},
        // The name that romweave is given, not the text's: nothing is read or written.
        {{"tone.wav", "text.txt"},
         2,
         "wavtext: text.txt ends in .txt; the text would be text.txt.txt\n"
         "The name goes without .txt: wavtext tone.wav text\n"},
        {{"--channel", "1", "nothing.wav", "text.txt"},
         2,
         "wavtext: text.txt ends in .txt; the text would be text.txt.txt\n"
         "The name goes without .txt: wavtext --channel 1 nothing.wav text\n"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.said);
        const auto run = run_in(project.work(), wavtext, c.args, {.errors_too = true});
        EXPECT_EQ(run.status, c.status);
        if (c.said.ends_with('\n')) {
            EXPECT_EQ(run.out, c.said);
        } else {
            EXPECT_TRUE(run.out.starts_with(c.said) && lines_of(run.out).size() == 1) << run.out;
        }
        EXPECT_EQ(run.out.find("No Error"), std::string::npos) << run.out;
        EXPECT_EQ(read_file(project.work() / "text.txt"), "kept\n");
        EXPECT_FALSE(fs::exists(project.work() / "text.txt.txt"));
    }
}

// Damaged files, as sox makes them and a disk or a copy spoils them: each refused with
// what is wrong, never with libsndfile's "No Error.", and nothing written.
TEST(wavtext, damaged)
{
    if (!have_sox())
        GTEST_SKIP() << no_sox;
    const scratch_project project;
    const std::string make = "cd '" + project.work().string() +
                             "' && sox -n -r 48000 -b 16 tone.flac synth 8192s sine 1000 vol 0.5 && "
                             "head -c 100 tone.flac > header_cut.flac && "
                             "head -c 2000 tone.flac > data_cut.flac && "
                             "sox -n -r 48000 -e ms-adpcm one.wav synth 2036s sine 440 vol 0.5 && "
                             "head -c 600 one.wav > half_block.wav";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string spoiled = read_file(project.work() / "tone.flac");
    for (std::size_t i = 2000; i < 2400; ++i)
        spoiled[i] = static_cast<char>(spoiled[i] ^ 0x5a);
    write_file(project.work() / "spoiled.flac", spoiled);
    struct damage {
        const char* sound;
        std::string said;  // as in refusals
    };
    for (const damage& c : std::vector<damage>{
             {"header_cut.flac", "header_cut.flac: "},
             {"data_cut.flac", "data_cut.flac: "},
             {"spoiled.flac", "spoiled.flac: "},
             {"half_block.wav", "half_block.wav: no frame of sound could be read from it\n"},
         }) {
        SCOPED_TRACE(c.sound);
        const auto run = run_in(project.work(), wavtext, {c.sound, "out"}, {.errors_too = true});
        EXPECT_EQ(run.status, 1);
        if (c.said.ends_with('\n')) {
            EXPECT_EQ(run.out, c.said);
        } else {
            EXPECT_TRUE(run.out.starts_with(c.said) && lines_of(run.out).size() == 1) << run.out;
        }
        EXPECT_EQ(run.out.find("No Error"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(project.work() / "out.txt"));
    }
}

}  // namespace
