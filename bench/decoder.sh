#!/bin/sh
# Whole-process decoder speed from paired runs: `mp3decode IN /dev/null`
# timed in alternation with a reference mp3decode (bench/paired_runs.py: one
# run of each per pair, the order swapped every pair, each speed-up the
# ratio of one pair's two times), reported as the median and the range over
# the pairs, for the elapsed and for the CPU time. Two made streams: a
# 128 kbit/s joint-stereo one (tones, mostly long blocks) and one of nearly
# all short blocks (clicks), both at 44100 Hz.
#
# usage: bench/decoder.sh [BUILD_DIR [OLD_COMMIT [PAIRS]]]
#   Each kernel set the processor runs, forced (MUSICDISC_DECODER_KERNELS),
#   against the mp3decode of OLD_COMMIT with the same set forced (a commit
#   older than the variable runs its own choice), built from a clean export
#   of that commit in a temporary directory outside the repository.
#   BUILD_DIR   a Release build with mp3decode (default: build)
#   OLD_COMMIT  the commit to compare with (default: 21cc785)
#   PAIRS       pairs per row (default: 20)
# usage: bench/decoder.sh --compare NEW_MP3DECODE BASE_MP3DECODE [PAIRS]
#   Two mp3decode programs (each with the kernel set it picks), the speed-up
#   of NEW over BASE; with valgrind installed also the instructions each
#   executes (callgrind), a figure the machine's load does not change.
#
# BENCH_SECONDS sets the streams' length (default 600); BENCH_WORK where
# they are kept (default BUILD_DIR/bench-data, or bench-data beside
# NEW_MP3DECODE).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
seconds=${BENCH_SECONDS:-600}

if [ "${1:-}" = "--compare" ]; then
    new=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
    base=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
    pairs=${4:-20}
    work=${BENCH_WORK:-$(dirname "$new")/bench-data}
else
    build=$(cd "${1:-build}" && pwd)
    old=${2:-21cc785}
    pairs=${3:-20}
    work=${BENCH_WORK:-$build/bench-data}
fi
mkdir -p "$work"

# The streams: joint stereo from tones, and clicks (a transient every 10 ms).
for kind in tones clicks; do
    stream=$work/$kind-$seconds-s.mp3
    if [ ! -f "$stream" ]; then
        python3 "$here/make_wav.py" "$work/$kind.wav" "$seconds" "$kind"
        lame --quiet -m j -b 128 "$work/$kind.wav" "$stream"
        rm -f "$work/$kind.wav"
    fi
done

# One table row: paired runs of COMMAND... against REFERENCE... on a stream.
#   row NAME STREAM REFERENCE... -- COMMAND...
row() {
    name=$1 stream=$2
    shift 2
    python3 "$here/paired_runs.py" "$pairs" "$name" -- "$@" |
        while IFS="$(printf '\t')" read -r n t _ s smin smax c cmin cmax _; do
            awk -v n="$n" -v k="$(basename "$stream" .mp3)" -v t="$t" -v s="$seconds" \
                -v sp="$s" -v smin="$smin" -v smax="$smax" -v c="$c" -v cmin="$cmin" \
                -v cmax="$cmax" \
                'BEGIN { printf "| %s | %s | %.3f s | %.0f | %.2f (%.2f to %.2f) | %.2f (%.2f to %.2f) |\n",
                         n, k, t, s / t, sp, smin, smax, c, cmin, cmax }'
        done
}

# Instructions one run of PROGRAM on STREAM executes.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" "$2" /dev/null 2>&1 |
        sed -n 's/.*I *refs: *\([0-9,]*\).*/\1/p' | tr -d ,
}

header() {
    echo
    echo "$pairs pairs per row; speed-up = reference time / time, per pair: median (range)"
    echo
    echo "| program | stream | median time | x real time | speed-up, elapsed | speed-up, CPU time |"
    echo "|---|---|---|---|---|---|"
}

if [ "${1:-}" = "--compare" ]; then
    header
    for kind in tones clicks; do
        stream=$work/$kind-$seconds-s.mp3
        row "new over base" "$stream" "$base" "$stream" /dev/null -- "$new" "$stream" /dev/null
    done
    if command -v valgrind >/dev/null; then
        echo
        echo "| stream | instructions, base | instructions, new | base / new |"
        echo "|---|---|---|---|"
        for kind in tones clicks; do
            stream=$work/$kind-$seconds-s.mp3
            b=$(instructions "$base" "$stream") n=$(instructions "$new" "$stream")
            awk -v k="$kind-$seconds-s" -v b="$b" -v n="$n" \
                'BEGIN { printf "| %s | %.1f M | %.1f M | %.3f |\n", k, b / 1e6, n / 1e6, b / n }'
        done
    fi
else
    # The older commit's mp3decode, from a clean export of that commit.
    oldDir=$(mktemp -d)
    trap 'rm -rf "$oldDir"' EXIT
    git -C "$repo" archive "$old" | tar -x -C "$oldDir"
    cmake -S "$oldDir" -B "$oldDir/build" -DCMAKE_BUILD_TYPE=Release -DMUSICDISC_TESTS=OFF >/dev/null
    cmake --build "$oldDir/build" -j 4 --target mp3decode >/dev/null
    oldTool=$oldDir/build/mp3decode

    echo "reference: the mp3decode of $old, the same kernel set forced"
    header
    for kind in tones clicks; do
        stream=$work/$kind-$seconds-s.mp3
        # The kernel sets this processor runs: mp3decode names the set it used.
        for kernels in scalar sse2 avx2; do
            used=$(env MUSICDISC_DECODER_KERNELS=$kernels "$build/mp3decode" "$stream" /dev/null 2>&1 |
                sed -n 's/.*(\(.*\) kernels).*/\1/p')
            [ "$used" = "$kernels" ] || continue
            row "mp3decode, $kernels kernels" "$stream" \
                env MUSICDISC_DECODER_KERNELS=$kernels "$oldTool" "$stream" /dev/null -- \
                env MUSICDISC_DECODER_KERNELS=$kernels "$build/mp3decode" "$stream" /dev/null
        done
    done
fi
echo
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, load average$(uptime | sed 's/.*load average//'); $(date -u +%Y-%m-%d)"
