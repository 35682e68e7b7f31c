// Loads the 128k ROM image through the sample_rom model and shows one word.
module load_mif;
    wire [255:0] q;
    sample_rom #(.MIF_FILE("../megawizard1/altmem_rom1.mif")) rom(.clock(1'b0), .address(13'd5), .q(q));
    initial #1 $finish;
endmodule
