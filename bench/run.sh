#!/bin/sh
# What the three programs cost on the largest job, measured on the whole process:
# instructions (callgrind, repeatable), wall time against cp of the same input, and
# heap allocations for the smallest and the largest job.
# Usage: run.sh BIN_DIR SCRATCH_DIR
set -eu
bin=$(cd "$1" && pwd)
scratch=$2
runs=100

rm -rf "$scratch"
mkdir -p "$scratch/src/fpga" "$scratch/megawizard1" "$scratch/work"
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
per() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'
}
nanoseconds() {
    start=$(date +%s%N)
    i=0
    while [ $i -lt $runs ]; do "$@"; i=$((i + 1)); done
    echo $(( ($(date +%s%N) - start) / runs ))
}
# The least time a run of each over rounds taken in turn, so that a busy moment of the
# machine weighs on neither.
fastest_pair() {
    best_a=0
    best_b=0
    round=0
    while [ $round -lt 5 ]; do
        a=$(nanoseconds "$bin/romweave" 128ktsp)
        b=$(nanoseconds cp 128ktsp.txt copy.txt)
        [ $best_a -eq 0 ] || [ "$a" -lt $best_a ] && best_a=$a
        [ $best_b -eq 0 ] || [ "$b" -lt $best_b ] && best_b=$b
        round=$((round + 1))
    done
    echo "$best_a $best_b"
}

numbers=131072
for job in "romweave 128ktsp:sample read" "sampgen 128k:number written" "pairgen 128k:number written"; do
    what=${job#*:}
    set -- ${job%%:*}
    n=$(instructions "$bin/$1" "$2")
    echo "$1 $2: $n instructions, $(per "$n" $numbers) per $what"
done

set -- $(fastest_pair)
romweave_ns=$1
cp_ns=$2
echo "romweave 128ktsp: $((romweave_ns / 1000)) us a run; cp of its input: $((cp_ns / 1000)) us; ratio $(per "$romweave_ns" "$cp_ns")"

for job in "romweave 128tsp" "romweave 128ktsp" "sampgen 128" "sampgen 128k" "pairgen 128" "pairgen 128k"; do
    set -- $job
    echo "$job: $(allocations "$bin/$1" "$2") heap allocations"
done
