# Writes test.mif, a MIF of 16 x 256 whose entries take every line shape at random, and
# expected, the words it gives that are not zero ("address: word", as words_tb prints
# them): entries alone on a line, with any white space and CRLF; two on a line; one
# across lines; one before a -- comment; entries inside a % comment, which must not
# load; long lines; ranges; blank lines; numbers in every radix, with leading zeros and
# in either case, DEC values negative.
# Usage: awk -v seed=N -f mixed_lines.awk
function pick(list,    n, parts) { n = split(list, parts, ","); return parts[int(rand() * n) + 1] }
function space() { return pick(",, ,\t,   , \t ") }
function binary(v,    s) { s = ""; do { s = (v % 2) s; v = int(v / 2) } while (v > 0); return s }
function zeros() { return substr("000", 1, int(rand() * 4)) }
function number(v, radix, is_value,    s) {
    if (radix == "HEX") {
        s = sprintf(rand() < 0.5 ? "%x" : "%X", v)
    } else if (radix == "BIN") {
        s = binary(v)
    } else if (radix == "OCT") {
        s = sprintf("%o", v)
    } else if (radix == "DEC" && is_value && v >= 32768 && rand() < 0.5) {
        return "-" (65536 - v)  # the same bits, in two's complement
    } else {
        s = sprintf("%d", v)
    }
    return zeros() s
}
function entry(a, v) { word[a] = v; return number(a, address_radix) space() ":" space() number(v, data_radix, 1) }
function line_end() { return rand() < 0.2 ? "\r\n" : "\n" }
BEGIN {
    srand(seed)
    address_radix = pick("HEX,DEC,UNS,BIN,OCT")
    data_radix = pick("HEX,DEC,UNS,BIN,OCT")
    printf "WIDTH=16;\nDEPTH=256;\nADDRESS_RADIX=%s;\nDATA_RADIX=%s;\nCONTENT BEGIN\n", address_radix,
        data_radix > "test.mif"
    for (n = 0; n < 80; n++) {
        a = int(rand() * 256)
        v = int(rand() * 65536)
        shape = int(rand() * 10)
        if (shape <= 3) {
            text = space() entry(a, v) space() ";" space()
        } else if (shape == 4) {
            text = entry(a, v)  # before the second, which may name the same address
            text = text ";" space() entry(int(rand() * 256), int(rand() * 65536)) ";"
        } else if (shape == 5) {
            text = number(a, address_radix) line_end() space() ":" space() number(v, data_radix, 1) ";"
            word[a] = v
        } else if (shape == 6) {
            text = entry(a, v) "; -- " number(v, data_radix, 1)
        } else if (shape == 7) {
            text = "% " number(a, address_radix) " : " number(v, data_radix, 1) ";" line_end() \
                   number(a, address_radix) " : 0; %"
        } else if (shape == 8) {
            text = "                                        " entry(a, v) ";"
        } else {
            last = a + int(rand() * 3)
            if (last > 255)
                last = 255
            text = "[" number(a, address_radix) ".." number(last, address_radix) "]" space() ":" space() \
                   number(v, data_radix, 1) ";"
            for (b = a; b <= last; b++)
                word[b] = v
        }
        printf "%s%s", text, line_end() > "test.mif"
        if (rand() < 0.1)
            printf "%s%s", space(), line_end() > "test.mif"
    }
    print "END;" > "test.mif"
    for (a = 0; a < 256; a++)
        if (word[a] != 0)
            printf "%x: %04x\n", a, word[a] > "expected"
}
