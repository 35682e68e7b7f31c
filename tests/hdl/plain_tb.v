// The README's bench as it stands: no time unit.
module plain_tb;
    reg clock = 0;
    reg [12:0] address = 3;
    wire [255:0] q;
    sample_rom #(.MIF_FILE("test.mif")) rom(.clock(clock), .address(address), .q(q));
    initial begin
        #1 clock = 1;
        #1 $display("word %0d: %h", address, q);
        $finish;
    end
endmodule
