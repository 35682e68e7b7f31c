// romdump and romplot run as a user runs them, on what the generators and romweave
// write: the samples come back exactly, and the picture, rendered by a real SVG
// renderer, shows the pattern.
#include "scratch_project.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#ifdef HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_in;
using testing_support::scratch_project;
using testing_support::write_file;

const std::string romweave = ROMWEAVE;
const std::string sampgen = SAMPGEN;
const std::string pairgen = PAIRGEN;
const std::string romdump = ROMDUMP;
const std::string romplot = ROMPLOT;
const std::string romplot_usage =
    "usage: romplot [--signed | --centred] [--full] [--seam] [--spectrum [--rate HZ]\n"
    "               [--log] | --figures [--rate HZ]] [--from N] [--to M] FILE\n"
    "               [DEFINE] > rom.svg\n";
const testing_support::run_options with_errors{.errors_too = true};

// Checks a run of romplot's against a case: its status, and where that is a refusal,
// all it said. True where it was refused, and there is no picture to look at.
bool refused_as(const testing_support::run_result& result, int status, const std::string& said)
{
    EXPECT_EQ(result.status, status);
    if (status == 0)
        return false;
    EXPECT_EQ(result.out, said);
    return true;
}

// The text of a picture's title: its first line, or with line 1, its second.
std::string title_of(const std::string& svg, int line = 0)
{
    const std::string mark = "fill=\"#202020\">";
    std::size_t start = svg.find(mark) + mark.size();
    for (int i = 0; i < line; ++i)
        start = svg.find(mark, start) + mark.size();
    return svg.substr(start, svg.find("</text>", start) - start);
}

// The low 16 bits of each number of a sample text.
std::vector<unsigned> samples_of(const std::string& text)
{
    std::vector<unsigned> samples;
    std::istringstream in(text);
    for (std::string number; in >> number;)
        samples.push_back(static_cast<unsigned>(std::stoul(number, nullptr, 16) & 0xffff));
    return samples;
}

// For every size and both patterns: romweave NAME, then romdump on the MIF and the
// define file, gives NAME.txt's samples back; and romweave takes romdump's text to the
// same ROM image.
TEST(romdump, round_trip)
{
    const scratch_project project;
    const fs::path mif = project.rom_image();
    const fs::path define = project.define_file();
    for (const std::string token : {"128", "256", "512", "1k", "2k", "4k", "8k", "16k", "32k", "64k", "128k"})
        for (const auto& [generator, suffix] : {std::pair{sampgen, "tsp"}, std::pair{pairgen, "tgsp"}}) {
            const std::string name = token + suffix;
            SCOPED_TRACE(name);
            ASSERT_EQ(run_in(project.work(), generator, {token}).status, 0);
            ASSERT_EQ(run_in(project.work(), romweave, {name}).status, 0);
            const auto dumped = run_in(project.work(), romdump, {mif.string(), define.string()});
            ASSERT_EQ(dumped.status, 0);
            ASSERT_TRUE(samples_of(dumped.out) == samples_of(read_file(project.work() / (name + ".txt"))));
            const std::string image = read_file(mif);
            write_file(project.work() / "back.txt", dumped.out);
            ASSERT_EQ(run_in(project.work(), romweave, {"back"}).status, 0);
            ASSERT_TRUE(read_file(mif) == image);
        }
}

// A reader that leaves early ends romdump quietly, as it ends cat: no line of its own.
TEST(romdump, reader_leaves)
{
    const scratch_project project;
    write_file(project.work() / "full.mif", testing_support::fixture("128ktsp.mif"));
    const auto result =
        run_in(project.work(), "/bin/sh", {"-c", "'" + romdump + "' full.mif | head -n 3"}, with_errors);
    EXPECT_EQ(result.out, "8000\n8001\n8002\n");
    EXPECT_EQ(result.status, 0);
}

// Without a define file, every word's samples: the 1k ramp, then zeros to the end.
TEST(romdump, every_word)
{
    const scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"1k"}).status, 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"1ktsp"}).status, 0);
    const auto dumped = run_in(project.work(), romdump, {"../megawizard1/altmem_rom1.mif"});
    EXPECT_EQ(dumped.status, 0);
    const std::vector<std::string> lines = testing_support::lines_of(dumped.out);
    ASSERT_EQ(lines.size(), 131072U);
    EXPECT_EQ(lines[0], "8000");
    EXPECT_EQ(lines[1023], "83ff");
    EXPECT_EQ(lines[1024], "0000");
    EXPECT_EQ(lines[131071], "0000");
}

// The words for $readmemh: every one of the 8192, the highest sample first; with the
// define file, those past its samples zeros, though the MIF holds more.
TEST(romdump, words)
{
    const scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"2k"}).status, 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"2ktsp"}).status, 0);
    write_file(project.work() / "1k.v", "`define MEMSIZE_1KSPS\n");
    const auto every = run_in(project.work(), romdump, {"--words", "../megawizard1/altmem_rom1.mif"});
    EXPECT_EQ(every.status, 0);
    const std::vector<std::string> lines = testing_support::lines_of(every.out);
    ASSERT_EQ(lines.size(), 8192U);
    EXPECT_EQ(lines[0],
              "800f800e800d800c800b800a800980088007800680058004800380028001"
              "8000");
    EXPECT_EQ(lines[127],
              "87ff87fe87fd87fc87fb87fa87f987f887f787f687f587f487f387f287f1"
              "87f0");
    const std::string zeros(64, '0');
    EXPECT_EQ(lines[128], zeros);
    EXPECT_EQ(lines[8191], zeros);
    const auto cut = run_in(project.work(), romdump, {"--words", "../megawizard1/altmem_rom1.mif", "1k.v"});
    EXPECT_EQ(cut.status, 0);
    const std::vector<std::string> cut_lines = testing_support::lines_of(cut.out);
    ASSERT_EQ(cut_lines.size(), 8192U);
    EXPECT_EQ(cut_lines[63], lines[63]);
    EXPECT_EQ(cut_lines[64], zeros);
}

struct refusal_case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string out;  // standard output and standard error
    int status;
};

void PrintTo(const refusal_case& c, std::ostream* os)
{
    *os << c.name;
}

class viewer : public testing::TestWithParam<refusal_case> {};

TEST_P(viewer, says)
{
    const refusal_case& c = GetParam();
    const scratch_project project;
    write_file(project.work() / "narrow.mif",
               "WIDTH=16;\nDEPTH=4;\nCONTENT BEGIN\n0 : 8000 8001 7fff;\nEND;\n");
    write_file(project.work() / "wide.mif", "WIDTH=24;\nDEPTH=256;\nCONTENT BEGIN\nEND;\n");
    write_file(project.work() / "deep.mif", "WIDTH=32;\nDEPTH=65537;\nCONTENT BEGIN\nEND;\n");
    write_file(project.work() / "data.txt", "8000 8001\n");
    write_file(project.work() / "odd.v", "`define MEMSIZE_3KSPS\n");
    write_file(project.work() / "empty.mif", "WIDTH=256;\nDEPTH=8192;\nCONTENT BEGIN\nEND;\n");
    write_file(project.work() / "tone.WAV", "RIFF\x24\x00\x00\x00WAVE");
    write_file(project.work() / "dac.vcd", "$var wire 1 ! clk $end\n");
    write_file(project.rom_image(), "WIDTH=256;\nDEPTH=8192;\nCONTENT BEGIN\nEND;\n");
    fs::create_directory(project.work() / "box.txt");
    const auto result = run_in(project.work(), c.program, c.args, with_errors);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    cli, viewer,
    testing::Values(
        refusal_case{"dump_no_argument", romdump, {}, "usage: romdump [--words] MIF [DEFINE]\n", 2},
        refusal_case{"dump_words_alone", romdump, {"--words"}, "usage: romdump [--words] MIF [DEFINE]\n", 2},
        refusal_case{"dump_words_missing", romdump, {"--words", "none.mif"}, "Can't open none.mif\n", 1},
        refusal_case{"dump_three_files",
                     romdump,
                     {"empty.mif", "odd.v", "data.txt"},
                     "usage: romdump [--words] MIF [DEFINE]\n",
                     2},
        refusal_case{
            "dump_version", romdump, {"--version"}, std::string{"romdump "} + ROMWEAVE_VERSION + "\n", 0},
        refusal_case{"dump_missing", romdump, {"none.mif"}, "Can't open none.mif\n", 1},
        // A name that ends in a slash names a folder, as cat takes it.
        refusal_case{"dump_file_as_folder", romdump, {"empty.mif/"}, "Can't open empty.mif/\n", 1},
        refusal_case{"plot_file_as_folder", romplot, {"data.txt/"}, "Can't open data.txt/\n", 1},
        // A name's control bytes and bytes that aren't UTF-8 shown as \xHH, its UTF-8 as it is.
        refusal_case{"dump_name_escaped",
                     romdump,
                     {"n\x1b[2J\xff\xc3\xa9.mif"},
                     "Can't open n\\x1b[2J\\xff\xc3\xa9.mif\n",
                     1},
        // A table of one sample a word, as a memory editor saves one, read in its order.
        refusal_case{"dump_narrow", romdump, {"narrow.mif"}, "8000\n8001\n7fff\n0000\n", 0},
        refusal_case{"dump_width_24",
                     romdump,
                     {"wide.mif"},
                     "wide.mif:1: WIDTH is 24, romdump's WIDTH is 1 to 16, or a multiple of 16 up to 256\n",
                     1},
        refusal_case{"dump_too_deep",
                     romdump,
                     {"deep.mif"},
                     "deep.mif:2: DEPTH is 65537, romdump's DEPTH at WIDTH 32 is 1 to 65536\n",
                     1},
        refusal_case{"dump_text",
                     romdump,
                     {"data.txt"},
                     "data.txt:1: not a MIF (no WIDTH, DEPTH and CONTENT BEGIN)\n",
                     1},
        refusal_case{
            "dump_bad_define",
            romdump,
            {"empty.mif", "odd.v"},
            "odd.v: not a memory-size define file (`define MEMSIZE_128SPS to `define MEMSIZE_128KSPS)\n",
            1},
        refusal_case{"plot_no_argument", romplot, {}, romplot_usage, 2},
        refusal_case{"plot_signed_alone", romplot, {"--signed"}, romplot_usage, 2},
        refusal_case{
            "plot_version", romplot, {"--version"}, std::string{"romplot "} + ROMWEAVE_VERSION + "\n", 0},
        refusal_case{"plot_missing", romplot, {"none.txt"}, "Can't open none.txt\n", 1},
        refusal_case{
            "plot_bad_define",
            romplot,
            {"data.txt", "odd.v"},
            "odd.v: not a memory-size define file (`define MEMSIZE_128SPS to `define MEMSIZE_128KSPS)\n",
            1},
        // The name romweave was given, a sound and a VCD: each with the command meant.
        refusal_case{"plot_no_txt",
                     romplot,
                     {"data"},
                     "Can't open data\nromplot reads the sample text by its whole name: romplot data.txt\n"
                     "or the ROM image romweave made of it: romplot ../megawizard1/altmem_rom1.mif\n",
                     1},
        // NAME.txt that is a folder is no sample text to name.
        refusal_case{"plot_txt_a_folder", romplot, {"box"}, "Can't open box\n", 1},
        refusal_case{"plot_sound",
                     romplot,
                     {"tone.WAV"},
                     "tone.WAV:1: not a hexadecimal number\n"
                     "tone.WAV is a sound file: first wavtext tone.WAV tone, then romplot tone.txt\n",
                     1},
        refusal_case{"plot_vcd",
                     romplot,
                     {"dac.vcd"},
                     "dac.vcd:1: not a hexadecimal number\n"
                     "dac.vcd is a VCD: romcheck reads it, as a capture of what reached the DAC\n",
                     1},
        refusal_case{"plot_narrow",
                     romplot,
                     {"wide.mif"},
                     "wide.mif:1: WIDTH is 24, romplot's WIDTH is 1 to 16, or a multiple of 16 up to 256\n",
                     1}),
    [](const auto& info) { return std::string{info.param.name}; });

// A viewer's standard output is its data, so an option it refuses is said on standard
// error alone.
TEST(viewers, refusal_on_stderr)
{
    const scratch_project project;
    for (const std::string& viewer : {romdump, romplot, std::string{ROMCHECK}}) {
        SCOPED_TRACE(viewer);
        const std::string name = fs::path{viewer}.filename().string();
        const auto quiet = run_in(project.work(), viewer, {"--bogus", "a.mif"});
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(quiet.status, 2);
        const auto said = run_in(project.work(), viewer, {"--bogus", "a.mif"}, with_errors);
        std::string line = name;
        line += ": no option --bogus (";
        line += name;
        line += " --help)\n";
        EXPECT_EQ(said.out, line);
    }
}

TEST(viewers, help)
{
    const scratch_project project;
    for (const std::string& program : {romdump, romplot}) {
        const auto result = run_in(project.work(), program, {"--help"});
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.out.starts_with("usage: " + fs::path(program).filename().string())) << result.out;
        EXPECT_NE(result.out.find("The manual page, man "), std::string::npos);
        EXPECT_EQ(run_in(project.work(), program, {"-h"}).out, result.out);
    }
}

// The picture as a renderer draws it: each pixel's red, green, blue and alpha.
struct picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    // A pixel of the samples' colour, a strong blue.
    bool is_sample(int x, int y) const
    {
        const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                        static_cast<std::size_t>(x)) *
                                       4];
        return p[2] > 150 && p[2] > p[0] + 60;
    }
    // The rows of column x that hold samples, top first.
    std::vector<int> sample_rows(int x) const
    {
        std::vector<int> rows;
        for (int y = 0; y < height; ++y)
            if (is_sample(x, y))
                rows.push_back(y);
        return rows;
    }
};

std::uint32_t big_endian(const std::string& bytes, std::size_t at)
{
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < 4; ++i)
        n = n << 8 | static_cast<unsigned char>(bytes[at + i]);
    return n;
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A PNG of 8-bit RGB or RGBA, as rsvg-convert writes one; false for anything else.
bool read_png(const std::string& png, picture& out)
{
#ifdef HAVE_ZLIB
    std::string data;
    std::size_t channels = 0;
    if (png.size() < 8 || png.compare(1, 3, "PNG") != 0)
        return false;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = big_endian(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (type == "IHDR") {
            out.width = static_cast<int>(big_endian(png, at + 8));
            out.height = static_cast<int>(big_endian(png, at + 12));
            channels = png[at + 17] == 6 ? 4 : png[at + 17] == 2 ? 3 : 0;
            if (png[at + 16] != 8 || channels == 0 || png[at + 20] != 0)
                return false;
        } else if (type == "IDAT") {
            data += png.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const auto width = static_cast<std::size_t>(out.width);
    const auto height = static_cast<std::size_t>(out.height);
    const std::size_t stride = width * channels;
    std::vector<unsigned char> raw((stride + 1) * height);
    uLongf raw_size = raw.size();
    if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK)
        return false;
    // Each row's filter undone, against the row above and the pixel before.
    std::vector<unsigned char> pixels(stride * height);
    for (std::size_t y = 0; y < height; ++y) {
        const unsigned char filter = raw[y * (stride + 1)];
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= channels ? pixels[y * stride + i - channels] : 0;
            const int b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
            const int c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : 0;
            pixels[y * stride + i] = static_cast<unsigned char>(raw[y * (stride + 1) + 1 + i] + predicted);
        }
    }
    out.rgba.assign(width * height * 4, 255);
    for (std::size_t p = 0; p < width * height; ++p)
        std::copy_n(&pixels[p * channels], 3, &out.rgba[p * 4]);
    return true;
#else
    (void)png;
    (void)out;
    return false;
#endif
}

// The plot's place in the picture, as romplot lays it out: value 0 at the bottom row,
// ffff at the top one.
constexpr int plot_left = 84;
constexpr int plot_width = 852;
constexpr int plot_bottom = 480;
constexpr int plot_height = 432;
int row_of(unsigned value)
{
    return plot_bottom - static_cast<int>(value * plot_height / 65535);
}

class rendered : public testing::Test {
protected:
    scratch_project project;

    void SetUp() override
    {
#ifndef HAVE_ZLIB
        GTEST_SKIP() << "\nskipped: built without zlib (Debian package zlib1g-dev) to read the rendered PNG";
#endif
        if (std::system("rsvg-convert --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "\nskipped: rsvg-convert is missing (Debian package librsvg2-bin)";
    }

    // romplot on args, its SVG rendered.
    picture plot(const std::vector<std::string>& args)
    {
        const auto result = run_in(project.work(), romplot, args);
        EXPECT_EQ(result.status, 0);
        EXPECT_LT(result.out.size(), std::size_t{300} * 1024);
        write_file(project.root / "rom.svg", result.out);
        const std::string png = (project.root / "rom.png").string();
        EXPECT_EQ(std::system(("rsvg-convert -o " + png + " " + (project.root / "rom.svg").string()).c_str()),
                  0);
        picture drawn;
        EXPECT_TRUE(read_png(read_file(png), drawn));
        EXPECT_EQ(drawn.width, 960);
        EXPECT_EQ(drawn.height, 540);
        return drawn;
    }
};

// The 1k ramp through romweave: a line that rises from 8000 to 83ff, left to right; by
// default from the bottom of the plot to its top, on an axis labelled with that range,
// and with --full on the whole range, where it stays near the middle.
TEST_F(rendered, ramp_rises)
{
    ASSERT_EQ(run_in(project.work(), sampgen, {"1k"}).status, 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"1ktsp"}).status, 0);
    const std::vector<std::string> files{"../megawizard1/altmem_rom1.mif", "../src/fpga/define_memsize.v"};
    struct axis_case {
        std::vector<std::string> options;
        int left_row;
        int right_row;
        std::vector<std::string> labels;
    };
    const axis_case cases[] = {
        {{}, plot_bottom, plot_bottom - plot_height, {">8000<", ">8100<", ">8200<", ">8300<", ">8380<"}},
        {{"--full"}, row_of(0x8000), row_of(0x83ff), {">0000<", ">4000<", ">8000<", ">c000<", ">e000<"}},
    };
    for (const axis_case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "fitted" : c.options[0]);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), files.begin(), files.end());
        const picture drawn = plot(args);
        const std::vector<int> left = drawn.sample_rows(plot_left + 1);
        const std::vector<int> right = drawn.sample_rows(plot_left + plot_width - 1);
        ASSERT_FALSE(left.empty());
        ASSERT_FALSE(right.empty());
        EXPECT_NEAR(left.back(), c.left_row, 4);
        EXPECT_NEAR(right.front(), c.right_row, 4);
        EXPECT_LT(left.back() - left.front(), 8);  // a line, not a band
        const std::string svg = read_file(project.root / "rom.svg");
        for (const std::string& label : c.labels)
            EXPECT_NE(svg.find(label), std::string::npos) << label;
    }
}

// The pairs: a band of counting values at 8000, and their reversals spread over the
// whole range, above and below it.
TEST_F(rendered, pairs_two_bands)
{
    ASSERT_EQ(run_in(project.work(), pairgen, {"1k"}).status, 0);
    const picture drawn = plot({"--full", "1ktgsp.txt"});
    int on_band = 0;
    int above = 0;
    int below = 0;
    for (int x = plot_left + 2; x < plot_left + plot_width - 2; ++x)
        for (const int y : drawn.sample_rows(x)) {
            on_band += std::abs(y - row_of(0x8100)) <= 4;
            above += y < row_of(0xc000);
            below += y > row_of(0x4000);
        }
    EXPECT_GT(on_band, 600);
    EXPECT_GT(above, 100);
    EXPECT_GT(below, 100);
}

// An empty ROM: a flat line at zero along the whole axis.
TEST_F(rendered, empty_rom_flat_at_zero)
{
    write_file(project.work() / "empty.txt", "");
    ASSERT_EQ(run_in(project.work(), romweave, {"empty"}).status, 0);
    const picture drawn = plot({"../megawizard1/altmem_rom1.mif"});
    int columns = 0;
    for (int x = plot_left + 2; x < plot_left + plot_width - 2; ++x) {
        const std::vector<int> rows = drawn.sample_rows(x);
        columns += !rows.empty();
        for (const int y : rows)
            EXPECT_NEAR(y, plot_bottom, 3) << "column " << x;
    }
    EXPECT_GT(columns, plot_width - 10);
}

// The largest picture, 65536 pairs, stays small; signed values draw too.
TEST_F(rendered, large_and_signed)
{
    ASSERT_EQ(run_in(project.work(), pairgen, {"128k"}).status, 0);
    plot({"128ktgsp.txt"});
    ASSERT_EQ(run_in(project.work(), sampgen, {"1k"}).status, 0);
    const picture drawn = plot({"--signed", "1ktsp.txt"});
    // 8000 is -32768: the bottom row.
    const std::vector<int> left = drawn.sample_rows(plot_left + 2);
    ASSERT_FALSE(left.empty());
    EXPECT_NEAR(left.back(), plot_bottom, 4);
}

// The picture is refused on a terminal, which it would fill with SVG text, and written
// anywhere else; the help still shows there.
TEST(romplot, not_to_terminal)
{
    const std::string script = "/usr/bin/script";
    if (!fs::exists(script))
        GTEST_SKIP()
            << "\nskipped: /usr/bin/script is missing (Debian package bsdutils) to give romplot a terminal";
    const scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"128"}).status, 0);
    const auto on_terminal =
        run_in(project.work(), script, {"-qec", romplot + " 128tsp.txt", "/dev/null"}, {.time_limit = 60});
    EXPECT_EQ(on_terminal.out,
              "romplot: not writing SVG to a terminal; redirect it: romplot FILE > rom.svg\r\n");
    EXPECT_EQ(on_terminal.status, 2);
    const auto help =
        run_in(project.work(), script, {"-qec", romplot + " --help", "/dev/null"}, {.time_limit = 60});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: romplot")) << help.out;
}

// What the viewers make of names and define files at their edges: a name shorter than
// ".mif", markup in a name, a define file with CRLF line ends (accepted) or with text
// after its macro (refused), and a define file that names more samples than a text
// holds (only those drawn). Each case gives romplot's title, or the whole message.
struct edge_case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string out;  // the SVG's title, or what the program says
    int status;
};

void PrintTo(const edge_case& c, std::ostream* os)
{
    *os << c.name;
}

class edge : public testing::TestWithParam<edge_case> {};

TEST_P(edge, seen)
{
    const edge_case& c = GetParam();
    const scratch_project project;
    for (const char* name : {"x", "a<b&c>.txt", "two.txt"})
        write_file(project.work() / name, "8000 8001\n");
    write_file(project.work() / "crlf.v", "`define MEMSIZE_128SPS\r\n");
    write_file(project.work() / "after.v", "`define MEMSIZE_128SPS // the smallest\n");
    write_file(project.work() / "k1.v", "`define MEMSIZE_1KSPS\n");
    write_file(project.work() / "empty.mif", "WIDTH=256;\nDEPTH=8192;\nCONTENT BEGIN\nEND;\n");
    const auto result = run_in(project.work(), c.program, c.args, {.errors_too = true});
    EXPECT_EQ(result.status, c.status);
    if (c.program == romplot && c.status == 0) {
        EXPECT_EQ(title_of(result.out), c.out);
    } else {
        EXPECT_EQ(result.out, c.out);
    }
}

const std::string zeros_128 = [] {
    std::string lines;
    for (int i = 0; i < 128; ++i)
        lines += "0000\n";
    return lines;
}();
const std::string not_a_define =
    "after.v: not a memory-size define file (`define MEMSIZE_128SPS to `define MEMSIZE_128KSPS)\n";

INSTANTIATE_TEST_SUITE_P(
    viewers, edge,
    testing::Values(
        edge_case{"short_name", romplot, {"x"}, "x: 2 samples", 0},
        edge_case{"markup_in_name", romplot, {"a<b&c>.txt"}, "a&lt;b&amp;c&gt;.txt: 2 samples", 0},
        edge_case{"define_over_text", romplot, {"two.txt", "k1.v"}, "two.txt: 2 samples, MEMSIZE_1KSPS", 0},
        edge_case{"define_crlf", romdump, {"empty.mif", "crlf.v"}, zeros_128, 0},
        edge_case{"define_text_after", romdump, {"empty.mif", "after.v"}, not_a_define, 1},
        edge_case{"plot_text_after", romplot, {"two.txt", "after.v"}, not_a_define, 1}),
    [](const auto& info) { return std::string{info.param.name}; });

// The labels of the sample index axis in an SVG of romplot's.
std::vector<int> index_ticks(const std::string& svg)
{
    std::vector<int> ticks;
    const std::string mark = "text-anchor=\"middle\">";
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
        const std::string label = svg.substr(at + mark.size(), svg.find('<', at) - at - mark.size());
        if (!label.empty() && label.find_first_not_of("0123456789") == std::string::npos)
            ticks.push_back(std::stoi(label));  // not the axes' names
    }
    return ticks;
}

// The labels of the value axis, bottom first.
std::vector<std::string> value_labels(const std::string& svg)
{
    std::vector<std::pair<double, std::string>> found;
    const std::string mark = "text-anchor=\"end\">";
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
        const std::size_t y = svg.rfind("y=\"", at) + 3;
        found.emplace_back(std::stod(svg.substr(y)),
                           svg.substr(at + mark.size(), svg.find('<', at) - at - mark.size()));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> labels;
    labels.reserve(found.size());
    for (const auto& [y, label] : found)
        labels.push_back(label);
    return labels;
}

// The samples' path: its dots ("M x,y h0.5"), its columns' spans ("M x,top V bottom"),
// or the points of its line ("M x,y L x,y ...").
struct drawn_path {
    int dots = 0;
    std::vector<std::pair<double, double>> spans;   // each column's top and bottom, left first
    std::vector<std::pair<double, double>> points;  // each point's x and y, first first
};

drawn_path data_path(const std::string& svg)
{
    drawn_path path;
    const std::size_t start = svg.find("d=\"", svg.find("stroke=\"#1f4fd0\"")) + 3;
    std::istringstream in(svg.substr(start, svg.find('"', start) - start));
    char command = 0;
    double x = 0;
    double y = 0;
    char comma = 0;
    while (in >> command >> x >> comma >> y) {
        if (in.peek() != 'h' && in.peek() != 'V') {
            path.points.emplace_back(x, y);
            continue;
        }
        char next = 0;
        double to = 0;
        in >> next >> to;
        if (next == 'h')
            ++path.dots;
        else
            path.spans.emplace_back(y, to);
    }
    return path;
}

// text, count times over.
std::string repeated(const std::string& text, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

// Any table of samples: one a word of 1 to 16 bits, or 16-bit samples in lanes of a
// word of a multiple of 16 bits; each read in its order, its samples and words shown
// in its own width (a 12-bit table's full scale fff, its mid-scale 800), its loop the
// whole table where it is not the design's ROM image.
TEST(viewers, any_sample_table)
{
    const scratch_project project;
    write_file(project.work() / "dds.mif", "WIDTH=12;\nDEPTH=4;\nCONTENT BEGIN\n0 : 800 fff 800 0;\nEND;\n");
    write_file(project.work() / "five.mif", "WIDTH=5;\nDEPTH=2;\nCONTENT BEGIN\n0 : 1f 3;\nEND;\n");
    write_file(project.work() / "bits.mif",
               "WIDTH=1;\nDEPTH=4;\nDATA_RADIX=BIN;\nCONTENT BEGIN\n0 : 1 0 1 1;\nEND;\n");
    write_file(project.work() / "wide16.mif",
               "WIDTH=16;\nDEPTH=256;\nCONTENT BEGIN\n[0..ff] : 1234;\nEND;\n");
    write_file(project.work() / "lanes.mif",
               "WIDTH=32;\nDEPTH=2;\nCONTENT BEGIN\n0 : 80018000;\n1 : 7fff0000;\nEND;\n");
    write_file(project.work() / "k1.v", "`define MEMSIZE_1KSPS\n");
    write_file(project.work() / "short.v", "`define MEMSIZE_128SPS\n");
    struct table_case {
        std::vector<std::string> args;
        std::string out;  // romdump's, or the start of romplot's title
    };
    const std::vector<table_case> dumps{
        {{"dds.mif"}, "800\nfff\n800\n000\n"},
        {{"--words", "dds.mif"}, "800\nfff\n800\n000\n"},
        {{"bits.mif"}, "1\n0\n1\n1\n"},
        {{"five.mif"}, "1f\n03\n"},  // 5 bits: two digits
        {{"lanes.mif"}, "8000\n8001\n0000\n7fff\n"},
        {{"--words", "lanes.mif"}, "80018000\n7fff0000\n"},
        // A define file names at most the table's samples; its words past them zeros.
        {{"lanes.mif", "k1.v"}, "8000\n8001\n0000\n7fff\n"},
        {{"--words", "wide16.mif", "short.v"}, repeated("1234\n", 128) + repeated("0000\n", 128)},
    };
    for (const table_case& c : dumps) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto result = run_in(project.work(), romdump, c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
    }
    struct plot_case {
        std::vector<std::string> args;
        std::string title;
        std::vector<std::string> labels{};
    };
    const std::vector<plot_case> plots{
        {{"dds.mif"},
         "dds.mif: 4 samples, 12 bits each",
         {"000", "200", "400", "600", "800", "a00", "c00", "e00"}},
        {{"--centred", "dds.mif"},
         "dds.mif: 4 samples, 12 bits each",
         {"-2000", "-1000", "0", "1000", "2000"}},
        {{"--signed", "--full", "dds.mif"},
         "dds.mif: 4 samples, 12 bits each",
         {"-2000", "-1000", "0", "1000", "2000"}},
        {{"bits.mif"}, "bits.mif: 4 samples, 1 bit each", {"0", "1"}},
        // The loop is the table: no define file needed.
        {{"--spectrum", "dds.mif"},
         "dds.mif: spectrum of 4 samples, 12 bits each; tone at bin 1, 0.0 dBFS, "},
        {{"--seam", "dds.mif", "short.v"},
         "dds.mif: the seam of a loop of 4 samples, 0 to 3 then 0 to 3, 12 bits each, MEMSIZE_128SPS"},
    };
    for (const plot_case& c : plots) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto result = run_in(project.work(), romplot, c.args);
        ASSERT_EQ(result.status, 0);
        EXPECT_TRUE(title_of(result.out).starts_with(c.title)) << title_of(result.out);
        if (!c.labels.empty()) {
            EXPECT_EQ(value_labels(result.out), c.labels);
        }
    }
    // The spectrum's full scale is the table's: 800 fff 800 000 is a sine at full scale,
    // 0 dBFS, where as 16-bit samples it would be some 24 dB lower.
    const auto sine = run_in(project.work(), romplot, {"--spectrum", "dds.mif"});
    EXPECT_EQ(value_labels(sine.out).back(), "0");
}

// The sample index axis: a tick each 1, 2 or 5 times a power of ten, the smallest step
// that makes at most 8 steps.
TEST(romplot, index_ticks)
{
    const scratch_project project;
    struct tick_case {
        const char* token;
        std::vector<int> ticks;
    };
    const tick_case cases[] = {
        {"128", {0, 20, 40, 60, 80, 100, 120}},
        {"1k", {0, 200, 400, 600, 800, 1000}},
        {"128k", {0, 20000, 40000, 60000, 80000, 100000, 120000}},
    };
    for (const tick_case& c : cases) {
        SCOPED_TRACE(c.token);
        ASSERT_EQ(run_in(project.work(), sampgen, {c.token}).status, 0);
        const auto result = run_in(project.work(), romplot, {std::string{c.token} + "tsp.txt"});
        ASSERT_EQ(result.status, 0);
        EXPECT_EQ(index_ticks(result.out), c.ticks);
    }
}

// A tone of 1 kHz at 48 kHz over 16384 samples, too many for a line: each pixel
// column's span reaches its neighbours', one joined trace, a filled band where the tone
// is dense, never a barcode.
TEST(romplot, columns_joined)
{
    const scratch_project project;
    write_file(project.work() / "tone.txt", testing_support::sine_text(16384, 16383, 16384 * 1000.0 / 48000));
    const auto result = run_in(project.work(), romplot, {"tone.txt"});
    ASSERT_EQ(result.status, 0);
    const drawn_path path = data_path(result.out);
    ASSERT_EQ(path.spans.size(), 852U);
    int gaps = 0;
    for (std::size_t i = 1; i < path.spans.size(); ++i)
        gaps += std::max(path.spans[i - 1].first, path.spans[i].first) >
                std::min(path.spans[i - 1].second, path.spans[i].second);
    EXPECT_EQ(gaps, 0);
}

// Up to two samples a pixel column each sample is a dot; up to eight, a point of one
// line; more, and each column is its span.
TEST(romplot, dots_or_spans)
{
    const scratch_project project;
    struct threshold_case {
        int samples;
        int dots;
        std::size_t spans;
        std::size_t points = 0;
    };
    for (const threshold_case c : {threshold_case{1704, 1704, 0}, threshold_case{1705, 0, 0, 1705},
                                   threshold_case{6816, 0, 0, 6816}, threshold_case{6817, 0, 852}}) {
        SCOPED_TRACE(c.samples);
        write_file(project.work() / "ramp.txt",
                   testing_support::ramp_text(0x8000, static_cast<unsigned>(c.samples)));
        const auto result = run_in(project.work(), romplot, {"ramp.txt"});
        ASSERT_EQ(result.status, 0);
        const drawn_path path = data_path(result.out);
        EXPECT_EQ(path.dots, c.dots);
        EXPECT_EQ(path.spans.size(), c.spans);
        EXPECT_EQ(path.points.size(), c.points);
    }
}

// The README's tone, 1 kHz at 48 kHz over 4096 samples (4.8 a pixel column), drawn as
// a line through every sample, left to right, each at its own value: each cycle's
// highest drawn point is its highest sample, within a tenth of a pixel, with no moire.
TEST(romplot, tone_drawn_true)
{
    const scratch_project project;
    const std::string text = testing_support::sine_text(4096, 16383, 4096 * 1000.0 / 48000);
    write_file(project.work() / "tone.txt", text);
    std::vector<int> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        values.push_back(std::stoi(line, nullptr, 16));
    const int low = *std::min_element(values.begin(), values.end());
    const int high = *std::max_element(values.begin(), values.end());
    const auto result = run_in(project.work(), romplot, {"tone.txt"});
    ASSERT_EQ(result.status, 0);
    const drawn_path path = data_path(result.out);
    ASSERT_EQ(path.points.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(path.points[i].first, 84 + 852.0 * static_cast<double>(i) / 4095, 0.01);
        EXPECT_NEAR(path.points[i].second, 48 + 432 - 432.0 * (values[i] - low) / (high - low), 0.1);
    }
}

// The value axis: fitted to the samples, widened upwards by one where they are flat (or
// downwards where they are flat at the top), the whole range for none; bottom first.
TEST(romplot, value_axis)
{
    const scratch_project project;
    write_file(project.work() / "empty.txt", "");
    write_file(project.work() / "flat.txt", "8000\n8000\n8000\n");
    write_file(project.work() / "top.txt", "ffff\nffff\n");
    write_file(project.work() / "signed_top.txt", "7fff\n");
    write_file(project.work() / "speech.txt", "1a21\ne46a\n");
    write_file(project.work() / "around_mid.txt", "7ff0\n8010\n");
    // Labels at round steps, at most 8: 1, 2, 4 or 8 times a power of 16 in hexadecimal,
    // 1, 2 or 5 times a power of 10 in signed decimal; 8000 among them wherever it is in
    // range.
    struct axis_case {
        std::vector<std::string> args;
        std::vector<std::string> labels;
    };
    const std::vector<axis_case> cases{
        {{"empty.txt"}, {"0000", "2000", "4000", "6000", "8000", "a000", "c000", "e000"}},
        {{"flat.txt"}, {"8000", "8001"}},
        {{"top.txt"}, {"fffe", "ffff"}},
        {{"--signed", "signed_top.txt"}, {"32766", "32767"}},
        {{"speech.txt"}, {"2000", "4000", "6000", "8000", "a000", "c000", "e000"}},
        {{"around_mid.txt"}, {"7ff0", "7ff8", "8000", "8008", "8010"}},
        {{"--signed", "--full", "empty.txt"}, {"-30000", "-20000", "-10000", "0", "10000", "20000", "30000"}},
        {{"--signed", "speech.txt"}, {"-6000", "-4000", "-2000", "0", "2000", "4000", "6000"}},
        // Offset binary less mid-scale, as audio tools show a sound: 8000 is 0.
        {{"--centred", "speech.txt"}, {"-20000", "-10000", "0", "10000", "20000"}},
        {{"--centred", "around_mid.txt"}, {"-15", "-10", "-5", "0", "5", "10", "15"}},
        {{"--centred", "--full", "empty.txt"},
         {"-30000", "-20000", "-10000", "0", "10000", "20000", "30000"}},
    };
    for (const axis_case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto result = run_in(project.work(), romplot, c.args);
        ASSERT_EQ(result.status, 0);
        EXPECT_EQ(value_labels(result.out), c.labels);
    }
}

// --from N --to M: samples N to M drawn, with their own index axis and a value axis
// fitted to them; with the other options in any order. Each refused with its reason.
TEST(romplot, range)
{
    const scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"1k"}).status, 0);
    struct range_case {
        std::vector<std::string> args;
        int status;
        std::string title;  // or what romplot says
        std::vector<int> ticks{};
        std::string lowest{};
    };
    const std::vector<range_case> cases{
        {{"--from", "100", "--to", "299", "1ktsp.txt"},
         0,
         "1ktsp.txt: samples 100 to 299 of 1024",
         {100, 150, 200, 250},
         "8080"},
        {{"1ktsp.txt", "--to", "299", "--full", "--from", "100"},
         0,
         "1ktsp.txt: samples 100 to 299 of 1024",
         {100, 150, 200, 250},
         "0000"},
        {{"--to", "9", "1ktsp.txt"}, 0, "1ktsp.txt: samples 0 to 9 of 1024", {0, 2, 4, 6, 8}, "8000"},
        // A first sample between ticks: the first tick is the next one, inside the plot.
        {{"--from", "105", "--to", "299", "1ktsp.txt"},
         0,
         "1ktsp.txt: samples 105 to 299 of 1024",
         {150, 200, 250},
         "8080"},
        {{"--from", "1023", "1ktsp.txt"}, 0, "1ktsp.txt: samples 1023 to 1023 of 1024", {1023}, "83ff"},
        {{"--from", "0", "--to", "1023", "1ktsp.txt"},
         0,
         "1ktsp.txt: 1024 samples",
         {0, 200, 400, 600, 800, 1000},
         "8000"},
        {{"--from", "x", "1ktsp.txt"}, 2, "romplot: --from and --to take a sample's number, from 0\n"},
        {{"--to", "-1", "1ktsp.txt"}, 2, "romplot: --from and --to take a sample's number, from 0\n"},
        {{"--to", "1024", "1ktsp.txt"}, 2, "romplot: 1024 samples, 0 to 1023; there is no sample 1024\n"},
        {{"--from", "1024", "1ktsp.txt"}, 2, "romplot: 1024 samples, 0 to 1023; there is no sample 1024\n"},
        {{"--from", "300", "--to", "200", "1ktsp.txt"}, 2, "romplot: --from 300 comes after --to 200\n"},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto result = run_in(project.work(), romplot, c.args, {.errors_too = c.status != 0});
        if (refused_as(result, c.status, c.title))
            continue;
        EXPECT_EQ(title_of(result.out), c.title);
        EXPECT_EQ(index_ticks(result.out), c.ticks);
        EXPECT_EQ(value_labels(result.out).front(), c.lowest);
    }
}

// The spectrum the DAC plays of a loop: the title names the tone, in bins or Hz, and the
// SFDR; a ROM image's loop is DEFINE's count, a range's the range. Each refusal with
// its reason. (The levels themselves: the spectrum's own tests.)
TEST(romplot, spectrum)
{
    const scratch_project project;
    write_file(project.work() / "tone.txt", testing_support::sine_text(1024, 16000, 32));
    write_file(project.work() / "silence.txt", "8000\n8000\n8000\n8000\n");
    write_file(project.work() / "one.txt", "8000\n");
    write_file(project.work() / "square.txt", "ffff\nffff\n0000\n0000\n");
    write_file(project.work() / "pure.txt", "c000\n8000\n4000\n8000\n");
    write_file(project.work() / "square_prime.txt", testing_support::ramp_text(0, 223 * 223));
    write_file(project.work() / "prime.txt", testing_support::ramp_text(0, 131071));
    ASSERT_EQ(run_in(project.work(), sampgen, {"1k"}).status, 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"1ktsp"}).status, 0);
    ASSERT_EQ(run_in(project.work(), sampgen, {"128k"}).status, 0);
    const std::string mif = "../megawizard1/altmem_rom1.mif";
    const std::string define = "../src/fpga/define_memsize.v";
    struct spectrum_case {
        std::vector<std::string> args;
        int status;
        std::string said;       // the title's start, or what romplot says
        std::string top = "0";  // the level axis's top label
        std::string second{};   // the start of the title's second line
    };
    const std::string not_with =
        "romplot: --rate and --log go with --spectrum, --signed, --centred, --full and --seam with the "
        "samples\n";
    const std::string no_rate = "romplot: --rate takes the DAC's sample rate in Hz, from 0.001 to 1e11\n";
    const std::vector<spectrum_case> cases{
        {{"--spectrum", "tone.txt"},
         0,
         "tone.txt: spectrum of 1024 samples; tone at bin 32, -6.2 dBFS, 32.00 cycles a loop",
         "0",
         "SFDR 96.8 dB as played (bin 416), 96.8 dB less the tone (bin 416)"},
        {{"tone.txt", "--rate", "48000", "--spectrum"},
         0,
         "tone.txt: spectrum of 1024 samples; tone at 1500 Hz, -6.2 dBFS, 32.00 cycles a loop",
         "0",
         "SFDR 96.8 dB as played (19500 Hz), 96.8 dB less the tone (19500 Hz)"},
        // A rate below 1 Hz, as a slow DAC or a scaled one is given.
        {{"tone.txt", "--rate", "0.5", "--spectrum"},
         0,
         "tone.txt: spectrum of 1024 samples; tone at 0.015625 Hz, "},
        // The ends of the rates taken.
        {{"tone.txt", "--rate", "0.001", "--spectrum"},
         0,
         "tone.txt: spectrum of 1024 samples; tone at 3.125e-05 Hz, "},
        {{"tone.txt", "--rate", "1e11", "--spectrum"},
         0,
         "tone.txt: spectrum of 1024 samples; tone at 3.125e+09 Hz, "},
        {{"--spectrum", "--to", "511", "tone.txt"}, 0, "tone.txt: spectrum of 512 samples; tone at bin 16, "},
        {{"--spectrum", mif, define},
         0,
         "../megawizard1/altmem_rom1.mif: spectrum of 1024 samples, MEMSIZE_1KSPS; tone at bin 1, -40.0 "
         "dBFS, 1.00 cycles a loop",
         "-30",
         "SFDR 6.0 dB as played (bin 2), 6.0 dB less the tone (bin 2)"},
        {{"--spectrum", "silence.txt"}, 0, "silence.txt: spectrum of 4 samples; silence", "-140"},
        // One line past DC and no spur over the floor: the SFDR is at least the span.
        {{"--spectrum", "pure.txt"},
         0,
         "pure.txt: spectrum of 4 samples; tone at bin 1, -6.0 dBFS, 1.00 cycles a loop",
         "0",
         "SFDR over 154.0 dB as played, "},
        // A loop whose largest prime factor is large, but not too large.
        {{"--spectrum", "square_prime.txt"},
         0,
         "square_prime.txt: spectrum of 49729 samples; tone at bin 1, "},
        // A square wave's fundamental, 4/pi of full scale, over 0 dBFS.
        {{"--spectrum", "square.txt"},
         0,
         "square.txt: spectrum of 4 samples; tone at bin 1, 3.0 dBFS, ",
         "10"},
        // The 128k ramp wraps round 16 bits twice: a sawtooth of 2 periods.
        {{"--spectrum", "128ktsp.txt"},
         0,
         "128ktsp.txt: spectrum of 131072 samples; tone at bin 2, -3.9 dBFS, 2.00 cycles a loop",
         "0",
         "SFDR 6.0 dB as played (bin 4), 6.0 dB less the tone (bin 4)"},
        {{"--spectrum", mif},
         2,
         "romplot: a ROM image's loop is as long as DEFINE says: romplot --spectrum " + mif + " " + define +
             "\n"},
        {{"--spectrum", "one.txt"}, 2, "romplot: a spectrum needs a loop of 2 samples or more\n"},
        {{"--spectrum", "prime.txt"},
         2,
         "romplot: a loop of 131071 samples has a large prime factor; take fewer with --to\n"},
        {{"--rate", "48000", "tone.txt"}, 2, not_with},
        {{"--log", "tone.txt"}, 2, not_with},
        {{"--spectrum", "--signed", "tone.txt"}, 2, not_with},
        {{"--spectrum", "--full", "tone.txt"}, 2, not_with},
        {{"--spectrum", "--centred", "tone.txt"}, 2, not_with},
        {{"--centred", "--signed", "tone.txt"},
         2,
         "romplot: --signed and --centred are two readings of a sample; give one\n"},
        {{"--spectrum", "--rate", "0", "tone.txt"}, 2, no_rate},
        {{"--spectrum", "--rate", "48k", "tone.txt"}, 2, no_rate},
        {{"--spectrum", "--rate", "-1", "tone.txt"}, 2, no_rate},
        // Only a rate a DAC can have: no infinity, no number, no denormal, no terahertz.
        {{"--spectrum", "--rate", "inf", "tone.txt"}, 2, no_rate},
        {{"--spectrum", "--rate", "nan", "tone.txt"}, 2, no_rate},
        {{"--spectrum", "--rate", "4.9e-324", "tone.txt"}, 2, no_rate},
        {{"--spectrum", "--rate", "0.0009", "tone.txt"}, 2, no_rate},
        {{"--spectrum", "--rate", "1e12", "tone.txt"}, 2, no_rate},
    };
    for (const spectrum_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto result = run_in(project.work(), romplot, c.args, {.errors_too = c.status != 0});
        if (refused_as(result, c.status, c.said))
            continue;
        EXPECT_TRUE(title_of(result.out).starts_with(c.said)) << title_of(result.out);
        EXPECT_TRUE(title_of(result.out, 1).starts_with(c.second)) << title_of(result.out, 1);
        EXPECT_NE(result.out.find("level, dBFS"), std::string::npos);
        // From the floor each 20 dB to the strongest line rounded up to 10 dB.
        const std::vector<std::string> labels = value_labels(result.out);
        ASSERT_GE(labels.size(), 2U);
        EXPECT_EQ(labels.front(), "-160");
        EXPECT_EQ(labels[1], "-140");
        EXPECT_EQ(labels.back(), c.top);
        EXPECT_LT(result.out.size(), std::size_t{64} * 1024);
    }
    // Each of the 513 bins a line, DC's too, where they fit the columns.
    EXPECT_EQ(data_path(run_in(project.work(), romplot, {"--spectrum", "tone.txt"}).out).spans.size(), 513U);
    // The frequency axis: 513 bins of 1024 samples, or 24000 Hz at 48 kHz, in at most
    // 8 steps of 1, 2 or 5 times a power of ten.
    EXPECT_EQ(index_ticks(run_in(project.work(), romplot, {"--spectrum", "tone.txt"}).out),
              (std::vector<int>{0, 100, 200, 300, 400, 500}));
    EXPECT_EQ(index_ticks(run_in(project.work(), romplot, {"--spectrum", "--rate", "48000", "tone.txt"}).out),
              (std::vector<int>{0, 5000, 10000, 15000, 20000}));
}

// --seam: the loop's last 32 samples, then its first 32, on one line with each sample
// a dot, the index axis in the loop's own numbers; a loop shorter than that twice over.
// A ROM image's loop is DEFINE's count, a range's the range.
TEST(romplot, seam)
{
    const scratch_project project;
    ASSERT_EQ(run_in(project.work(), sampgen, {"1k"}).status, 0);
    ASSERT_EQ(run_in(project.work(), romweave, {"1ktsp"}).status, 0);
    write_file(project.work() / "four.txt", "8000\n9000\na000\nb000\n");
    const std::string mif = "../megawizard1/altmem_rom1.mif";
    const std::string define = "../src/fpga/define_memsize.v";
    struct seam_case {
        std::vector<std::string> args;
        int status;
        std::string said;  // the title, or what romplot says
        std::vector<int> indices{};
    };
    std::vector<int> ramp_end;
    for (int i = 992; i < 1024; ++i)
        ramp_end.push_back(i);
    std::vector<int> wrapped = ramp_end;
    for (int i = 0; i < 32; ++i)
        wrapped.push_back(i);
    std::vector<int> range_wrapped;
    for (int i = 268; i < 300; ++i)
        range_wrapped.push_back(i);
    for (int i = 100; i < 132; ++i)
        range_wrapped.push_back(i);
    const std::vector<seam_case> cases{
        {{"--seam", "1ktsp.txt"},
         0,
         "1ktsp.txt: the seam of a loop of 1024 samples, 992 to 1023 then 0 to 31",
         wrapped},
        {{"--seam", mif, define},
         0,
         mif + ": the seam of a loop of 1024 samples, 992 to 1023 then 0 to 31, MEMSIZE_1KSPS",
         wrapped},
        {{"--seam", "--from", "100", "--to", "299", "1ktsp.txt"},
         0,
         "1ktsp.txt: the seam of a loop of 200 samples, 268 to 299 then 100 to 131",
         range_wrapped},
        {{"--seam", "four.txt"},
         0,
         "four.txt: the seam of a loop of 4 samples, 0 to 3 then 0 to 3",
         {0, 1, 2, 3, 0, 1, 2, 3}},
        {{"--seam", mif},
         2,
         "romplot: a ROM image's loop is as long as DEFINE says: romplot --seam " + mif + " " + define +
             "\n"},
        {{"--seam", "--spectrum", "1ktsp.txt"},
         2,
         "romplot: --rate and --log go with --spectrum, --signed, --centred, --full and --seam with the "
         "samples\n"},
    };
    for (const seam_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto result = run_in(project.work(), romplot, c.args, {.errors_too = c.status != 0});
        if (refused_as(result, c.status, c.said))
            continue;
        EXPECT_EQ(title_of(result.out), c.said);
        // Each point at its sample's value: the 1k ramp is 8000 + its index.
        const drawn_path path = data_path(result.out);
        ASSERT_EQ(path.points.size(), c.indices.size());
        const std::vector<std::string> labels = value_labels(result.out);
        int low = 0x8000 + *std::min_element(c.indices.begin(), c.indices.end());
        int high = 0x8000 + *std::max_element(c.indices.begin(), c.indices.end());
        if (c.args.back() == "four.txt") {
            low = 0x8000;
            high = 0xb000;
        }
        // Across the whole plot, a sample an equal step.
        for (std::size_t i = 0; i < c.indices.size(); ++i)
            EXPECT_NEAR(path.points[i].first, 84 + 852.0 * static_cast<double>(i) / (c.indices.size() - 1),
                        0.01);
        for (std::size_t i = 0; i < c.indices.size(); ++i) {
            const int value =
                c.args.back() == "four.txt" ? 0x8000 + 0x1000 * c.indices[i] : 0x8000 + c.indices[i];
            EXPECT_NEAR(path.points[i].second, 48 + 432 - 432.0 * (value - low) / (high - low), 0.1) << i;
        }
        // Ticks each 8 points, labelled with the loop's own numbers.
        std::vector<int> ticks;
        for (std::size_t i = 0; i < c.indices.size(); i += 8)
            ticks.push_back(c.indices[i]);
        EXPECT_EQ(index_ticks(result.out), ticks);
    }
}

// --figures: the tone's and the DAC's figures as JSON, the frequency in Hz at any rate
// taken; of silence, no tone and none of the tone's figures.
TEST(romplot, figures)
{
    const scratch_project project;
    write_file(project.work() / "tone.txt", testing_support::sine_text(1024, 16000, 32));
    write_file(project.work() / "silence.txt", "8000\n8000\n8000\n8000\n");
    const auto slow = run_in(project.work(), romplot, {"--figures", "--rate", "0.5", "tone.txt"});
    ASSERT_EQ(slow.status, 0);
    for (const std::string key : {"\"samples\": 1024,\n", "\"rate\": 0.5,\n", "\"tone_stands_out\": true,\n",
                                  "\"tone_bin\": 32,\n", "\"cycles\": 32,\n", "\"frequency\": 0.015625,\n"})
        EXPECT_NE(slow.out.find(key), std::string::npos) << key << slow.out;
    const auto quiet = run_in(project.work(), romplot, {"--figures", "silence.txt"});
    ASSERT_EQ(quiet.status, 0);
    for (const std::string key : {"\"rate\": null,\n", "\"silent\": true,\n", "\"cycles\": null,\n",
                                  "\"harmonics\": null,\n", "\"enob\": null,\n"})
        EXPECT_NE(quiet.out.find(key), std::string::npos) << key << quiet.out;
}

// --log: the frequency axis in decades from half a bin, each power of ten labelled, so
// that a tone at bin 1 stands well clear of the level axis; DC has no place on it.
TEST(romplot, log_axis)
{
    const scratch_project project;
    write_file(project.work() / "low.txt", testing_support::sine_text(1024, 16000, 1));
    write_file(project.work() / "short.txt", testing_support::sine_text(198, 16000, 1));
    struct log_case {
        std::vector<std::string> args;
        std::vector<int> ticks;
        double tone_x = 84 + 852 * std::log(2) / std::log(1024);  // bin 1 of 512, from half a bin
    };
    const std::vector<log_case> cases{
        {{"--spectrum", "--log", "low.txt"}, {1, 10, 100}},
        {{"--spectrum", "--log", "--rate", "48000", "low.txt"}, {100, 1000, 10000}},
        // 99 bins past DC: the axis ends at 99, short of 100.
        {{"--spectrum", "--log", "short.txt"}, {1, 10}, 84 + 852 * std::log(2) / std::log(198)},
    };
    for (const log_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto result = run_in(project.work(), romplot, c.args);
        ASSERT_EQ(result.status, 0);
        EXPECT_EQ(index_ticks(result.out), c.ticks);
        const drawn_path path = data_path(result.out);
        ASSERT_FALSE(path.spans.empty());
        // The tone's line, the tallest: log 2 / log 1024 of the way across, for 1024.
        const std::string d = result.out.substr(result.out.find("d=\"M", result.out.find("#1f4fd0")) + 4);
        EXPECT_NEAR(std::stod(d), c.tone_x, 1.0);
        EXPECT_LT(path.spans.front().second, 48 + 432 * 10 / 160.0);  // within 10 dB of the top
    }
}

// A write that fails before the last flush, as the samples of every word overflow the
// output buffer onto a full disk, is reported.
TEST(romdump, full_disk)
{
    const scratch_project project;
    write_file(project.work() / "empty.mif", "WIDTH=256;\nDEPTH=8192;\nCONTENT BEGIN\nEND;\n");
    const auto result =
        run_in(project.work(), "/bin/sh", {"-c", romdump + " empty.mif > /dev/full"}, {.errors_too = true});
    EXPECT_EQ(result.out, "romdump: can't write the samples: No space left on device\n");
    EXPECT_EQ(result.status, 1);
}

// Reading ends on any input: a word refused stops it at once, so endless zeros, a
// sparse gigabyte and a MIF of zeros are refused at their first byte, never read to
// their end.
TEST(viewers, reading_ends)
{
    const scratch_project project;
    const fs::path sparse = project.work() / "sparse.txt";
    write_file(sparse, "");
    fs::resize_file(sparse, std::uintmax_t{1} << 30);
    fs::create_symlink("/dev/zero", project.work() / "zero.mif");
    struct endless {
        std::string program;
        std::string input;
        std::string out;
    };
    const endless cases[] = {
        {romplot, "/dev/zero", "/dev/zero:1: not a hexadecimal number\n"},
        {romplot, "sparse.txt", "sparse.txt:1: not a hexadecimal number\n"},
        {romdump, "zero.mif", "zero.mif:1: not a MIF (no WIDTH, DEPTH and CONTENT BEGIN)\n"},
        {romweave, "sparse",
         "sparse.txt:1: not a hexadecimal number: \\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
         "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
         "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00...\n"},
    };
    for (const endless& c : cases) {
        SCOPED_TRACE(c.program + " " + c.input);
        const auto result =
            run_in(project.work(), c.program, {c.input}, {.errors_too = true, .time_limit = 30});
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, 1);
    }
}

// A file name that is no UTF-8, or holds characters XML does not allow, still makes a
// picture that parses: each such byte or character shows as U+FFFD in its title.
TEST(romplot, any_file_name)
{
    if (std::system("rsvg-convert --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "\nskipped: rsvg-convert is missing (Debian package librsvg2-bin)";
    const scratch_project project;
    const std::string replacement = "\xef\xbf\xbd";
    const std::pair<std::string, std::string> names[] = {
        {"latin1_\xe9", "latin1_" + replacement},
        {"byte_\xff", "byte_" + replacement},
        {"nonchar_\xef\xbf\xbe", "nonchar_" + replacement},
        {"surrogate_\xed\xa0\x80", "surrogate_" + replacement + replacement + replacement},
        {"overlong_\xc0\xaf", "overlong_" + replacement + replacement},
        {"control_\x01_\x7f", "control_" + replacement + "_" + replacement},
        {"cut_\xe2\x82", "cut_" + replacement + replacement},
        {"utf8_\xc3\xa9_<&>", "utf8_\xc3\xa9_&lt;&amp;&gt;"},
    };
    for (const auto& [name, shown] : names) {
        SCOPED_TRACE(shown);
        write_file(project.work() / (name + ".txt"), "8000 8001 8002");
        const auto result = run_in(project.work(), romplot, {name + ".txt"});
        ASSERT_EQ(result.status, 0);
        EXPECT_NE(result.out.find(">" + shown + ".txt: 3 samples"), std::string::npos);
        write_file(project.work() / "name.svg", result.out);
        const std::string svg = (project.work() / "name.svg").string();
        std::string render = "rsvg-convert -o ";
        render += svg + ".png ";
        render += svg;
        EXPECT_EQ(std::system(render.c_str()), 0);
    }
}

}  // namespace
