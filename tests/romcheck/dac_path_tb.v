// A data path from the ROM to a DAC, with one fault wired in: each clock, the DAC takes
// the next sample of the ROM's loop, lane by lane out of the word the ROM gives. The
// bench dumps the DAC's bus and its clock to dac_path.vcd.
`timescale 1ns / 1ns
module dac_path_tb;
    parameter MIF_FILE = "altmem_rom1.mif";
    parameter SAMPLES = 1024;   // as many as the define file says the ROM holds
    parameter CAPTURE = 2048;   // DAC samples dumped
    parameter FAULT = "none";   // none, bits_swapped, top_bit, lanes_reversed, skip

    reg clock = 0;
    always #5 clock = ~clock;

    reg [16:0] n = 0;  // the ROM sample that the DAC takes at the next rising edge
    wire [16:0] after = n + 1 == SAMPLES ? 0 : n + 1;
    // The fault "skip" drops sample 101 where clocks would cross.
    wire [16:0] next = FAULT == "skip" && after == 101 ? 102 : after;
    wire [255:0] word;
    sample_rom #(.MIF_FILE(MIF_FILE)) rom (.clock(clock), .address(next[16:4]), .q(word));

    wire [3:0] lane = FAULT == "lanes_reversed" ? ~n[3:0] : n[3:0];
    wire [15:0] sample = word[16 * lane +: 16];
    wire [15:0] dac = FAULT == "bits_swapped" ? {sample[15:5], sample[3], sample[4], sample[2:0]}
                    : FAULT == "top_bit"      ? sample ^ 16'h8000
                                              : sample;

    // The clocked part: the sample count.
    always @(posedge clock)
        n <= next;

    // From the first whole word on: the DAC's first sample in the dump is ROM sample 1.
    initial begin
        #12;
        $dumpfile("dac_path.vcd");
        $dumpvars(1, dac_path_tb);
        #(10 * CAPTURE);
        $finish;
    end
endmodule
