// A ROM as a portable design infers one: its words from a file by $readmemh, read on
// the clock's rising edge.
module words_rom (input wire clock, input wire [12:0] address, output reg [255:0] q);
    reg [255:0] rom [0:8191];
    initial $readmemh("rom.hex", rom);

    always @(posedge clock)
        q <= rom[address];
endmodule
