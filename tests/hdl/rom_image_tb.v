// Reads what romweave wrote as the FPGA side does: the define file through `include and
// `ifdef, the MIF into a memory of 8192 words of 256 bits. Then checks every 16-bit lane
// of every word against the sample text file that romweave converted.
//
// Plusargs: +samples=FILE (the sample text file), +mif=FILE, +macro=NAME (the MEMSIZE_*
// macro that the define file must define). Prints "PASS" or the first errors and "FAIL".
`include "define_memsize.v"

module rom_image_tb;
    localparam DEPTH = 8192;
    localparam LANES = 16;

    reg [255:0] rom [0:DEPTH-1];
    reg [15:0] sample [0:DEPTH*LANES-1];
    reg [8*256-1:0] samples_file, mif_file, macro;
    reg [8*32-1:0] defined_macro;
    reg [8*1024-1:0] line;
    reg [255:0] word;
    reg [31:0] number;
    integer fd, got, samples, defined, errors, first, last, address, width, depth, r, k;
    reg in_content, ended;

    task fail(input [8*200-1:0] why);
        begin
            errors = errors + 1;
            if (errors <= 10)
                $display("%0s", why);
        end
    endtask

    initial begin
        errors = 0;
        if (!$value$plusargs("samples=%s", samples_file) || !$value$plusargs("mif=%s", mif_file)
            || !$value$plusargs("macro=%s", macro)) begin
            $display("usage: vvp rom_image_tb +samples=FILE +mif=FILE +macro=NAME");
            $finish;
        end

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
        if (defined != 1)
            fail("the define file must define exactly one MEMSIZE_* macro");
        if (defined_macro != macro) begin
            $display("defines %0s, expected %0s", defined_macro, macro);
            errors = errors + 1;
        end

        // The samples as the sample text file has them: hex numbers, low 16 bits kept.
        fd = $fopen(samples_file, "r");
        if (fd == 0) begin
            $display("can't open %0s", samples_file);
            $finish;
        end
        samples = 0;
        while ($fscanf(fd, "%h", number) == 1 && samples < DEPTH*LANES) begin
            sample[samples] = number[15:0];
            samples = samples + 1;
        end
        $fclose(fd);

        // The MIF: header, then data lines "addr : word;" and fill lines "[a..b] : word;".
        for (r = 0; r < DEPTH; r = r + 1)
            rom[r] = {256{1'bx}};
        width = 0;
        depth = 0;
        in_content = 0;
        ended = 0;
        fd = $fopen(mif_file, "r");
        if (fd == 0) begin
            $display("can't open %0s", mif_file);
            $finish;
        end
        while (!ended && $fgets(line, fd) != 0) begin
            if (!in_content) begin
                if ($sscanf(line, "WIDTH=%d;", got) == 1) width = got;
                if ($sscanf(line, "DEPTH=%d;", got) == 1) depth = got;
                if (line[8*14-1:0] == "CONTENT BEGIN\n") in_content = 1;
            end else if (line[8*5-1:0] == "END;\n" && line[8*6-1:8*5] == 0) begin
                ended = 1;
            end else if ($sscanf(line, " [%h..%h] : %h;", first, last, word) == 3) begin
                for (r = first; r <= last; r = r + 1)
                    rom[r] = word;
            end else if ($sscanf(line, " %h : %h;", address, word) == 2) begin
                rom[address] = word;
            end else begin
                fail("a MIF line that is neither a data line nor a fill line");
            end
        end
        $fclose(fd);
        if (width != 256 || depth != DEPTH)
            fail("the MIF header must say WIDTH=256 and DEPTH=8192");
        if (!ended)
            fail("the MIF must end with END;");

        // Lane k of word r holds sample 16r+k of the whole rows; every later word is zero.
        for (r = 0; r < DEPTH; r = r + 1)
            for (k = 0; k < LANES; k = k + 1)
                if (rom[r][16*k +: 16] !== (r < samples / LANES ? sample[LANES*r + k] : 16'h0000)) begin
                    errors = errors + 1;
                    if (errors <= 10)
                        $display("word %h lane %0d holds %h", r, k, rom[r][16*k +: 16]);
                end

        $display("%0d samples, %0d words of data, %0s", samples, samples / LANES, defined_macro);
        if (errors == 0)
            $display("PASS");
        else
            $display("FAIL");
        $finish;
    end
endmodule
