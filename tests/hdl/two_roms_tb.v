// Two ROMs of two shapes in one design, each loading its own MIF, and each word shown
// one clock after its address: "narrow 2: WORD" and "wide 3: WORD".
module two_roms_tb;
    reg clock = 0;
    wire [15:0] narrow;
    wire [255:0] wide;
    sample_rom #(.MIF_FILE("narrow.mif"), .WIDTH(16), .DEPTH(256)) narrow_rom(
        .clock(clock), .address(8'd2), .q(narrow));
    sample_rom #(.MIF_FILE("wide.mif")) wide_rom(.clock(clock), .address(13'd3), .q(wide));
    initial begin
        #1 clock = 1;
        #1 $display("narrow 2: %h", narrow);
        $display("wide 3: %h", wide);
        $finish;
    end
endmodule
