// Loads the same 8192 words with $readmemh, the simulator's own reader: the floor of a
// load in the same run.
module load_readmemh;
    reg [255:0] memory [0:8191];
    initial begin
        $readmemh("words.hex", memory);
        $finish;
    end
endmodule
