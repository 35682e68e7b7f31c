// sample_rom: a MIF-initialised ROM, for simulation only, in simulators that read no MIF
// (Icarus Verilog, Verilator). WIDTH x DEPTH words, loaded from MIF_FILE at time 0; on
// every rising edge of clock, q takes the word at address, so a word shows one clock
// after its address. q, and every word that no entry names, is zero until then.
//
// MIF_FILE is a path as the simulator's working folder sees it, read as the format
// defines it:
//
//   -- a comment to the end of the line      % a comment over any number of lines %
//   WIDTH = 256;                             decimal, 1 to the parameter
//   DEPTH = 8192;                            decimal, 1 to the parameter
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
// too) and comments. A value of fewer digits than the file's WIDTH is zero-extended; a
// DEC value may be negative, two's complement in the file's WIDTH. A later entry for an
// address overrides an earlier one.
//
// A MIF smaller than the ROM loads as FPGA tools load one: with a WIDTH below the
// model's, each word is zero-extended; with a DEPTH below it, the words past the file's
// are zero; each prints one line, "sample_rom: FILE:LINE: warning: ...". Anything else
// stops the simulation with $fatal and "sample_rom: FILE:LINE: what was wrong".
module sample_rom #(parameter MIF_FILE = "altmem_rom1.mif", parameter WIDTH = 256, parameter DEPTH = 8192)
    (input wire clock, input wire [$clog2(DEPTH)-1:0] address, output reg [WIDTH-1:0] q = 0);

    reg [WIDTH-1:0] memory [0:DEPTH-1];

    // ---- The ROM: the clocked read -------------------------------------------------
    always @(posedge clock)
        q <= memory[address];

    // ---- Loaded once, at time 0 ------------------------------------------------------
    // With SAMPLE_ROM_C_READER defined, by the C reader that the simulator loads beside
    // this file (sample_rom.vpi for vvp, libsample_rom_dpi.a for Verilator), which reads
    // as the Verilog reader below does, with the same messages, at C speed; without it,
    // by the Verilog reader, which needs nothing more.
`ifdef SAMPLE_ROM_C_READER
`ifdef VERILATOR
    import "DPI-C" function string sample_rom_read(input string mif_file, input int width, input int depth);
    import "DPI-C" function int unsigned sample_rom_bits(input int address, input int lowest_bit);

    initial begin : c_reader
        string refusal;
        /* verilator lint_off UNUSEDSIGNAL */
        reg [WIDTH+31:0] word;  // whole pieces of 32 bits, of which the model takes WIDTH
        /* verilator lint_on UNUSEDSIGNAL */
        integer a, b;
        refusal = sample_rom_read(MIF_FILE, WIDTH, DEPTH);
        if (refusal != "")
            $fatal(1, "%0s", refusal);
        word = 0;
        for (a = 0; a < DEPTH; a = a + 1) begin
            for (b = 0; b < WIDTH; b = b + 32)
                word[b +: 32] = sample_rom_bits(a, b);
            memory[a] = word[WIDTH-1:0];
        end
    end
`else
    initial begin : c_reader
        reg [8*1024-1:0] refusal;  // room for the C reader's longest line
        $sample_rom_read(MIF_FILE, memory, refusal);
        if (refusal != 0)
            $fatal(1, "%0s", refusal);
    end
`endif
`else  // the Verilog reader, from here to the end of the module
    initial
        load_mif;

    // ==================================================================================
    // The MIF reader: everything below reads MIF_FILE into memory. Its state is the
    // file, and the place of the token being read (token_at), handed from task to task.
    // The content's common lines are walked whole instead, in read_content at the end.
    // ==================================================================================

    // A number is read wider than the word (and than an address or a header number),
    // so that one too wide shows; in hexadecimal it has at most this many digits.
    localparam NUMBER_BITS = (WIDTH > 32 ? WIDTH : 32) + 8;
    localparam HEX_DIGITS = (NUMBER_BITS + 3) / 4;
    // A hexadecimal number's digits as read, and as written back: lower case is the
    // letters' bit 5, which every digit has set already.
    localparam [8*HEX_DIGITS-1:0] LOWER_CASE = {HEX_DIGITS{8'h20}};
    // A keyword or radix in a message: in full up to this many characters, then "...".
    localparam NAME_CHARS = 200;
    localparam NAME_BITS = 8 * (NAME_CHARS + 3);
    localparam MESSAGE_CHARS = NAME_CHARS + 80;

    task automatic load_mif;
        integer fd, a, width, depth;
        reg [8*3-1:0] address_radix, data_radix;
        begin
            for (a = 0; a < DEPTH; a = a + 1)
                memory[a] = 0;
            fd = $fopen(MIF_FILE, "r");
            if (fd == 0)
                $fatal(1, "sample_rom: %0s: can't open", MIF_FILE);
            read_header(fd, width, depth, address_radix, data_radix);
            read_content(fd, width, depth, address_radix, data_radix);
            $fclose(fd);
        end
    endtask

    // ---- Messages --------------------------------------------------------------------

    // The line of file position at: 1, and one for every line feed before it.
    task automatic find_line(input integer fd, input integer at, output integer line);
        /* verilator lint_off UNUSEDSIGNAL */
        reg [8*1024-1:0] chunk;  // a line, or a part of a long one: only its end counts
        /* verilator lint_on UNUSEDSIGNAL */
        begin
            seek(fd, 0);
            line = 1;
            while ($ftell(fd) < at && $fgets(chunk, fd) != 0)
                if (chunk[7:0] == 8'd10 && $ftell(fd) <= at)
                    line = line + 1;
        end
    endtask

    task automatic stop_at(input integer fd, input integer at, input [8*MESSAGE_CHARS-1:0] what);
        integer line;
        begin
            find_line(fd, at, line);
            $fatal(1, "sample_rom: %0s:%0d: %0s", MIF_FILE, line, what);
        end
    endtask

    task automatic warn_at(input integer fd, input integer at, input [8*MESSAGE_CHARS-1:0] what);
        integer line, back;
        begin
            back = $ftell(fd);
            find_line(fd, at, line);
            seek(fd, back);
            $display("sample_rom: %0s:%0d: warning: %0s", MIF_FILE, line, what);
        end
    endtask

    // ---- Characters and tokens -------------------------------------------------------

    // Moves to file position at, or puts character c back: a file that can't is no file
    // the model can read.
    task automatic seek(input integer fd, input integer at);
        if ($fseek(fd, at, 0) != 0)
            $fatal(1, "sample_rom: %0s: can't read", MIF_FILE);
    endtask

    // (Verilator 5.0 does not count $ungetc's character as a use of c.)
    /* verilator lint_off UNUSEDSIGNAL */
    task automatic unget(input integer fd, input integer c);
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
    task automatic next_token(input integer fd, output integer c, output integer token_at);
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
                        stop_at(fd, token_at, "a % comment that does not end");
                    more = 1;
                end else if (c == "-") begin
                    d = $fgetc(fd);
                    if (d == "-") begin
                        while (d != 10 && d != -1)
                            d = $fgetc(fd);
                        more = 1;
                    end else if (d != -1) begin
                        unget(fd, d);
                    end
                end
            end
        end
    endtask

    // Stops unless the next token is the character expected.
    task automatic expect_token(input integer fd, output integer token_at, input integer expected);
        integer c;
        reg [8*MESSAGE_CHARS-1:0] what;
        begin
            next_token(fd, c, token_at);
            if (c != expected) begin
                $sformat(what, "a missing %c", expected[7:0]);
                stop_at(fd, token_at, what);
            end
        end
    endtask

    // A keyword or radix that starts with c, just read: letters, digits and _, in upper
    // case; past NAME_CHARS of them, "..." instead of the rest.
    task automatic read_name(input integer fd, input integer c, output reg [NAME_BITS-1:0] name);
        integer d, length;
        begin
            name = 0;
            length = 0;
            d = c;
            while (is_name_char(d)) begin
                if (length < NAME_CHARS)
                    name = {name[NAME_BITS-9:0], upper(d[7:0])};
                else if (length == NAME_CHARS)
                    name = {name[NAME_BITS-25:0], "..."};
                length = length + 1;
                d = $fgetc(fd);
            end
            if (d != -1)
                unget(fd, d);
        end
    endtask

    // Whether the token that starts with c, just read at token_at, is END; if not, the
    // file is back where it was, past c, for the token to be read as a number.
    task automatic starts_end(input integer fd, input integer token_at, input integer c, output reg is_end);
        integer n, d, e;
        begin
            is_end = 0;
            if (c == "E" || c == "e") begin
                n = $fgetc(fd);
                d = $fgetc(fd);
                e = $fgetc(fd);
                is_end = (n == "N" || n == "n") && (d == "D" || d == "d") && !is_name_char(e);
                if (is_end && e != -1)
                    unget(fd, e);
                else if (!is_end)
                    seek(fd, token_at + 1);
            end
        end
    endtask

    // ---- Numbers ---------------------------------------------------------------------

    // The base of a radix: DEC and UNS are both 10.
    function automatic [4:0] radix_base(input [8*3-1:0] radix);
        radix_base = radix == "BIN" ? 2 : radix == "OCT" ? 8 : radix == "HEX" ? 16 : 10;
    endfunction

    // A digit's value, or 99 for a character that is none; in bases up to 10.
    function automatic integer digit_value(input integer c);
        digit_value = is_decimal_digit(c) ? c - "0" : 99;
    endfunction

    // Stops at the number at: what is wrong with it in radix.
    task automatic stop_at_number(input integer fd, input integer at, input [8*3-1:0] radix, input reg digit);
        reg [8*MESSAGE_CHARS-1:0] what;
        begin
            if (digit)
                $sformat(what, "a digit outside the radix %0s", radix);
            else
                $sformat(what, "a value that is not %0s", radix);
            stop_at(fd, at, what);
        end
    endtask

    // A number in base 2, 8 or 10 whose first character c was just read, digit by digit;
    // all ones where it is wider than NUMBER_BITS - 4 bits. Stops at a digit that is
    // not of the base.
    task automatic read_digits(input integer fd, input integer token_at, input integer c, input integer base,
                               input [8*3-1:0] radix, output reg [NUMBER_BITS-1:0] value);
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
                stop_at_number(fd, token_at, radix, 1);
            if (d != -1)
                unget(fd, d);
            if (wide)
                value = {NUMBER_BITS{1'b1}};
        end
    endtask

    function automatic reg is_hex_digit(input integer c);
        is_hex_digit = is_decimal_digit(c) || (c >= "a" && c <= "f") || (c >= "A" && c <= "F");
    endfunction

    // What Verilog alone counts as a hexadecimal digit.
    function automatic reg is_verilog_digit(input integer c);
        is_verilog_digit = c == "x" || c == "X" || c == "z" || c == "Z" || c == "?" || c == "_";
    endfunction

    // A hexadecimal number whose first character c was just read: its leading zeros
    // skipped, however many, and the rest converted by $fscanf and checked against its
    // own text, so that the characters that only Verilog counts as digits are refused by
    // both simulators alike; all ones where it is wider.
    task automatic read_hex(input integer fd, input integer token_at, input integer c,
                            output reg [NUMBER_BITS-1:0] value);
        reg [8*HEX_DIGITS-1:0] text, shown;
        integer d, start, digits, r, i;
        begin
            d = c;
            while (d == "0")
                d = $fgetc(fd);
            if (d != -1)
                unget(fd, d);
            value = 0;
            if (!is_hex_digit(d) && !is_verilog_digit(d)) begin
                // Zeros only, or no number at all.
                if (c != "0")
                    stop_at_number(fd, token_at, "HEX", is_name_char(d));
            end else begin
                start = $ftell(fd);
                r = $fscanf(fd, "%h", value);
                digits = $ftell(fd) - start;
                if (r != 1 || digits <= 0)
                    stop_at_number(fd, token_at, "HEX", is_name_char(d));
                seek(fd, start);
                if (digits > HEX_DIGITS) begin
                    for (i = 0; i < digits; i = i + 1)
                        if (!is_hex_digit($fgetc(fd)))
                            stop_at_number(fd, token_at, "HEX", 1);
                    value = {NUMBER_BITS{1'b1}};
                end else begin
                    // The digits as read, in lower case, against the value written back.
                    r = $fread(text, fd);
                    seek(fd, start + digits);
                    $sformat(shown, "%h", value);
                    text = (text >> 8 * (HEX_DIGITS - digits)) | LOWER_CASE;
                    if (^value === 1'bx || ((text ^ shown) & ~({8*HEX_DIGITS{1'b1}} << 8 * digits)) != 0)
                        stop_at_number(fd, token_at, "HEX", 1);
                end
            end
        end
    endtask

    // A number in radix whose first character c was just read, as a value of
    // NUMBER_BITS bits; all ones where it is wider. Only a DEC number may have a sign;
    // decimal numbers are converted by hand, since $fscanf reads them to 64 bits only
    // in some simulators.
    task automatic read_number(input integer fd, input integer token_at, input integer c, input [8*3-1:0] radix,
                               output reg [NUMBER_BITS-1:0] value, output reg negative);
        integer first;
        begin
            negative = radix == "DEC" && c == "-";
            first = negative ? $fgetc(fd) : c;
            if (radix == "HEX") begin
                read_hex(fd, token_at, first, value);
            end else begin
                if (digit_value(first) >= 10)
                    stop_at_number(fd, token_at, radix, is_name_char(first));
                read_digits(fd, token_at, first, {27'd0, radix_base(radix)}, radix, value);
            end
        end
    endtask

    // The decimal number of a header statement: saturated to all ones where it is wider.
    task automatic read_header_number(input integer fd, input [NAME_BITS-1:0] keyword,
                                      output reg [NUMBER_BITS-1:0] n);
        reg [8*MESSAGE_CHARS-1:0] what;
        integer c, token_at;
        begin
            next_token(fd, c, token_at);
            $sformat(what, "%0s is not a decimal number", keyword);
            if (!is_decimal_digit(c))
                stop_at(fd, token_at, what);
            read_digits(fd, token_at, c, 10, "DEC", n);
        end
    endtask

    task automatic stop_past_depth(input integer fd, input integer at, input integer depth);
        reg [8*MESSAGE_CHARS-1:0] what;
        begin
            $sformat(what, "an address past the last one, %0d (DEPTH-1)", depth - 1);
            stop_at(fd, at, what);
        end
    endtask

    // An address, first character c: below the file's DEPTH.
    task automatic read_address(input integer fd, input integer token_at, input integer c, input integer depth,
                                input [8*3-1:0] radix, output integer a);
        reg [NUMBER_BITS-1:0] value;
        reg negative;
        begin
            read_number(fd, token_at, c, radix, value, negative);
            if (negative || value[NUMBER_BITS-1:32] != 0 || value[31:0] >= depth)
                stop_past_depth(fd, token_at, depth);
            a = value[31:0];
        end
    endtask

    // A value, first character c: the file's WIDTH bits at most, or for DEC, WIDTH bits
    // in two's complement; zero-extended to the model's.
    task automatic read_value(input integer fd, input integer token_at, input integer c, input integer width,
                              input [8*3-1:0] radix, output reg [WIDTH-1:0] word);
        reg [NUMBER_BITS-1:0] value, most_positive, most_negative;
        reg [8*MESSAGE_CHARS-1:0] what;
        reg negative;
        begin
            read_number(fd, token_at, c, radix, value, negative);
            most_positive = {NUMBER_BITS{1'b1}} >> (NUMBER_BITS - width);
            most_negative = (most_positive >> 1) + 1;
            if (value > (negative ? most_negative : most_positive)) begin
                $sformat(what, "a value wider than %0d bits", width);
                stop_at(fd, token_at, what);
            end
            value = negative ? (0 - value) & most_positive : value;
            word = value[WIDTH-1:0];
        end
    endtask

    // ---- The file --------------------------------------------------------------------

    function automatic reg is_radix(input [NAME_BITS-1:0] name);
        is_radix = name == "BIN" || name == "OCT" || name == "DEC" || name == "UNS" || name == "HEX";
    endfunction

    // Whether the token at token_at is the UTF-8 byte-order mark some editors put at
    // the start of a text.
    task automatic is_byte_order_mark(input integer fd, input integer token_at, output reg mark);
        integer line;
        begin
            seek(fd, token_at);
            mark = $fgetc(fd) == 8'hef && $fgetc(fd) == 8'hbb && $fgetc(fd) == 8'hbf;
            if (mark) begin
                find_line(fd, token_at, line);
                mark = line == 1;
            end
        end
    endtask

    // Stops where a size of the file can't be the ROM's: larger than the model's, or 0.
    task automatic check_size(input integer fd, input integer at, input [8*5-1:0] keyword,
                              input [NUMBER_BITS-1:0] n, input [31:0] model);
        reg [8*MESSAGE_CHARS-1:0] what;
        begin
            if (n > {{NUMBER_BITS-32{1'b0}}, model}) begin
                $sformat(what, "%0s is %0d, the model's %0s is %0d", keyword, n, keyword, model);
                stop_at(fd, at, what);
            end
            if (n == 0) begin
                $sformat(what, "%0s is 0: %0s 1 to %0d %0s", keyword, keyword == "DEPTH" ? "a MIF has" : "a word has",
                         model, keyword == "DEPTH" ? "words" : "bits");
                stop_at(fd, at, what);
            end
        end
    endtask

    // Warns where a size of the file is smaller than the model's: the words past the
    // file's DEPTH, and the bits past its WIDTH, stay zero.
    task automatic warn_size(input integer fd, input integer at, input [8*5-1:0] keyword,
                             input [NUMBER_BITS-1:0] n, input [31:0] model);
        reg [8*MESSAGE_CHARS-1:0] what;
        begin
            if (n < {{NUMBER_BITS-32{1'b0}}, model}) begin
                $sformat(what, "%0s is %0d, the model's %0s is %0d: the %0s from %0d up are zero", keyword, n,
                         keyword, model, keyword == "DEPTH" ? "words" : "bits", n);
                warn_at(fd, at, what);
            end
        end
    endtask

    // WIDTH, DEPTH and the radixes, up to CONTENT BEGIN.
    task automatic read_header(input integer fd, output integer width, output integer depth,
                               output reg [8*3-1:0] address_radix, output reg [8*3-1:0] data_radix);
        reg [NAME_BITS-1:0] name, radix;
        reg [NUMBER_BITS-1:0] n, width_read, depth_read;
        reg [8*MESSAGE_CHARS-1:0] what;
        integer c, token_at, at, width_at, depth_at;
        reg in_header, any_statement, mark;
        begin
            address_radix = "HEX";
            data_radix = "HEX";
            width_at = -1;
            depth_at = -1;
            width_read = 0;
            depth_read = 0;
            in_header = 1;
            any_statement = 0;  // a file in another form is no MIF, not an unknown keyword
            while (in_header) begin
                next_token(fd, c, token_at);
                at = token_at;
                if (c == -1)
                    stop_at(fd, at, "no CONTENT BEGIN");
                read_name(fd, c, name);
                if (name == "CONTENT") begin
                    next_token(fd, c, token_at);
                    read_name(fd, c, name);
                    if (name != "BEGIN")
                        stop_at(fd, token_at, "no BEGIN after CONTENT");
                    in_header = 0;
                end else if (name == "WIDTH" || name == "DEPTH") begin
                    expect_token(fd, token_at, "=");
                    read_header_number(fd, name, n);
                    expect_token(fd, token_at, ";");
                    if (name == "WIDTH") begin
                        width_read = n;
                        width_at = at;
                    end else begin
                        depth_read = n;
                        depth_at = at;
                    end
                end else if (name == "ADDRESS_RADIX" || name == "DATA_RADIX") begin
                    expect_token(fd, token_at, "=");
                    next_token(fd, c, token_at);
                    read_name(fd, c, radix);
                    if (!is_radix(radix)) begin
                        $sformat(what, "an unknown radix %0s", radix);
                        stop_at(fd, token_at, what);
                    end
                    expect_token(fd, token_at, ";");
                    if (name == "ADDRESS_RADIX")
                        address_radix = radix[8*3-1:0];
                    else
                        data_radix = radix[8*3-1:0];
                end else begin
                    if (!any_statement) begin
                        is_byte_order_mark(fd, at, mark);
                        if (mark)
                            stop_at(fd, at, "the file starts with a UTF-8 byte-order mark; save it without one");
                        stop_at(fd, at, "not a MIF (no WIDTH, DEPTH and CONTENT BEGIN)");
                    end
                    if (name == 0)
                        stop_at(fd, at, "not a keyword");
                    $sformat(what, "an unknown keyword %0s", name);
                    stop_at(fd, at, what);
                end
                any_statement = 1;
            end
            if (width_at == -1)
                stop_at(fd, at, "no WIDTH before CONTENT");
            if (depth_at == -1)
                stop_at(fd, at, "no DEPTH before CONTENT");
            check_size(fd, width_at, "WIDTH", width_read, WIDTH);
            check_size(fd, depth_at, "DEPTH", depth_read, DEPTH);
            warn_size(fd, width_at, "WIDTH", width_read, WIDTH);
            warn_size(fd, depth_at, "DEPTH", depth_read, DEPTH);
            width = width_read[31:0];
            depth = depth_read[31:0];
        end
    endtask

    // The values after "first : " or "[first..last] : ", up to their ";": each at the
    // next address, and over a range repeated to its end.
    task automatic read_values(input integer fd, inout integer token_at, input integer first, input integer last,
                               input reg is_range, input integer width, input integer depth,
                               input [8*3-1:0] data_radix);
        reg [WIDTH-1:0] word;
        reg is_end;
        integer c, a, count, value_at, before_at;
        begin
            count = 0;
            value_at = token_at;
            before_at = token_at;
            next_token(fd, c, token_at);
            while (c != ";") begin
                // Another entry, or END, where the ; after a value is missing: the entry's
                // address was read as one more value.
                if (c == -1)
                    stop_at(fd, value_at, "no ; after the values");
                if (c == ":")
                    stop_at(fd, before_at, "no ; after the values");
                starts_end(fd, token_at, c, is_end);
                if (is_end)
                    stop_at(fd, value_at, "no ; after the values");
                a = first + count;
                if (a > last && is_range)
                    stop_at(fd, token_at, "more values than the range has addresses");
                if (a > last)
                    stop_past_depth(fd, token_at, depth);
                before_at = value_at;
                value_at = token_at;
                read_value(fd, token_at, c, width, data_radix, word);
                memory[a] = word;
                count = count + 1;
                next_token(fd, c, token_at);
            end
            if (count == 0)
                stop_at(fd, token_at, "no value");
            if (is_range)
                for (a = first + count; a <= last; a = a + 1)
                    memory[a] = memory[first + (a - first) % count];
        end
    endtask

    // One entry, "first : values;" or "[first..last] : values;", or END; and after END
    // nothing but comments.
    task automatic read_entry(input integer fd, input integer width, input integer depth,
                              input [8*3-1:0] address_radix, input [8*3-1:0] data_radix, output reg ended);
        integer c, token_at, first, last;
        reg is_end;
        begin
            ended = 0;
            next_token(fd, c, token_at);
            if (c == -1)
                stop_at(fd, token_at, "no END;");
            if (c == "[") begin
                next_token(fd, c, token_at);
                read_address(fd, token_at, c, depth, address_radix, first);
                expect_token(fd, token_at, ".");
                c = $fgetc(fd);
                if (c != ".")
                    stop_at(fd, token_at, "no .. in the range");
                next_token(fd, c, token_at);
                read_address(fd, token_at, c, depth, address_radix, last);
                expect_token(fd, token_at, "]");
                if (first > last)
                    stop_at(fd, token_at, "a range whose first address is past its last");
                expect_token(fd, token_at, ":");
                read_values(fd, token_at, first, last, 1, width, depth, data_radix);
            end else begin
                starts_end(fd, token_at, c, is_end);
                if (is_end) begin
                    expect_token(fd, token_at, ";");
                    next_token(fd, c, token_at);
                    if (c != -1)
                        stop_at(fd, token_at, "text after END;");
                    ended = 1;
                end else begin
                    read_address(fd, token_at, c, depth, address_radix, first);
                    expect_token(fd, token_at, ":");
                    read_values(fd, token_at, first, depth - 1, 0, width, depth, data_radix);
                end
            end
        end
    endtask

    // ---- The common line -------------------------------------------------------------
    // Most lines of a MIF's content hold one entry of one value, "address : value;", as
    // memory editors and scripts write them, or nothing. Where the file's words are at
    // most WALKED_BITS wide, such a line is read with one $fgets and walked a character
    // at a time. Any other line, and a common one that is wrong (an address past the
    // depth, a value too wide), is read again from its start by read_entry, which names
    // what is wrong: the walk takes only what read_entry takes, and gives the same
    // words. A walk costs a few statements a character, so wider words, and lines
    // longer than LINE_CHARS, are left to read_entry, whose $fscanf converts a long
    // number faster. In vvp a task call costs more than a short line's walk, so the
    // walk is written out in read_content's loop.
    localparam WALKED_BITS = 64;
    localparam LINE_CHARS = 40;

    // A character's kind in a common line: a digit's value (hexadecimal, so that a
    // digit outside a smaller radix shows), or one of these.
    localparam [4:0] WHITE = 16, COLON = 17, SEMICOLON = 18, OTHER = 31;
    // Where a walk is in the line.
    localparam [2:0] BEFORE_ADDRESS = 0, IN_ADDRESS = 1, BEFORE_COLON = 2, BEFORE_VALUE = 3, IN_VALUE = 4,
                     BEFORE_SEMICOLON = 5, AFTER_SEMICOLON = 6;

    // The entries after CONTENT BEGIN, up to END: the common lines walked as above, any
    // other line, and every line of wide words, through read_entry.
    task automatic read_content(input integer fd, input integer width, input integer depth,
                                input [8*3-1:0] address_radix, input [8*3-1:0] data_radix);
        reg [4:0] kind_of [0:255];
        reg [8*LINE_CHARS-1:0] line;
        reg [NUMBER_BITS-1:0] value, most_positive;
        reg [63:0] line_address;
        reg [4:0] kind;
        reg [2:0] step;
        reg common, ended, data_hex;
        reg [4:0] address_base, data_base;
        integer at, n, i, address_digits, value_digits;
        begin
            for (i = 0; i < 256; i = i + 1)
                kind_of[i] = OTHER;
            for (i = 0; i < 10; i = i + 1)
                kind_of["0" + i] = i[4:0];
            for (i = 0; i < 6; i = i + 1) begin
                kind_of["a" + i] = 10 + i[4:0];
                kind_of["A" + i] = 10 + i[4:0];
            end
            for (i = 9; i <= 13; i = i + 1)
                kind_of[i] = WHITE;
            kind_of[" "] = WHITE;
            kind_of[":"] = COLON;
            kind_of[";"] = SEMICOLON;
            address_base = radix_base(address_radix);
            data_base = radix_base(data_radix);
            data_hex = data_base == 16;
            most_positive = {NUMBER_BITS{1'b1}} >> (NUMBER_BITS - width);
            ended = 0;
            // Wide words, entry by entry; short ones a line at a time.
            while (!ended && width > WALKED_BITS)
                read_entry(fd, width, depth, address_radix, data_radix, ended);
            at = $ftell(fd);
            while (!ended) begin
                n = $fgets(line, fd);
                common = n > 0 && n < LINE_CHARS && line[7:0] == 10;
                step = BEFORE_ADDRESS;
                line_address = 0;
                value = 0;
                address_digits = 0;
                value_digits = 0;
                for (i = n - 1; i >= 0 && common; i = i - 1) begin
                    kind = kind_of[line[8*i +: 8]];
                    case (step)
                        BEFORE_ADDRESS, IN_ADDRESS:
                            if (kind < address_base) begin
                                address_digits = address_digits + 1;
                                line_address = line_address * {59'd0, address_base} + {59'd0, kind};
                                common = line_address < {32'd0, depth}
                                         && (address_base != 16 || address_digits <= HEX_DIGITS);
                                step = IN_ADDRESS;
                            end else if (step == IN_ADDRESS && kind == WHITE) begin
                                step = BEFORE_COLON;
                            end else if (step == IN_ADDRESS && kind == COLON) begin
                                step = BEFORE_VALUE;
                            end else begin
                                common = kind == WHITE;
                            end
                        BEFORE_COLON:
                            if (kind == COLON)
                                step = BEFORE_VALUE;
                            else
                                common = kind == WHITE;
                        BEFORE_VALUE, IN_VALUE:
                            if (kind < data_base) begin
                                // As read_entry reads numbers: at most HEX_DIGITS
                                // hexadecimal digits, none wider than NUMBER_BITS - 4 bits.
                                value_digits = value_digits + 1;
                                common = value[NUMBER_BITS-1 -: 4] == 0 && (!data_hex || value_digits <= HEX_DIGITS);
                                if (data_hex)
                                    value = value << 4 | {{NUMBER_BITS-5{1'b0}}, kind};
                                else
                                    value = value * data_base + {{NUMBER_BITS-5{1'b0}}, kind};
                                step = IN_VALUE;
                            end else if (step == IN_VALUE && kind == WHITE) begin
                                step = BEFORE_SEMICOLON;
                            end else if (step == IN_VALUE && kind == SEMICOLON) begin
                                step = AFTER_SEMICOLON;
                            end else begin
                                common = kind == WHITE;
                            end
                        BEFORE_SEMICOLON:
                            if (kind == SEMICOLON)
                                step = AFTER_SEMICOLON;
                            else
                                common = kind == WHITE;
                        default:
                            common = kind == WHITE;
                    endcase
                end
                common = common && (step == BEFORE_ADDRESS || step == AFTER_SEMICOLON && value <= most_positive);
                if (common && step == AFTER_SEMICOLON)
                    memory[line_address[31:0]] = value[WIDTH-1:0];
                if (common) begin
                    at = at + n;
                end else begin
                    seek(fd, at);
                    read_entry(fd, width, depth, address_radix, data_radix, ended);
                    at = $ftell(fd);
                end
            end
        end
    endtask

`endif  // SAMPLE_ROM_C_READER
endmodule
