/*
 * romweave: reads the sample text file NAME.txt into the sample store and writes the
 * design's memory-size define file and its ROM image. The design takes the two as a
 * pair, so they are replaced together (see outputs.hpp): both written whole and synced
 * first, then put in place, the define file first, and put back when the pair can't be
 * whole. Runs in one FPGA project take turns, by a lock on the folders of the pair.
 */
#include "command_line.hpp"
#include "exit_status.hpp"
#include "interruptions.hpp"
#include "memsize_define.hpp"
#include "messages.hpp"
#include "other_inputs.hpp"
#include "out_of_memory.hpp"
#include "outputs.hpp"
#include "path_walk.hpp"
#include "rom_image.hpp"
#include "sample_reader.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* usage =
    "Please enter data file name followed by command:  romweave <file_name>\n"
    "The valid full name of file should be <file_name>.txt and .txt have to be omitted\n";
constexpr std::string_view what_it_does =
    "convert NAME.txt into ../src/fpga/define_memsize.v and ../megawizard1/altmem_rom1.mif";
constexpr command_line::program_help help{"romweave", "NAME", what_it_does,
                                          "the formats, the messages and the exit status", usage};

// The FPGA project's files, beside the working folder, in this order: the define file is
// put in place first, and beside it lies the record of a pair being put in place.
constexpr std::array<const char*, 2> output_names{"../src/fpga/define_memsize.v",
                                                  romtext::rom_image_path.data()};

romtext::sample_store store;
std::array<pair_writer::output_file, 2> outputs;
pair_writer::output_file& define_file = outputs[0];
pair_writer::output_file& rom_image = outputs[1];

// name followed by ".txt"; none when it can't be opened, also when it is too long to be
// a path.
std::FILE* open_sample_text(const char* name, paths::followed_path& followed)
{
    std::array<char, PATH_MAX> path;
    const std::size_t length = std::strlen(name);
    if (length + std::strlen(romtext::sample_text_suffix) >= path.size())
        return nullptr;
    std::memcpy(path.data(), name, length);
    std::strcpy(path.data() + length, romtext::sample_text_suffix);
    std::FILE* text = paths::open_input(path.data(), followed);
    if (text != nullptr)
        std::setvbuf(text, nullptr, _IONBF, 0);  // the reader reads in blocks of its own
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    pair_writer::catch_interruptions();
    if (const auto answered = command_line::answer_common_use(argc, argv, help, stdout))
        return *answered;
    const char* name = argv[1];
    romweave::say_when_out_of_memory(name);

    paths::followed_path followed;
    std::FILE* input = open_sample_text(name, followed);
    if (input == nullptr && errno == ENOMEM)
        command_line::end_out_of_memory();
    if (input == nullptr) {
        romweave::say_cannot_open(name);
        paths::say_refused_input(stdout, followed);
        return command_line::failure;
    }
    const romtext::sample_reading reading = romtext::read_samples(input, store);
    std::fclose(input);
    if (!romweave::accept_reading(reading, name))
        return command_line::failure;
    const std::int32_t rows = reading.byte_count / romtext::row_bytes;
    romweave::warn_of_rom_size(name, reading.byte_count);

    if (!pair_writer::open_outputs(outputs, output_names)) {
        romweave::hint_where_to_run(outputs);
        return command_line::failure;
    }
    romweave::write_memsize_define(define_file.file, rows);
    pair_writer::output_done(define_file);
    romweave::write_rom_image(rom_image.file, store, rows);
    return pair_writer::replace_outputs(outputs) ? command_line::success : command_line::failure;
}
