// Loads damaged.mif of the current folder into the sample_rom model, which must stop the
// simulation with $fatal and a message that names the file and the line; "loaded" is
// printed only if it did not.
module damaged_tb;
    reg clock = 0;
    wire [255:0] q;
    sample_rom #(.MIF_FILE("damaged.mif")) rom_model(.clock(clock), .address(13'd0), .q(q));
    initial begin
        #1 $display("loaded, word 0 is %h", q);
        $finish;
    end
endmodule
