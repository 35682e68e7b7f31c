#!/bin/sh
# What the programs cost on the largest jobs, measured on the whole process:
# user-space instructions (callgrind, repeatable), wall time against the floor of a
# durable replacement of one file as large as the ROM image (median of paired runs on
# the same disk) and of a pair, heap allocations for the smallest and the largest job, peak memory, and
# the ROM model's load against $readmemh, with either reader (load-model.sh), and
# romcheck on a capture with every fault planted (plant_faults.c).
# romcheck's times are paired with an earlier build's where BASE_BIN_DIR names one.
# Usage: run.sh BIN_DIR SCRATCH_DIR [BASE_BIN_DIR]
set -eu
bin=$(cd "$1" && pwd)
scratch=$2
base=${3:+$(cd "$3" && pwd)}
for tool in valgrind cc; do
    command -v $tool >/dev/null || { echo "$tool not found (Debian package $tool)"; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package time)"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)

sh "$here/../scripts/make-project.sh" "$scratch"
cd "$scratch/work"
"$bin/sampgen" 128k
"$bin/pairgen" 128k
"$bin/sampgen" 128

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 |
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
allocations() {
    valgrind --tool=memcheck "$@" 2>&1 | sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p'
}
peak_kib() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
per() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'
}

numbers=131072
for job in "romweave 128ktsp:sample read" "romweave 128ktgsp:sample read" "sampgen 128k:number written" \
    "pairgen 128k:number written"; do
    what=${job#*:}
    set -- ${job%%:*}
    n=$(instructions "$bin/$1" "$2")
    echo "$1 $2: $n instructions, $(per "$n" $numbers) per $what"
done

# Paired runs: each round runs romweave and the floor, in turns of which goes first.
cc -O2 -o "$scratch/durable_floor" "$here/durable_floor.c"
cc -O2 -o "$scratch/paired" "$here/paired.c"
"$bin/romweave" 128ktsp
mif_bytes=$(wc -c <../megawizard1/altmem_rom1.mif)
"$scratch/paired" 20 "$bin/romweave" 128ktsp ::: "$scratch/durable_floor" "$mif_bytes" floor.mif >/dev/null
echo "romweave 128ktsp against a durable replacement of $mif_bytes bytes: $("$scratch/paired" 400 \
    "$bin/romweave" 128ktsp ::: "$scratch/durable_floor" "$mif_bytes" floor.mif)"

# And against the floor of a pair: both files, a record, five fsyncs (pair_floor.c), on
# the ramp and on the pairs, each floor writing as many bytes as that job's pair.
cc -O2 -o "$scratch/pair_floor" "$here/pair_floor.c"
for rom in 128ktsp 128ktgsp; do
    "$bin/romweave" $rom
    define_bytes=$(wc -c <../src/fpga/define_memsize.v)
    rom_bytes=$(wc -c <../megawizard1/altmem_rom1.mif)
    cp ../src/fpga/define_memsize.v ../src/fpga/floor.v
    pair_floor="$scratch/pair_floor $define_bytes ../src/fpga/floor.v $rom_bytes ../megawizard1/floor.mif"
    "$scratch/paired" 20 "$bin/romweave" $rom ::: $pair_floor >/dev/null
    echo "romweave $rom against a durable, repairable replacement of a pair: $("$scratch/paired" 400 \
        "$bin/romweave" $rom ::: $pair_floor)"
done

"$bin/romweave" 128ktsp
mkdir -p "$scratch/model"
(cd "$scratch/model" && sh "$here/load-model.sh" "$here/.." "$scratch/paired" "$scratch/megawizard1/altmem_rom1.mif" \
    "$bin/../hdl")

# romcheck on a 131072-sample capture against the 128k ROM, every fault planted in it.
cc -O2 -o "$scratch/plant_faults" "$here/plant_faults.c"
for rom in 128ktsp 128ktgsp; do
    "$scratch/plant_faults" <$rom.txt >$rom-faults.txt
    n=$(instructions "$bin/romcheck" $rom.txt $rom-faults.txt)
    times=$(for round in 1 2 3 4 5 6 7 8 9 10 11; do
        /usr/bin/time -f %e "$bin/romcheck" $rom.txt $rom-faults.txt 2>&1 >/dev/null | tail -n 1
    done | sort -n | sed -n 6p)
    echo "romcheck $rom against every fault: $n instructions, $times s (median of 11), peak" \
        "$(peak_kib "$bin/romcheck" $rom.txt $rom-faults.txt) KiB resident"
done

# romcheck against an earlier build, paired: the clean ramp, every fault on both ROMs,
# the ramp with each sample twice (262144 samples), a VCD of 1048576 samples whose bit 0
# alternates.
if [ -n "$base" ]; then
    tr -s ' \t' '\n\n' <128ktsp.txt | awk 'NF { print; print }' >128ktsp-twice.txt
    awk 'BEGIN { print "$var wire 16 ! d $end"; print "$enddefinitions $end"
                 for (i = 0; i < 1048576; ++i) printf "#%d b%d !\n", i, i % 2; print "#1048576" }' >alternating.vcd
    for job in "128ktsp.txt 128ktsp.txt" "128ktsp.txt 128ktsp-faults.txt" "128ktgsp.txt 128ktgsp-faults.txt" \
        "128ktsp.txt 128ktsp-twice.txt" "--signal d --every 1 128ktsp.txt alternating.vcd"; do
        # Exit status 1 is a finding, not a failure.
        echo "romcheck $job against the earlier build: $("$scratch/paired" 41 \
            sh -c '"$@"; [ $? -le 1 ]' sh "$bin/romcheck" $job ::: sh -c '"$@"; [ $? -le 1 ]' sh "$base/romcheck" $job)"
    done
fi

# romcheck's memory on hostile VCDs and on the largest capture: 100000 scopes, each in
# the one before (4 MB); /dev/zero; a VCD of 1048576 samples.
awk 'BEGIN { for (i = 0; i < 100000; ++i) printf "$scope module nested_scope_%06d $end\n", i }' >deep.vcd
awk 'BEGIN { print "$var wire 16 ! d $end"; print "$enddefinitions $end"
             for (i = 0; i <= 1048576; ++i) printf "#%d b%d !\n", i, i % 2 }' >largest.vcd
for vcd in deep.vcd /dev/zero largest.vcd; do
    echo "romcheck on $vcd: peak $(peak_kib "$bin/romcheck" --vcd --signal d --every 1 128ktsp.txt $vcd) KiB resident"
done

for job in "romweave 128tsp" "romweave 128ktsp" "sampgen 128" "sampgen 128k" "pairgen 128" "pairgen 128k"; do
    set -- $job
    echo "$job: $(allocations "$bin/$1" "$2") heap allocations, peak $(peak_kib "$bin/$1" "$2") KiB resident"
done
