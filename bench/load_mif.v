// Loads a MIF through the sample_rom model and ends: the cost of the model's load.
// Parameters: the model's WIDTH and DEPTH, and the MIF.
module load_mif;
    parameter WIDTH = 256;
    parameter DEPTH = 8192;
    parameter MIF_FILE = "rom.mif";
    wire [WIDTH-1:0] q;
    sample_rom #(.MIF_FILE(MIF_FILE), .WIDTH(WIDTH), .DEPTH(DEPTH)) rom(
        .clock(1'b0), .address({$clog2(DEPTH){1'b0}}), .q(q));
    initial #1 $finish;
endmodule
