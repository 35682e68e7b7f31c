// What wavtext reads in libsndfile's log: the header's length of a sound that the file
// holds less of, and why a refused header is no sound. The logs are libsndfile 1.2's,
// cut to the lines that matter, of files sox made and then cut short, or that the
// programs that write to a pipe leave.
#include "sound_log.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

// The RIFF line and the data line both carry a "should be" note, but the length comes from data
// alone: 8192 bytes at 2 bytes a frame make 4096 frames, of which the file holds 3956 bytes.
const char* const cut_wav =
    "File : cut.wav\nLength : 4000\nRIFF : 8228 (should be 3992)\nWAVE\nfmt  : 16\n"
    "  Format        : 0x1 => WAVE_FORMAT_PCM\n  Channels      : 1\n  Block Align   : 2\n"
    "data : 8192 (should be 3956)\nEnd\n";
// AU has no data line. Its length stands in the indented "Data Size" line, so that wording has to
// be read too.
const char* const cut_au =
    "File : cut.au\nLength : 4000\n.snd\n  Data Offset : 44\n  Data Size   : 8192 (should be 3956)\n"
    "  Encoding    : 3 => 16-bit linear PCM\n  Channels    : 1\n";
// The SSND size counts 8 bytes that are not samples: 8200 is 8 + 4096 * 2. The frames expected are
// therefore the 4096 of the COMM message, while the byte counts stay as logged, 8200 and 3920.
const char* const cut_aiff =
    "File : cut.aiff\nLength : 4000\nFORM : 8272 (should be 3992)\n AIFF\n COMM : 18\n"
    " SSND : 8200 (should be 3920)\n*** Chunk size 8200 > file length 4000. Exiting parser.\n"
    "*** Frame count read from 'COMM' chunk (4096) not equal to frame count\n"
    "*** calculated from length of 'SSND' chunk (1956).\n";
// Here the bytes do not give the frames: 3072 bytes are three blocks of 1024, room for up to 3 *
// 2036 = 6108 frames, so the 4096 of the fact chunk is what counts.
const char* const cut_ms_adpcm =
    "File : cut.wav\nRIFF : 3154 (should be 1192)\nWAVE\nfmt  : 50\n"
    "  Format        : 0x2 => WAVE_FORMAT_MS_ADPCM\n  Samples/Block : 2036\nfact : 4\n"
    "  frames  : 4096\ndata : 3072 (should be 1110)\nEnd\n*** Warning : short read (86 != 1024).\n";
// The size, 2147479552, is one put there before the length was known. The sound is whole, though
// the log words it just like a cut file.
const char* const streamed_by_sox =
    "File : s.wav\nLength : 8236\nRIFF : 2147479588 (should be 8228)\nWAVE\nfmt  : 16\n"
    "data : 2147479552 (should be 8192)\nEnd\n";
// The same for AIFF: 1065353216 frames of 2 bytes are 2130706432, the first size taken as a
// placeholder, and SSND adds its 8. A frame count in the log must not turn this into a cut sound.
const char* const streamed_aiff =
    " SSND : 2130706440 (should be 8200)\n"
    "*** Frame count read from 'COMM' chunk (1065353216) not equal to frame count\n";

// One log with the format and channels it is read with, and the length expected. The last three
// fields are compared only where cut_short is true; elsewhere their zeros are fillers.
struct cut_case {
    const char* name;
    const char* log;
    int format;
    int channels;
    bool cut_short;
    // -1 where the length in frames can't be told and only the bytes are known.
    long long frames;
    long long bytes;
    long long bytes_held;
};

TEST(sound_log, length_cut_short)
{
    const int pcm_16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Where the sample size is fixed, frames are bytes / (channels * bytes a sample): 24576 / (2 *
    // 3) = 4096 for stereo of 24 bits, 8192 / 8 = 1024 for doubles. An odd byte is dropped:
    // 2130706431 / 2 gives 1065353215. Sizes from 2130706432 up are placeholders, so the rows on
    // either side of it pin that limit. A sound counts as cut only if fewer bytes are held than
    // the header says; equal or more gives no result, while 0 held still does.
    const std::vector<cut_case> cases{
        {"wav", cut_wav, pcm_16, 1, true, 4096, 8192, 3956},
        {"wav_stereo_24_bit", "data : 24576 (should be 3956)\n", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, true,
         4096, 24576, 3956},
        {"wav_double", "data : 8192 (should be 100)\n", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, true, 1024, 8192,
         100},
        {"u_law", "data : 8192 (should be 100)\n", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, true, 8192, 8192, 100},
        {"float", "data : 8192 (should be 100)\n", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, true, 2048, 8192, 100},
        {"thirty_two_bit", "data : 8192 (should be 100)\n", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, true, 2048,
         8192, 100},
        {"eight_bit", "data : 8192 (should be 100)\n", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, true, 8192, 8192,
         100},
        {"eight_bit_signed", "data : 8192 (should be 100)\n", SF_FORMAT_AU | SF_FORMAT_PCM_S8, 1, true, 8192,
         8192, 100},
        {"a_law", "data : 8192 (should be 100)\n", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, true, 8192, 8192, 100},
        {"au", cut_au, SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, true, 4096, 8192, 3956},
        {"aiff_by_its_frame_count", cut_aiff, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, true, 4096, 8200, 3920},
        // The SSND chunk's bytes hold 8 of its own: without the frame count, not known.
        {"aiff_without_frame_count", " SSND : 8200 (should be 3920)\n", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1,
         false, 0, 0, 0},
        {"ms_adpcm_by_its_fact_chunk", cut_ms_adpcm, SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, true, 4096, 3072,
         1110},
        // Blocks of frames and no count of them: the bytes are what is known.
        {"gsm_without_frames", "data : 3300 (should be 1000)\n", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, true,
         -1, 3300, 1000},
        {"placeholder_of_sox", streamed_by_sox, pcm_16, 1, false, 0, 0, 0},
        {"placeholder_all_ones", "data : 4294967295 (should be 16)\n", pcm_16, 1, false, 0, 0, 0},
        {"placeholder_largest_int", "data : 2147483647 (should be 16)\n", pcm_16, 1, false, 0, 0, 0},
        {"placeholder_just_below", "data : 2130706431 (should be 16)\n", pcm_16, 1, true, 1065353215,
         2130706431, 16},
        {"placeholder_first", "data : 2130706432 (should be 16)\n", pcm_16, 1, false, 0, 0, 0},
        {"nothing_held", "data : 8192 (should be 0)\n", pcm_16, 1, true, 4096, 8192, 0},
        {"held_all", "data : 8192 (should be 8192)\n", pcm_16, 1, false, 0, 0, 0},
        {"held_more", "data : 8192 (should be 9000)\n", pcm_16, 1, false, 0, 0, 0},
        {"placeholder_aiff", streamed_aiff, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, false, 0, 0, 0},
        {"only_the_riff_chunk", "RIFF : 8228 (should be 3992)\ndata : 3956\n", pcm_16, 1, false, 0, 0, 0},
        {"whole", "File : t.wav\nRIFF : 8228\nWAVE\nfmt  : 16\ndata : 8192\nEnd\n", pcm_16, 1, false, 0, 0,
         0},
        {"no_newline_at_end", "data : 8192 (should be 3956)", pcm_16, 1, true, 4096, 8192, 3956},
        {"empty", "", pcm_16, 1, false, 0, 0, 0},
        {"no_number", "data : (should be 3956)\n", pcm_16, 1, false, 0, 0, 0},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = sound::length_cut_short(c.log, c.format, c.channels);
        // ASSERT, not EXPECT, as the fields below are read through found: a result missing where
        // one is expected ends the test here, before it is dereferenced.
        ASSERT_EQ(found.has_value(), c.cut_short);
        if (!found)
            continue;
        EXPECT_EQ(found->frames, c.frames);
        EXPECT_EQ(found->bytes, c.bytes);
        EXPECT_EQ(found->bytes_held, c.bytes_held);
    }
}

// The SF_INFO that libsndfile logs after a header it found incomplete.
std::string refused_header(const char* data_lines, int rate)
{
    // The rate appears twice, in the fmt chunk's lines and in the SF_INFO block. data_lines must
    // end in a newline, since "End" follows directly, and may hold several data lines, as the case
    // of two chunks needs.
    return std::string{"File : x.wav\nRIFF : 76\nWAVE\nfmt  : 16\n  Sample Rate   : "} +
           std::to_string(rate) + "\n" + data_lines +
           "End\n---------------------------------\n Sample rate :   " + std::to_string(rate) +
           "\n Frames      :   -4\n Channels    :   1\n---------------------------------\n";
}

TEST(sound_log, why_header_refused)
{
    // A null why means that the log gives no reason that is known, which is also what an empty log
    // must give.
    struct refused_case {
        std::string log;
        const char* why;
    };
    // The 48000 row with one data chunk is the control: it differs from each of the two rows above
    // in one thing only, so neither the rate line nor the frame count of -4 is a reason by itself.
    // Zero channels get no reason either.
    const std::vector<refused_case> cases{
        {refused_header("data : 16\n", 0), "the header gives a sample rate of 0"},
        {refused_header("data : 16\ndata : 32\n", 48000), "two data chunks; a WAV file holds one"},
        {refused_header("data : 16\n", 48000), nullptr},
        {"File : ch0.wav\n  Channels      : 0\ndata : 16\nEnd\n", nullptr},
        {"", nullptr},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.log);
        const char* why = sound::why_header_refused(c.log);
        // Null is checked as a pointer; the reasons are compared by their text, since EXPECT_EQ on
        // two char pointers would compare addresses.
        if (c.why == nullptr)
            EXPECT_EQ(why, nullptr);
        else
            EXPECT_STREQ(why, c.why);
    }
}

}  // namespace
