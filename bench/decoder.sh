#!/bin/sh
# Whole-process decoder speed, paired: `mp3decode IN /dev/null` on a made
# 10-minute 128 kbit/s joint-stereo stream, with each kernel set the
# processor runs forced (MUSICDISC_DECODER_KERNELS) and with the mp3decode of
# an older commit, built in a temporary directory outside the repository.
# hyperfine runs them interleaved in one session; the table gives the time
# per 10 minutes of audio and the factor over real time.
#
# usage: bench/decoder.sh [BUILD_DIR [OLD_COMMIT [RUNS]]]
#   BUILD_DIR   a Release build with mp3decode (default: build)
#   OLD_COMMIT  the commit to compare with (default: 8ce7615)
#   RUNS        runs per command (default: 20)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(cd "${1:-build}" && pwd)
old=${2:-8ce7615}
runs=${3:-20}
work=${BENCH_WORK:-$build/bench-data}
mkdir -p "$work"
stream=$work/ten-minutes.mp3
if [ ! -f "$stream" ]; then
    python3 "$here/make_wav.py" "$work/ten-minutes.wav" 600
    lame --quiet -m j -b 128 "$work/ten-minutes.wav" "$stream"
    rm -f "$work/ten-minutes.wav"
fi

# The older commit's mp3decode, from a clean export of that commit.
oldDir=$(mktemp -d)
trap 'rm -rf "$oldDir"' EXIT
git -C "$repo" archive "$old" | tar -x -C "$oldDir"
cmake -S "$oldDir" -B "$oldDir/build" -DCMAKE_BUILD_TYPE=Release -DMUSICDISC_TESTS=OFF >/dev/null
cmake --build "$oldDir/build" -j 4 --target mp3decode >/dev/null
oldTool=$oldDir/build/mp3decode

# The kernel sets this processor runs: mp3decode names the set it used.
set -- hyperfine -N --warmup 2 --runs "$runs" --export-markdown "$work/decoder.md"
for kernels in scalar sse2 avx2; do
    used=$(env MUSICDISC_DECODER_KERNELS=$kernels "$build/mp3decode" "$stream" /dev/null 2>&1 |
        sed -n 's/.*(\(.*\) kernels).*/\1/p')
    [ "$used" = "$kernels" ] || continue
    set -- "$@" -n "mp3decode, $kernels kernels" \
        "env MUSICDISC_DECODER_KERNELS=$kernels $build/mp3decode $stream /dev/null"
done
set -- "$@" -n "mp3decode of $old" "$oldTool $stream /dev/null"
"$@"

echo
echo "| program | time per 10 minutes of audio | x real time |"
echo "|---|---|---|"
# hyperfine's markdown rows: | command | mean ± sd | min | max | relative |
sed -n 's/^| `\{0,1\}\([^|`]*\)`\{0,1\} | \([0-9.]*\) ± \([0-9.]*\) |.*/\1|\2|\3/p' "$work/decoder.md" |
    while IFS='|' read -r name mean sd; do
        case $name in Command*) continue ;; esac
        awk -v n="$name" -v m="$mean" -v s="$sd" \
            'BEGIN { printf "| %s | %.3f s ± %.3f s | %.0f |\n", n, m / 1000, s / 1000, 600000 / m }'
    done
echo
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; $(date -u +%Y-%m-%d)"
