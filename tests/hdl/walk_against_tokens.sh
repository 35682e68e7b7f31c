#!/bin/sh
# Has the sample_rom model, and the same model with its line walk switched off (every
# line read by the token reader), load the same damaged MIFs in the words_tb bench of
# 16 x 256, and checks that the two give the same words or stop with the same message:
# the walk must take only what the token reader takes, and give the same words. Each
# file is one of mixed_lines.awk's with one or two bytes of its content replaced,
# inserted or deleted (NUL and bytes past ASCII among them), from a fixed set of seeds.
# With --c-reader, the model with the C reader built in DIR is held to the same: the
# Verilog reader and the C reader must say the same of every file.
# Usage: walk_against_tokens.sh --simulator icarus|verilator --source SOURCE_DIR
#                               --scratch SCRATCH_DIR [--c-reader DIR]
set -eu
reader=
while [ $# -gt 1 ]; do
    case $1 in
    --simulator) simulator=$2 ;;
    --source) source=$(cd "$2" && pwd) ;;
    --scratch) scratch=$2 ;;
    --c-reader) reader=$(cd "$2" && pwd) ;;
    *) echo "unknown option $1"; exit 2 ;;
    esac
    shift 2
done
hdl=$source/tests/hdl
simulate="sh $hdl/simulate.sh"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

# No file's words are at most 0 bits wide, so this model reads every line by tokens.
sed 's/localparam WALKED_BITS = 64;/localparam WALKED_BITS = 0;/' "$source/hdl/sample_rom.v" > tokens_only.v
grep -q 'localparam WALKED_BITS = 0;' tokens_only.v || { echo "the model has no WALKED_BITS of 64 to set to 0"; exit 1; }
$simulate compile "$simulator" words_tb "$hdl" walked "$source/hdl/sample_rom.v" "$hdl/words_tb.v"
$simulate compile "$simulator" words_tb "$hdl" tokens tokens_only.v "$hdl/words_tb.v"
[ -z "$reader" ] ||
    $simulate compile "$simulator" words_tb --c-reader "$reader" "$hdl" c "$source/hdl/sample_rom.v" "$hdl/words_tb.v"

# What a model said: its message, or the words it loaded; and whether it stopped.
loaded() {
    status=0
    with=
    [ "$1" != c ] || with=$reader
    $simulate run "$simulator" words_tb ${with:+--c-reader "$with"} "$1" > "$1.log" 2>&1 || status=$?
    sed -n 's/^.*\(sample_rom: .*\)$/\1/p; /^[0-9a-f]*: /p' "$1.log"
    [ $status -eq 0 ] || echo "stopped"
}

for seed in $(seq 1 200); do
    awk -v seed="$seed" -f "$hdl/mixed_lines.awk"
    # Each change: what (0 replace, 1 insert, 2 delete), where, and the byte in octal.
    awk -v seed="$seed" -v start="$(head -n 5 test.mif | wc -c)" -v size="$(wc -c < test.mif)" 'BEGIN {
        srand(seed + 1000)
        n = split("060 067 071 141 106 147 170 172 137 077 055 053 040 011 015 012 072 073 045 133 135 056 000 000 377",
                  bytes, " ")
        # Mostly one change, which the reading always comes to.
        for (changes = rand() < 0.7 ? 1 : 2; changes > 0; changes--)
            print int(rand() * 3), start + int(rand() * (size - start - 8)), bytes[int(rand() * n) + 1]
    }' > changes
    while read -r change at byte; do
        case $change in
        0) { head -c "$at" test.mif; printf "\\$byte"; tail -c +"$((at + 2))" test.mif; } > damaged.mif ;;
        1) { head -c "$at" test.mif; printf "\\$byte"; tail -c +"$((at + 1))" test.mif; } > damaged.mif ;;
        *) { head -c "$at" test.mif; tail -c +"$((at + 2))" test.mif; } > damaged.mif ;;
        esac
        mv damaged.mif test.mif
    done < changes
    loaded walked > walked.said
    loaded tokens > tokens.said
    if ! diff walked.said tokens.said; then
        echo "seed $seed: the walk and the token reader differ on test.mif (kept)"
        exit 1
    fi
    if [ -n "$reader" ]; then
        loaded c > c.said
        diff tokens.said c.said || { echo "seed $seed: the Verilog reader and the C reader differ on test.mif (kept)"; exit 1; }
    fi
done
