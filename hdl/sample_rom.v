// sample_rom: a MIF-initialised ROM, for simulation only, in simulators that read no MIF
// (Icarus Verilog, Verilator). WIDTH x DEPTH words, loaded from MIF_FILE at time 0; on
// every rising edge of clock, q takes the word at address, so a word shows one clock
// after its address. q, and every word that no entry names, is zero until then.
//
// MIF_FILE is a path as the simulator's working folder sees it, read as the format
// defines it:
//
//   -- a comment to the end of the line      % a comment over any number of lines %
//   WIDTH = 256;                             decimal, equal to the parameter
//   DEPTH = 8192;                            decimal, equal to the parameter
//   ADDRESS_RADIX = HEX;                     BIN, OCT, DEC, UNS or HEX; HEX when left out
//   DATA_RADIX = HEX;                        the same
//   CONTENT BEGIN
//       address : value;
//       address : value value ...;           the values fill the addresses that follow
//       [first..last] : value ...;           the values, repeated, fill the range
//   END;                                     then only comments and white space
//
// Keywords and radixes are read in any case, the header's statements in any order (the
// last of a keyword counts); tokens may be parted by any white space, line ends (CRLF
// too) and comments. A value of fewer digits than the word is zero-extended; a DEC value
// may be negative, two's complement in WIDTH bits. A later entry for an address
// overrides an earlier one. Anything else stops the simulation with $fatal and
// "sample_rom: FILE:LINE: what was wrong".
//
// Hex, octal and binary numbers are converted by $fscanf, fast, and each is checked
// against its own text, so that the characters that only Verilog counts as digits (x,
// z, ?, _) are refused by both simulators alike; decimal numbers are converted by hand,
// since $fscanf reads them to 64 bits only in some simulators.
module sample_rom #(parameter MIF_FILE = "altmem_rom1.mif", parameter WIDTH = 256, parameter DEPTH = 8192)
    (input wire clock, input wire [$clog2(DEPTH)-1:0] address, output reg [WIDTH-1:0] q = 0);

    // A number is read wider than the word (and than an address or a header number),
    // so that one too wide shows; in hexadecimal it has at most this many digits.
    localparam NUMBER_BITS = (WIDTH > 32 ? WIDTH : 32) + 8;
    localparam HEX_DIGITS = (NUMBER_BITS + 3) / 4;
    localparam [31:0] WORDS = DEPTH;
    // The largest value a word holds, and the largest magnitude of a negative DEC one.
    localparam [NUMBER_BITS-1:0] MOST_POSITIVE = {NUMBER_BITS{1'b1}} >> (NUMBER_BITS - WIDTH);
    localparam [NUMBER_BITS-1:0] MOST_NEGATIVE = (MOST_POSITIVE >> 1) + 1;
    // A hexadecimal number's digits as read, and as written back: lower case is the
    // letters' bit 5, which every digit has set already.
    localparam [8*HEX_DIGITS-1:0] LOWER_CASE = {HEX_DIGITS{8'h20}};
    localparam NAME_CHARS = 16;
    localparam MESSAGE_CHARS = 80;

    reg [WIDTH-1:0] memory [0:DEPTH-1];

    integer fd;
    integer token_at;  // where in the file the token being read starts
    reg [8*3-1:0] address_radix, data_radix;

    // ---- Messages --------------------------------------------------------------------

    // The line of file position at: 1, and one for every line feed before it.
    task automatic find_line(input integer at, output integer line);
        /* verilator lint_off UNUSEDSIGNAL */
        reg [8*1024-1:0] chunk;  // a line, or a part of a long one: only its end counts
        /* verilator lint_on UNUSEDSIGNAL */
        begin
            seek(0);
            line = 1;
            while ($ftell(fd) < at && $fgets(chunk, fd) != 0)
                if (chunk[7:0] == 8'd10 && $ftell(fd) <= at)
                    line = line + 1;
        end
    endtask

    task automatic stop_at(input integer at, input [8*MESSAGE_CHARS-1:0] what);
        integer line;
        begin
            find_line(at, line);
            $fatal(1, "sample_rom: %0s:%0d: %0s", MIF_FILE, line, what);
        end
    endtask

    // ---- Characters and tokens -------------------------------------------------------

    // Moves to file position at, or puts character c back: a file that can't is no file
    // the model can read.
    task automatic seek(input integer at);
        if ($fseek(fd, at, 0) != 0)
            $fatal(1, "sample_rom: %0s: can't read", MIF_FILE);
    endtask

    // (Verilator 5.0 does not count $ungetc's character as a use of c.)
    /* verilator lint_off UNUSEDSIGNAL */
    task automatic unget(input integer c);
    /* verilator lint_on UNUSEDSIGNAL */
        if ($ungetc(c, fd) != 0)
            $fatal(1, "sample_rom: %0s: can't read", MIF_FILE);
    endtask

    function automatic reg is_decimal_digit(input integer c);
        is_decimal_digit = c >= "0" && c <= "9";
    endfunction

    function automatic reg is_name_char(input integer c);
        is_name_char = (c >= "a" && c <= "z") || (c >= "A" && c <= "Z") || is_decimal_digit(c) || c == "_";
    endfunction

    function automatic [7:0] upper(input [7:0] c);
        upper = c >= "a" && c <= "z" ? c - 8'd32 : c;
    endfunction

    // The next character that is neither white space nor in a comment, its place in
    // token_at; -1 at the end of the file.
    task automatic next_token(output integer c);
        reg [7:0] ch;
        reg more;
        integer r, d, at;
        begin
            more = 1;
            while (more) begin
                more = 0;
                r = $fscanf(fd, " %c", ch);
                c = r == 1 ? {24'd0, ch} : -1;
                // At the end, the last character: its line is the file's last.
                at = $ftell(fd);
                token_at = at > 0 ? at - 1 : 0;
                if (c == "%") begin
                    d = $fgetc(fd);
                    while (d != "%" && d != -1)
                        d = $fgetc(fd);
                    if (d == -1)
                        stop_at(token_at, "a % comment that does not end");
                    more = 1;
                end else if (c == "-") begin
                    d = $fgetc(fd);
                    if (d == "-") begin
                        while (d != 10 && d != -1)
                            d = $fgetc(fd);
                        more = 1;
                    end else if (d != -1) begin
                        unget(d);
                    end
                end
            end
        end
    endtask

    // Stops unless the next token is the character expected.
    task automatic expect_token(input integer expected);
        integer c;
        reg [8*MESSAGE_CHARS-1:0] what;
        begin
            next_token(c);
            if (c != expected) begin
                $sformat(what, "a missing %c", expected[7:0]);
                stop_at(token_at, what);
            end
        end
    endtask

    // A keyword or radix that starts with c, just read: letters, digits and _, in upper case.
    task automatic read_name(input integer c, output reg [8*NAME_CHARS-1:0] name);
        integer d;
        begin
            name = 0;
            d = c;
            while (is_name_char(d)) begin
                name = {name[8*NAME_CHARS-9:0], upper(d[7:0])};
                d = $fgetc(fd);
            end
            if (d != -1)
                unget(d);
        end
    endtask

    // Whether the token that starts with c, just read, is END; if not, the file is back
    // where it was, past c, for the token to be read as a number.
    task automatic starts_end(input integer c, output reg is_end);
        integer n, d, e;
        begin
            is_end = 0;
            if (c == "E" || c == "e") begin
                n = $fgetc(fd);
                d = $fgetc(fd);
                e = $fgetc(fd);
                is_end = (n == "N" || n == "n") && (d == "D" || d == "d") && !is_name_char(e);
                if (is_end && e != -1)
                    unget(e);
                else if (!is_end)
                    seek(token_at + 1);
            end
        end
    endtask

    // ---- Numbers ---------------------------------------------------------------------

    // A digit's value, or 99 for a character that is none; in bases up to 10.
    function automatic integer digit_value(input integer c);
        digit_value = is_decimal_digit(c) ? c - "0" : 99;
    endfunction

    // A number in base 2, 8 or 10 whose first character c was just read, digit by digit;
    // all ones where it is wider than NUMBER_BITS - 4 bits. Stops at a digit that is
    // not of the base.
    task automatic read_digits(input integer c, input integer base, input [8*3-1:0] radix,
                               output reg [NUMBER_BITS-1:0] value);
        integer d;
        reg wide;
        begin
            value = 0;
            wide = 0;
            d = c;
            while (digit_value(d) < base) begin
                wide = wide || value[NUMBER_BITS-1 -: 4] != 0;
                value = value * base[3:0] + {{NUMBER_BITS-4{1'b0}}, d[3:0]};  // "0" to "9" end in their value
                d = $fgetc(fd);
            end
            if (is_name_char(d))
                stop_at_number(token_at, radix, 1);
            if (d != -1)
                unget(d);
            if (wide)
                value = {NUMBER_BITS{1'b1}};
        end
    endtask

    // Stops at the number at: what is wrong with it in radix.
    task automatic stop_at_number(input integer at, input [8*3-1:0] radix, input reg digit);
        reg [8*MESSAGE_CHARS-1:0] what;
        begin
            if (digit)
                $sformat(what, "a digit outside the radix %0s", radix);
            else
                $sformat(what, "a value that is not %0s", radix);
            stop_at(at, what);
        end
    endtask

    // A hexadecimal number whose first character c was just read, converted by
    // $fscanf and checked against its own text; all ones where it is wider.
    task automatic read_hex(input integer c, output reg [NUMBER_BITS-1:0] value);
        reg [8*HEX_DIGITS-1:0] text, shown;
        integer start, digits, r;
        begin
            unget(c);
            start = $ftell(fd);
            r = $fscanf(fd, "%h", value);
            digits = $ftell(fd) - start;
            if (r != 1 || digits <= 0)
                stop_at_number(token_at, "HEX", is_name_char(c));
            if (digits > HEX_DIGITS) begin
                value = {NUMBER_BITS{1'b1}};
            end else begin
                // The digits as read, in lower case, against the value written back.
                seek(start);
                r = $fread(text, fd);
                seek(start + digits);
                $sformat(shown, "%h", value);
                text = (text >> 8 * (HEX_DIGITS - digits)) | LOWER_CASE;
                if (^value === 1'bx || ((text ^ shown) & ~({8*HEX_DIGITS{1'b1}} << 8 * digits)) != 0)
                    stop_at_number(token_at, "HEX", 1);
            end
        end
    endtask

    // A number in radix whose first character c was just read, as a value of
    // NUMBER_BITS bits; all ones where it is wider. A DEC number may have a sign.
    task automatic read_number(input integer c, input [8*3-1:0] radix, output reg [NUMBER_BITS-1:0] value,
                               output reg negative);
        begin
            negative = radix == "DEC" && c == "-";
            if (negative)
                c = $fgetc(fd);
            if (radix == "HEX") begin
                read_hex(c, value);
            end else begin
                if (digit_value(c) >= 10)
                    stop_at_number(token_at, radix, is_name_char(c));
                read_digits(c, radix == "BIN" ? 2 : radix == "OCT" ? 8 : 10, radix, value);
            end
        end
    endtask

    // A decimal number of the header, first character c.
    task automatic read_header_number(input [8*NAME_CHARS-1:0] keyword, output integer n);
        reg [NUMBER_BITS-1:0] value;
        reg [8*MESSAGE_CHARS-1:0] what;
        integer c;
        begin
            next_token(c);
            $sformat(what, "%0s is not a decimal number", keyword);
            if (!is_decimal_digit(c))
                stop_at(token_at, what);
            read_digits(c, 10, "DEC", value);
            n = value[NUMBER_BITS-1:31] != 0 ? -1 : {1'b0, value[30:0]};
        end
    endtask

    task automatic stop_past_depth(input integer at);
        reg [8*MESSAGE_CHARS-1:0] what;
        begin
            $sformat(what, "an address past the last one, %0d (DEPTH-1)", DEPTH - 1);
            stop_at(at, what);
        end
    endtask

    // An address, first character c: below DEPTH.
    task automatic read_address(input integer c, output integer a);
        reg [NUMBER_BITS-1:0] value;
        reg negative;
        integer at;
        begin
            at = token_at;
            read_number(c, address_radix, value, negative);
            if (negative || value[NUMBER_BITS-1:32] != 0 || value[31:0] >= WORDS)
                stop_past_depth(at);
            a = value[31:0];
        end
    endtask

    // A value, first character c: WIDTH bits at most, or for DEC, WIDTH bits in two's
    // complement.
    task automatic read_value(input integer c, output reg [WIDTH-1:0] word);
        reg [NUMBER_BITS-1:0] value;
        reg [8*MESSAGE_CHARS-1:0] what;
        reg negative;
        integer at;
        begin
            at = token_at;
            read_number(c, data_radix, value, negative);
            if (value > (negative ? MOST_NEGATIVE : MOST_POSITIVE)) begin
                $sformat(what, "a value wider than %0d bits", WIDTH);
                stop_at(at, what);
            end
            word = negative ? -value[WIDTH-1:0] : value[WIDTH-1:0];
        end
    endtask

    // ---- The file --------------------------------------------------------------------

    function automatic reg is_radix(input [8*NAME_CHARS-1:0] name);
        is_radix = name == "BIN" || name == "OCT" || name == "DEC" || name == "UNS" || name == "HEX";
    endfunction

    // WIDTH, DEPTH and the radixes, up to CONTENT BEGIN.
    task automatic read_header;
        reg [8*NAME_CHARS-1:0] name, radix;
        reg [8*MESSAGE_CHARS-1:0] what;
        integer c, n, width, depth, at, width_at, depth_at;
        reg in_header;
        begin
            width = -1;
            depth = -1;
            in_header = 1;
            while (in_header) begin
                next_token(c);
                at = token_at;
                if (c == -1)
                    stop_at(at, "no CONTENT BEGIN");
                read_name(c, name);
                if (name == "CONTENT") begin
                    next_token(c);
                    read_name(c, name);
                    if (name != "BEGIN")
                        stop_at(token_at, "no BEGIN after CONTENT");
                    in_header = 0;
                end else if (name == "WIDTH" || name == "DEPTH") begin
                    expect_token("=");
                    read_header_number(name, n);
                    expect_token(";");
                    if (name == "WIDTH") begin
                        width = n;
                        width_at = at;
                    end else begin
                        depth = n;
                        depth_at = at;
                    end
                end else if (name == "ADDRESS_RADIX" || name == "DATA_RADIX") begin
                    expect_token("=");
                    next_token(c);
                    read_name(c, radix);
                    if (!is_radix(radix)) begin
                        $sformat(what, "an unknown radix %0s", radix);
                        stop_at(token_at, what);
                    end
                    expect_token(";");
                    if (name == "ADDRESS_RADIX")
                        address_radix = radix[8*3-1:0];
                    else
                        data_radix = radix[8*3-1:0];
                end else if (name == 0) begin
                    stop_at(at, "not a keyword");
                end else begin
                    $sformat(what, "an unknown keyword %0s", name);
                    stop_at(at, what);
                end
            end
            if (width == -1)
                stop_at(at, "no WIDTH before CONTENT");
            if (depth == -1)
                stop_at(at, "no DEPTH before CONTENT");
            if (width != WIDTH) begin
                $sformat(what, "WIDTH is %0d, the model's WIDTH is %0d", width, WIDTH);
                stop_at(width_at, what);
            end
            if (depth != DEPTH) begin
                $sformat(what, "DEPTH is %0d, the model's DEPTH is %0d", depth, DEPTH);
                stop_at(depth_at, what);
            end
        end
    endtask

    // The values after "first : " or "[first..last] : ", up to their ";": each at the
    // next address, and over a range repeated to its end.
    task automatic read_values(input integer first, input integer last, input reg is_range);
        reg [WIDTH-1:0] word;
        reg is_end;
        integer c, a, count, value_at, before_at;
        begin
            count = 0;
            value_at = token_at;
            before_at = token_at;
            next_token(c);
            while (c != ";") begin
                // Another entry, or END, where the ; after a value is missing: the entry's
                // address was read as one more value.
                if (c == -1)
                    stop_at(value_at, "no ; after the values");
                if (c == ":")
                    stop_at(before_at, "no ; after the values");
                starts_end(c, is_end);
                if (is_end)
                    stop_at(value_at, "no ; after the values");
                a = first + count;
                if (a > last && is_range)
                    stop_at(token_at, "more values than the range has addresses");
                if (a > last)
                    stop_past_depth(token_at);
                before_at = value_at;
                value_at = token_at;
                read_value(c, word);
                memory[a] = word;
                count = count + 1;
                next_token(c);
            end
            if (count == 0)
                stop_at(token_at, "no value");
            if (is_range)
                for (a = first + count; a <= last; a = a + 1)
                    memory[a] = memory[first + (a - first) % count];
        end
    endtask

    // The entries after CONTENT BEGIN, up to END; and after it nothing but comments.
    task automatic read_content;
        integer c, first, last;
        reg ended, is_end;
        begin
            ended = 0;
            while (!ended) begin
                next_token(c);
                if (c == -1)
                    stop_at(token_at, "no END;");
                if (c == "[") begin
                    next_token(c);
                    read_address(c, first);
                    expect_token(".");
                    c = $fgetc(fd);
                    if (c != ".")
                        stop_at(token_at, "no .. in the range");
                    next_token(c);
                    read_address(c, last);
                    expect_token("]");
                    if (first > last)
                        stop_at(token_at, "a range whose first address is past its last");
                    expect_token(":");
                    read_values(first, last, 1);
                end else begin
                    starts_end(c, is_end);
                    if (is_end) begin
                        expect_token(";");
                        next_token(c);
                        if (c != -1)
                            stop_at(token_at, "text after END;");
                        ended = 1;
                    end else begin
                        read_address(c, first);
                        expect_token(":");
                        read_values(first, DEPTH - 1, 0);
                    end
                end
            end
        end
    endtask

    integer a;
    initial begin
        for (a = 0; a < DEPTH; a = a + 1)
            memory[a] = 0;
        address_radix = "HEX";
        data_radix = "HEX";
        fd = $fopen(MIF_FILE, "r");
        if (fd == 0)
            $fatal(1, "sample_rom: %0s: can't open", MIF_FILE);
        read_header;
        read_content;
        $fclose(fd);
    end

    // ---- The ROM's clocked part ------------------------------------------------------
    always @(posedge clock)
        q <= memory[address];

endmodule
