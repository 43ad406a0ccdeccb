#!/usr/bin/env bash
# check_recording_test.sh BUILD - check_recording held against recordings
# made from a short track's decoded sound, one case a line of the table:
# NAME, what is done to the sound 6 s in, the status and a line the report
# must hold (after sound that is not the track, reading goes on where the
# track is heard again: noise_then_gap's later gap is found too).
set -euo pipefail
build=${1:?usage: check_recording_test.sh BUILD}
work=$(mktemp -d /tmp/check-recording-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$build/make_track" --frames 600 "$work/track.mp3" 2>/dev/null
"$build/mp3decode" "$work/track.mp3" "$work/track.raw" >/dev/null 2>&1
# A second of silence, the sound (the change made at 6 s), a second of silence.
record() {
  perl -e '
    my ($from, $to, $name) = @ARGV;
    open(my $in, "<:raw", $from) or die; local $/; my $sound = <$in>;
    my $cut = 44100 * 4 * 6;
    my $second = "\0" x (44100 * 4);
    srand(1);
    my $changed;
    if ($name eq "whole") { $changed = $sound }
    elsif ($name eq "gap") { $changed = substr($sound, 0, $cut) . ("\0" x (4 * 2000)) . substr($sound, $cut) }
    elsif ($name eq "skip") { $changed = substr($sound, 0, $cut) . substr($sound, $cut + 4 * 500) }
    elsif ($name eq "half_pair") { $changed = substr($sound, 0, $cut) . substr($sound, $cut + 2) }
    elsif ($name eq "noise") {
      my $n = 4 * 88200;
      $changed = substr($sound, 0, $cut) . join("", map { chr(int(rand(256))) } 1 .. $n)
        . substr($sound, $cut + $n);
    } elsif ($name eq "noise_then_gap") {
      my $n = 4 * 88200;
      my $later = $cut + $n + 4 * 44100 * 3;
      $changed = substr($sound, 0, $cut) . join("", map { chr(int(rand(256))) } 1 .. $n)
        . substr($sound, $cut + $n, $later - $cut - $n) . ("\0" x (4 * 2000)) . substr($sound, $later);
    } elsif ($name eq "quieter") {
      $changed = substr($sound, 0, $cut)
        . pack("s<*", map { int($_ / 2) } unpack("s<*", substr($sound, $cut)));
    }
    open(my $out, ">:raw", $to) or die; print $out $second . $changed . $second;
  ' "$work/track.raw" "$work/$1.raw" "$1"
}
cases=(
  "whole      0  0 dropouts"
  "gap        1  at 7.000 s: 2000 pairs of silence"
  "skip       1  at 7.000 s: 500 pairs skipped"
  "half_pair  1  at 7.000 s: sound that is not the track (after 0 pairs of silence): the track a sample out of place, its channels swapped"
  "noise      1  at 7.000 s: sound that is not the track (after 0 pairs of silence), the track again 2.0 s later"
  "noise_then_gap  1  at 12.000 s: 2000 pairs of silence"
  "quieter    1  at 7.000 s: sound that is not the track (after 0 pairs of silence), never the track again"
)
failed=0
for entry in "${cases[@]}"; do
  read -r name status line <<<"$entry"
  record "$name"
  set +e
  report=$("$build/check_recording" "$build/mp3decode" "$work/track.mp3" "$work/$name.raw" 0 \
    --min-seconds 1 play:0)
  got=$?
  set -e
  if [[ $got != "$status" ]] || ! grep -qF -- "$line" <<<"$report"; then
    echo "$name: status $got (expected $status), and the report does not say \"$line\":"
    sed 's/^/  /' <<<"$report"
    failed=1
  fi
done
exit "$failed"
