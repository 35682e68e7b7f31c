// The words file that romdump --words writes, loaded by $readmemh into a plain reg
// array, against the ROM model's load of the MIF: all 8192 words the same.
`timescale 1ns / 1ns
module readmemh_tb;
    parameter MIF_FILE = "altmem_rom1.mif";
    parameter WORDS_FILE = "rom.hex";

    reg [255:0] words [0:8191];
    reg clock = 0;
    wire [255:0] q;
    sample_rom #(.MIF_FILE(MIF_FILE)) rom (.clock(clock), .address(13'd0), .q(q));

    integer a;
    integer differ;
    initial begin
        $readmemh(WORDS_FILE, words);
        #1;  // the model has loaded its MIF at time 0
        differ = 0;
        for (a = 0; a < 8192; a = a + 1)
            if (words[a] !== rom.memory[a]) begin
                if (differ == 0)
                    $display("word %0d: %h, the model's %h", a, words[a], rom.memory[a]);
                differ = differ + 1;
            end
        if (differ == 0)
            $display("same words: 8192");
        else
            $display("%0d words differ", differ);
        $finish;
    end
endmodule
