`timescale 1ns/1ps
// Like the README's bench, but with a time unit of its own, as many designs' benches
// have: the model, which sets none, must build beside it in either file order.
module timescale_tb;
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
