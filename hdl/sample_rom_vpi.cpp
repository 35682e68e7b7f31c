// The C reader of sample_rom.v under Icarus Verilog: the VPI module sample_rom.vpi. Its
// system task $sample_rom_read(MIF_FILE, memory, refusal) loads MIF_FILE into the
// model's memory, printing the warnings of a smaller MIF, and leaves in refusal what
// was wrong (zero where it loaded), for the model to stop on with $fatal:
//
//   iverilog -DSAMPLE_ROM_C_READER -o sim tb.v sample_rom.v
//   vvp -M DIR -m sample_rom sim
//
// A design that never calls the task was compiled without the define: run with the
// module loaded, it is stopped before it starts, with status 1.
#include "model_load.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <vpi_user.h>

namespace {

bool called = false;  // whether the design calls $sample_rom_read

// The task's three arguments, or false where they are not a string, a memory and a reg.
bool arguments_of(vpiHandle call, std::array<vpiHandle, 3>& arguments)
{
    vpiHandle each = vpi_iterate(vpiArgument, call);
    std::size_t count = 0;
    for (vpiHandle a = each == nullptr ? nullptr : vpi_scan(each); a != nullptr; a = vpi_scan(each))
        if (count < arguments.size())
            arguments[count++] = a;
        else
            ++count;
    return count == arguments.size() && vpi_get(vpiType, arguments[1]) == vpiMemory &&
           vpi_get(vpiType, arguments[2]) == vpiReg;
}

// Before the simulation starts: vvp's status is 1, as on $fatal.
void stop_before_start(const char* why)
{
    vpi_printf("sample_rom: %s\n", why);
    vpi_flush();
    std::exit(1);
}

PLI_INT32 check_call(PLI_BYTE8* /*unused*/)
{
    called = true;
    std::array<vpiHandle, 3> arguments{};
    if (!arguments_of(vpi_handle(vpiSysTfCall, nullptr), arguments))
        stop_before_start("$sample_rom_read takes MIF_FILE, the memory and a reg for the refusal");
    return 0;
}

void put_refusal(vpiHandle refusal, const char* text)
{
    s_vpi_value value{};
    value.format = vpiStringVal;
    value.value.str = const_cast<PLI_BYTE8*>(text);
    vpi_put_value(refusal, &value, nullptr, vpiNoDelay);
}

// Every word of the memory, of depth words of width bits: the file's or zero. A word of
// up to 32 bits goes as an integer, which vvp takes several times faster than a vector.
void put_words(vpiHandle memory, std::int32_t width, std::int32_t depth, const romtext::mif_image& image)
{
    std::vector<s_vpi_vecval> bits((static_cast<std::size_t>(width) + 31) / 32);  // bval 0: no x or z
    s_vpi_value value{};
    value.format = width <= 32 ? vpiIntVal : vpiVectorVal;
    value.value.vector = bits.data();
    for (std::int32_t a = 0; a < depth; ++a) {
        if (width <= 32)
            value.value.integer = static_cast<PLI_INT32>(sample_rom::word_bits(image, a, 0));
        else
            for (std::size_t i = 0; i < bits.size(); ++i)
                bits[i].aval = static_cast<PLI_INT32>(
                    sample_rom::word_bits(image, a, static_cast<std::int32_t>(32 * i)));
        vpi_put_value(vpi_handle_by_index(memory, a), &value, nullptr, vpiNoDelay);
    }
}

PLI_INT32 read_rom(PLI_BYTE8* /*unused*/)
{
    std::array<vpiHandle, 3> arguments{};
    arguments_of(vpi_handle(vpiSysTfCall, nullptr), arguments);
    s_vpi_value file{};
    file.format = vpiStringVal;
    vpi_get_value(arguments[0], &file);
    vpiHandle memory = arguments[1];
    const auto depth = static_cast<std::int32_t>(vpi_get(vpiSize, memory));
    const auto width = static_cast<std::int32_t>(vpi_get(vpiSize, vpi_handle_by_index(memory, 0)));
    static sample_rom::model_load load;
    const bool loaded = sample_rom::load_mif(file.value.str, width, depth, load);
    for (std::size_t i = 0; i < load.warning_count; ++i)
        vpi_printf("%s\n", load.warnings[i].data());
    if (loaded)
        put_words(memory, width, depth, load.image);
    put_refusal(arguments[2], load.refusal.data());
    load = sample_rom::model_load{};
    return 0;
}

PLI_INT32 check_called(p_cb_data /*unused*/)
{
    if (!called)
        stop_before_start(
            "sample_rom.vpi is loaded, but the design was compiled without SAMPLE_ROM_C_READER: "
            "compile it with -DSAMPLE_ROM_C_READER, or run it without -m sample_rom");
    return 0;
}

void register_read_rom()
{
    s_vpi_systf_data task{};
    task.type = vpiSysTask;
    task.tfname = const_cast<PLI_BYTE8*>("$sample_rom_read");
    task.calltf = read_rom;
    task.compiletf = check_call;
    vpi_register_systf(&task);
    s_cb_data compiled{};
    compiled.reason = cbEndOfCompile;
    compiled.cb_rtn = check_called;
    vpi_register_cb(&compiled);
}

}  // namespace

// The table vvp reads as it loads the module.
extern "C" {
void (*vlog_startup_routines[])() = {register_read_rom, nullptr};
}
