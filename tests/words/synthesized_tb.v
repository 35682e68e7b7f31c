// The ROM that Yosys synthesized from words_rom.v, read at every address, against the
// words file: all 8192 words kept.
`timescale 1ns / 1ns
module synthesized_tb;
    reg [255:0] words [0:8191];
    reg clock = 0;
    reg [12:0] address = 0;
    wire [255:0] q;
    words_rom rom (.clock(clock), .address(address), .q(q));

    integer a;
    integer differ;
    initial begin
        $readmemh("rom.hex", words);
        differ = 0;
        for (a = 0; a < 8192; a = a + 1) begin
            address = a;
            #1 clock = 1;
            #1 clock = 0;
            if (q !== words[a]) begin
                if (differ == 0)
                    $display("word %0d: %h, the synthesized ROM's %h", a, words[a], q);
                differ = differ + 1;
            end
        end
        if (differ == 0)
            $display("same words: 8192");
        else
            $display("%0d words differ", differ);
        $finish;
    end
endmodule
