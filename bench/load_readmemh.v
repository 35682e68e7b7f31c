// Loads the same words with $readmemh, the simulator's own reader: the floor of a load.
// Parameters: WIDTH and DEPTH, and the file of the words, one a line in hexadecimal.
module load_readmemh;
    parameter WIDTH = 256;
    parameter DEPTH = 8192;
    parameter HEX_FILE = "rom.hex";
    reg [WIDTH-1:0] memory [0:DEPTH-1];
    initial begin
        $readmemh(HEX_FILE, memory);
        $finish;
    end
endmodule
