// Loads test.mif of the current folder into the sample_rom model and prints every word
// that is not zero, as q shows it one clock after its address: "address: word", both
// in hexadecimal. A q that is not zero before the first clock is printed too. A MIF the
// model refuses stops the simulation with the model's message instead.
// Parameters: WIDTH and DEPTH, the model's.
module words_tb;
    parameter WIDTH = 16;
    parameter DEPTH = 256;

    reg clock = 0;
    reg [$clog2(DEPTH)-1:0] address = 0;
    wire [WIDTH-1:0] q;
    sample_rom #(.MIF_FILE("test.mif"), .WIDTH(WIDTH), .DEPTH(DEPTH)) rom_model(
        .clock(clock), .address(address), .q(q));

    integer a;
    initial begin
        #1;
        if (q !== 0)
            $display("before the first clock: %h", q);
        for (a = 0; a < DEPTH; a = a + 1) begin
            address = a[$clog2(DEPTH)-1:0];
            #1 clock = 1;
            #1 clock = 0;
            if (q != 0)
                $display("%0h: %h", a, q);
        end
        $finish;
    end
endmodule
