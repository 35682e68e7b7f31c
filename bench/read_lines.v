// Reads a file line by line with $fgets and ends, checking nothing: the least a MIF
// reader written in Verilog pays, whatever it does with the lines.
// Parameters: the file, and the longest line it reads whole.
module read_lines;
    parameter TEXT_FILE = "rom.mif";
    parameter LINE_CHARS = 128;
    /* verilator lint_off UNUSEDSIGNAL */
    reg [8*LINE_CHARS-1:0] line;
    /* verilator lint_on UNUSEDSIGNAL */
    integer fd;
    initial begin
        fd = $fopen(TEXT_FILE, "r");
        if (fd == 0)
            $fatal(1, "read_lines: %0s: can't open", TEXT_FILE);
        while ($fgets(line, fd) != 0)
            ;
        $fclose(fd);
        $finish;
    end
endmodule
