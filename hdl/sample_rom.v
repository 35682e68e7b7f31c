// The sample ROM as romweave's MIF describes it, for simulators that read no MIF:
// 8192 words of 256 bits, loaded from MIF_FILE at time 0. On every rising edge of clock,
// q takes the word at address, so a word shows one clock after its address.
//
// MIF_FILE is a path as the simulator's working folder sees it. The file is read as
// romweave writes it: the header (WIDTH=256, DEPTH=8192, hexadecimal radixes), data
// lines "addr : word;", fill lines "[first..last] : word;" and END;. Words that the file
// names nowhere read as zero. A file that can't be opened, a line that can't be read or
// a header that does not match stops the simulation with $fatal and a message that
// names the file and the line.
//
// The file is read a byte at a time ($fgetc) and parsed by hand: the simulators differ
// in how they scan a line read whole into a wide reg.
module sample_rom #(parameter MIF_FILE = "altmem_rom1.mif")
    (input wire clock, input wire [12:0] address, output reg [255:0] q);

    localparam DEPTH = 8192;
    localparam LINE_MAX = 256;
    localparam WORD_DIGITS = 64;

    reg [255:0] rom [0:DEPTH-1];

    // The line being read: its bytes, its length, where the parse stands, its number.
    reg [7:0] text [0:LINE_MAX-1];
    integer length, at, line;
    integer fd, c, r, digits, first, last;
    reg [255:0] word;
    reg more, width_seen, depth_seen, address_radix_seen, data_radix_seen, in_content, ended;

    task stop(input [8*40-1:0] why);
        $fatal(1, "sample_rom: %0s:%0d: %0s", MIF_FILE, line, why);
    endtask

    // The next line into text, without its line feed (and carriage return); false at
    // the end of the file.
    task read_line(output reg got);
        begin
            length = 0;
            c = $fgetc(fd);
            got = c != -1;
            if (got) begin
                while (c != -1 && c != 10) begin
                    if (length == LINE_MAX)
                        stop("line too long");
                    text[length] = c[7:0];
                    length = length + 1;
                    c = $fgetc(fd);
                end
                if (length > 0 && text[length-1] == 13)
                    length = length - 1;
                line = line + 1;
                at = 0;
            end
        end
    endtask

    // Whether the line starts with s, of n bytes; and whether it is s.
    function automatic reg line_starts(input [8*20-1:0] s, input integer n);
        integer i;
        begin
            line_starts = length >= n;
            for (i = 0; i < n && line_starts; i = i + 1)
                if (text[i] != s[8*(n-1-i) +: 8])
                    line_starts = 0;
        end
    endfunction

    function automatic reg line_is(input [8*20-1:0] s, input integer n);
        line_is = length == n && line_starts(s, n);
    endfunction

    // A byte's value as a hex digit, either case; -1 for a byte that is none.
    function automatic integer hex_value(input [7:0] b);
        case (b)
            "0": hex_value = 0;
            "1": hex_value = 1;
            "2": hex_value = 2;
            "3": hex_value = 3;
            "4": hex_value = 4;
            "5": hex_value = 5;
            "6": hex_value = 6;
            "7": hex_value = 7;
            "8": hex_value = 8;
            "9": hex_value = 9;
            "a", "A": hex_value = 10;
            "b", "B": hex_value = 11;
            "c", "C": hex_value = 12;
            "d", "D": hex_value = 13;
            "e", "E": hex_value = 14;
            "f", "F": hex_value = 15;
            default: hex_value = -1;
        endcase
    endfunction

    task skip_spaces;
        while (at < length && text[at] == " ")
            at = at + 1;
    endtask

    task take_byte(input [7:0] b);
        begin
            if (at >= length || text[at] != b)
                stop("not a data line");
            at = at + 1;
        end
    endtask

    // An address: one to four hex digits, at most 1fff.
    task read_address(output integer a);
        begin
            a = 0;
            digits = 0;
            while (at < length && hex_value(text[at]) >= 0 && digits < 5) begin
                a = a * 16 + hex_value(text[at]);
                digits = digits + 1;
                at = at + 1;
            end
            if (digits == 0)
                stop("not a data line");
            if (digits > 4 || a >= DEPTH)
                stop("address out of range");
        end
    endtask

    // " : " and a word of exactly 64 hex digits, then ";" and the end of the line.
    task read_word;
        integer d;
        begin
            skip_spaces;
            take_byte(":");
            skip_spaces;
            word = 0;
            for (digits = 0; digits < WORD_DIGITS; digits = digits + 1) begin
                d = at < length ? hex_value(text[at]) : -1;
                if (d < 0)
                    stop("not a data line");
                word = {word[251:0], d[3:0]};
                at = at + 1;
            end
            take_byte(";");
            if (at != length)
                stop("not a data line");
        end
    endtask

    task read_header_line;
        begin
            if (length == 0) begin
                // The header's empty lines.
            end else if (line_starts("WIDTH=", 6)) begin
                if (!line_is("WIDTH=256;", 10))
                    stop("WIDTH is not 256");
                width_seen = 1;
            end else if (line_starts("DEPTH=", 6)) begin
                if (!line_is("DEPTH=8192;", 11))
                    stop("DEPTH is not 8192");
                depth_seen = 1;
            end else if (line_starts("ADDRESS_RADIX=", 14)) begin
                if (!line_is("ADDRESS_RADIX=HEX;", 18))
                    stop("ADDRESS_RADIX is not HEX");
                address_radix_seen = 1;
            end else if (line_starts("DATA_RADIX=", 11)) begin
                if (!line_is("DATA_RADIX=HEX;", 15))
                    stop("DATA_RADIX is not HEX");
                data_radix_seen = 1;
            end else if (line_is("CONTENT BEGIN", 13)) begin
                if (!width_seen)
                    stop("no WIDTH=256; before CONTENT BEGIN");
                if (!depth_seen)
                    stop("no DEPTH=8192; before CONTENT BEGIN");
                if (!address_radix_seen || !data_radix_seen)
                    stop("no radix before CONTENT BEGIN");
                in_content = 1;
            end else begin
                stop("not a header line");
            end
        end
    endtask

    task read_content_line;
        begin
            skip_spaces;
            if (line_is("END;", 4)) begin
                ended = 1;
            end else begin
                // A fill line names a range of addresses; a data line, one.
                if (at < length && text[at] == "[") begin
                    at = at + 1;
                    read_address(first);
                    take_byte(".");
                    take_byte(".");
                    read_address(last);
                    take_byte("]");
                end else begin
                    read_address(first);
                    last = first;
                end
                read_word;
                if (first > last)
                    stop("address out of range");
                for (r = first; r <= last; r = r + 1)
                    rom[r] = word;
            end
        end
    endtask

    initial begin
        for (r = 0; r < DEPTH; r = r + 1)
            rom[r] = 0;
        line = 0;
        width_seen = 0;
        depth_seen = 0;
        address_radix_seen = 0;
        data_radix_seen = 0;
        in_content = 0;
        ended = 0;
        fd = $fopen(MIF_FILE, "r");
        if (fd == 0)
            $fatal(1, "sample_rom: %0s: can't open", MIF_FILE);
        read_line(more);
        while (more && !ended) begin
            if (in_content)
                read_content_line;
            else
                read_header_line;
            read_line(more);
        end
        $fclose(fd);
        if (!ended)
            stop(in_content ? "no END; line" : "no CONTENT BEGIN line");
    end

    always @(posedge clock)
        q <= rom[address];

endmodule
