// Reads what romweave wrote as the FPGA side does: the define file through `include and
// `ifdef, the MIF through the sample_rom model. Then checks every 16-bit lane of every
// word, as q shows it one clock after its address, against the sample text file that
// romweave converted. Run in the working folder of the FPGA project.
//
// Plusargs: +samples=FILE (the sample text file), +macro=NAME (the MEMSIZE_* macro that
// the define file must define). Prints "PASS" or the first errors and "FAIL".
`include "define_memsize.v"

module rom_image_tb;
    localparam DEPTH = 8192;
    localparam LANES = 16;

    reg clock = 0;
    reg [12:0] address = 0;
    wire [255:0] q;
    sample_rom #(.MIF_FILE("../megawizard1/altmem_rom1.mif")) rom_model(.clock(clock), .address(address), .q(q));
    always #5 clock <= ~clock;

    reg [15:0] sample [0:DEPTH*LANES-1];
    reg [8*256-1:0] samples_file, macro;
    reg [8*32-1:0] defined_macro;
    reg [15:0] number;  // a longer number keeps its low 16 bits, as in romweave
    reg [15:0] expected;
    integer fd, samples, defined, errors, r, k;

    initial begin
        errors = 0;
        if (!$value$plusargs("samples=%s", samples_file) || !$value$plusargs("macro=%s", macro))
            $fatal(1, "usage: rom_image_tb +samples=FILE +macro=NAME");

        // Exactly one macro, the expected one.
        defined = 0;
        defined_macro = "none";
`ifdef MEMSIZE_128SPS  defined = defined + 1; defined_macro = "MEMSIZE_128SPS";  `endif
`ifdef MEMSIZE_256SPS  defined = defined + 1; defined_macro = "MEMSIZE_256SPS";  `endif
`ifdef MEMSIZE_512SPS  defined = defined + 1; defined_macro = "MEMSIZE_512SPS";  `endif
`ifdef MEMSIZE_1KSPS   defined = defined + 1; defined_macro = "MEMSIZE_1KSPS";   `endif
`ifdef MEMSIZE_2KSPS   defined = defined + 1; defined_macro = "MEMSIZE_2KSPS";   `endif
`ifdef MEMSIZE_4KSPS   defined = defined + 1; defined_macro = "MEMSIZE_4KSPS";   `endif
`ifdef MEMSIZE_8KSPS   defined = defined + 1; defined_macro = "MEMSIZE_8KSPS";   `endif
`ifdef MEMSIZE_16KSPS  defined = defined + 1; defined_macro = "MEMSIZE_16KSPS";  `endif
`ifdef MEMSIZE_32KSPS  defined = defined + 1; defined_macro = "MEMSIZE_32KSPS";  `endif
`ifdef MEMSIZE_64KSPS  defined = defined + 1; defined_macro = "MEMSIZE_64KSPS";  `endif
`ifdef MEMSIZE_128KSPS defined = defined + 1; defined_macro = "MEMSIZE_128KSPS"; `endif
        if (defined != 1 || defined_macro != macro[8*32-1:0] || macro[8*256-1:8*32] != 0) begin
            $display("defines %0s (%0d macros), expected %0s", defined_macro, defined, macro);
            errors = errors + 1;
        end

        // The samples as the sample text file has them: hex numbers, low 16 bits kept.
        fd = $fopen(samples_file, "r");
        if (fd == 0)
            $fatal(1, "can't open %0s", samples_file);
        samples = 0;
        while (samples < DEPTH * LANES && $fscanf(fd, "%h", number) == 1) begin
            sample[samples] = number;
            samples = samples + 1;
        end
        $fclose(fd);

        // Lane k of word r holds sample 16r+k of the whole rows; every later word is zero.
        for (r = 0; r < DEPTH; r = r + 1) begin
            address = r[12:0];
            @(posedge clock);
            #1;
            for (k = 0; k < LANES; k = k + 1) begin
                expected = r < samples / LANES ? sample[LANES*r + k] : 16'h0000;
                if (q[16*k +: 16] !== expected) begin
                    errors = errors + 1;
                    if (errors <= 10)
                        $display("word %h lane %0d holds %h, expected %h", r, k, q[16*k +: 16], expected);
                end
            end
        end

        $display("%0d samples, %0d words of data, %0s", samples, samples / LANES, defined_macro);
        if (errors == 0)
            $display("PASS");
        else
            $display("FAIL");
        $finish;
    end
endmodule
