#!/usr/bin/env bash
# package_checks.sh DEB TRACK - what a user of the .deb sees, checked inside a
# disposable Debian root (tools/clean_root_test.sh --package runs it there;
# it installs and removes packages, so it refuses to run elsewhere):
#
#   1. apt-get install ./DEB resolves its dependencies;
#   2. the menu entry and the hicolor icons are in place, mp3decode --version
#      shows the package's version;
#   3. a user starts /usr/bin/musicdisc the way the menu does (in the home
#      directory) under Xvfb: the package's own track in /usr/share/musicdisc/
#      plays at once (the window appears, its picture left in
#      /tmp/installed-disc.xwd, sound is played, Q ends it with status 0);
#      with TRACK in ~/.local/share/musicdisc/ that one is played instead;
#      and with no track anywhere (the package's moved away for the run) the
#      "Ouch!" box appears, the terminal names the user's data directory and
#      the package's, and the status is not 0;
#   4. apt-get remove --purge leaves none of the package's files, and
#      autoremove takes away every package that came with it.
set -euo pipefail

if [[ "${MUSICDISC_DISPOSABLE_ROOT:-0}" != 1 ]]; then
  echo "package_checks: runs only in a disposable root (tools/clean_root_test.sh --package)" >&2
  exit 1
fi
deb=$1
track=$2
export DEBIAN_FRONTEND=noninteractive
trackName='[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3'
failures=0

# Records a failed check and goes on.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

echo "== the test's own tools (Xvfb, xdotool, xwininfo, xwd, desktop-file-validate)"
apt-get update -qq
# With what they recommend, as the disc will be: what autoremove keeps
# because an earlier package recommends it is then in the list before.
apt-get install -y -qq xvfb xauth xdotool x11-utils x11-apps desktop-file-utils >/dev/null
dpkg-query -W -f='${Package}\n' | sort >/tmp/packages-before

echo "== apt-get install $deb"
apt-get install -y -qq "$deb" >/tmp/apt-install.log 2>&1 || {
  cat /tmp/apt-install.log
  exit 1
}
dpkg-query -W -f='${Status}' musicdisc | grep -q "install ok installed" || fail "not installed"
version=$(dpkg-query -W -f='${Version}' musicdisc)
echo "   musicdisc $version; $(wc -l </tmp/packages-before) packages before," \
  "$(dpkg-query -W -f='${Package}\n' | wc -l) after"
dpkg -L musicdisc >/tmp/package-files

echo "== the menu entry, the icons, the manual pages, mp3decode --version"
entry=/usr/share/applications/musicdisc.desktop
if [[ -f "$entry" ]]; then
  grep -qx 'Exec=musicdisc' "$entry" || fail "the menu entry does not start musicdisc"
  grep -qx 'Icon=musicdisc' "$entry" || fail "the menu entry has not the disc's icon"
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
else
  fail "no $entry"
fi
for size in 32 64 128; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/musicdisc.png
  # The PNG signature, then the IHDR's width and height.
  header=$(od -An -tx1 -N24 "$icon" 2>/dev/null | tr -d ' \n')
  wanted=$(printf '89504e470d0a1a0a0000000d49484452%08x%08x' "$size" "$size")
  [[ "$header" == "$wanted" ]] || fail "$icon is not a ${size}x${size} PNG"
done
for page in musicdisc mp3decode; do
  [[ -f /usr/share/man/man1/$page.1.gz ]] || fail "no manual page for $page"
done
shown=$(mp3decode --version)
[[ "$shown" == "mp3decode (musicdisc) $version" ]] || fail "mp3decode --version: $shown"

echo "== the installed disc under Xvfb, started as the menu does"
installedTrack="/usr/share/musicdisc/$trackName"
[[ -f "$installedTrack" ]] || fail "the package carries no track ($installedTrack)"
useradd -m player
install -d -o player -g player /home/player/.local/share/musicdisc
install -o player -g player -m 644 "$track" /tmp/made-track.mp3
command=$(sed -n 's/^Exec=//p' "$entry")
# What the user does: the disc is started from the home directory, sound
# goes to SDL's disk driver, the window is found by its title. The disc
# makes the directory it found the track in its working directory, which
# tells which track it plays.
cat >/tmp/desktop_user.sh <<EOF
#!/bin/bash
set -u
cd "\$HOME"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=\$HOME/played.raw
# Starts the disc in the background.
start() {
  rm -f "\$HOME/played.raw"
  $command >"\$HOME/disc.log" 2>&1 &
  pid=\$!
}
# Waits up to 30 s for a window whose title matches; prints its id.
find_window() {
  timeout 30 xdotool search --sync --name "\$1" | head -n 1
}
# Waits up to 30 s for the disc to end; its status (124 when it did not).
await_exit() {
  local state
  for _ in \$(seq 300); do
    # A child that ended stays (a zombie, Z) until it is waited for.
    state=\$(cut -d' ' -f3 /proc/\$pid/stat 2>/dev/null)
    if [[ -z "\$state" || "\$state" == Z ]]; then
      wait \$pid
      return \$?
    fi
    sleep 0.1
  done
  kill -9 \$pid; wait \$pid; return 124
}

if [[ "\$1" == none ]]; then
  start
  box=\$(find_window '^Ouch!\$')
  echo "box=\$box"
  [[ -n "\$box" ]] && xdotool key --window "\$box" Return
  await_exit; echo "status=\$?"
  cat "\$HOME/disc.log"
  exit 0
fi
start
window=\$(find_window 'droneclerk mix\$')
echo "window=\$window"
played=0
for _ in \$(seq 150); do
  played=\$(stat -c %s "\$HOME/played.raw" 2>/dev/null || echo 0)
  (( played >= 2 * 176400 )) && break
  sleep 0.2
done
echo "played=\$played"
echo "from=\$(readlink /proc/\$pid/cwd)"
[[ -n "\$window" && "\$1" == installed ]] && xwd -silent -id "\$window" -out /tmp/installed-disc.xwd
[[ -n "\$window" ]] && xwininfo -id "\$window" | sed -n 's/^ *\(Width\|Height\): /\1=/p'
[[ -n "\$window" ]] && xdotool key --window "\$window" q
await_exit; echo "status=\$?"
EOF
chmod 755 /tmp/desktop_user.sh
# Runs the user's session of one case in a virtual X server of its own,
# shows what it saw and keeps it in /tmp/desktop_user-CASE.log. A display
# number of its own: the root shares the machine's abstract X sockets, which
# xvfb-run -a does not see.
session() {
  local display=$((200 + RANDOM % 500))
  runuser -l player -c "xvfb-run -n $display -s '-screen 0 1280x1024x24' /tmp/desktop_user.sh $1" \
    >"/tmp/desktop_user-$1.log" 2>&1 || true
  sed 's/^/   /' "/tmp/desktop_user-$1.log"
}
# Checks a session that played: its window, its sound, the track's place, Q.
played_from() {
  local seen place=$2 played
  seen=$(cat "/tmp/desktop_user-$1.log")
  grep -q '^window=[0-9]' <<<"$seen" || fail "no disc window ($1)"
  grep -q '^Width=500$' <<<"$seen" && grep -q '^Height=500$' <<<"$seen" ||
    fail "the window is not 500 x 500 ($1)"
  played=$(sed -n 's/^played=//p' <<<"$seen")
  (( ${played:-0} >= 2 * 176400 )) || fail "only ${played:-0} bytes of sound played ($1)"
  grep -qx "from=$place" <<<"$seen" || fail "not played from $place ($1)"
  [[ "$(sed -n 's/^status=//p' <<<"$seen")" == 0 ]] || fail "Q did not end the disc with status 0 ($1)"
}

echo "-- the menu entry on a fresh install: the package's track plays"
session installed
played_from installed /usr/share/musicdisc
echo "-- a track of the user's own in ~/.local/share/musicdisc/ is played instead"
install -o player -g player -m 644 /tmp/made-track.mp3 "/home/player/.local/share/musicdisc/$trackName"
session user
played_from user /home/player/.local/share/musicdisc
echo "-- no track anywhere (the package's moved away for the run)"
rm "/home/player/.local/share/musicdisc/$trackName"
mv "$installedTrack" /tmp/installed-track.mp3
session none
mv /tmp/installed-track.mp3 "$installedTrack"
without=$(cat /tmp/desktop_user-none.log)
grep -q '^box=[0-9]' <<<"$without" || fail "no \"Ouch!\" box without the track"
status=$(sed -n 's/^status=//p' <<<"$without")
[[ -n "$status" && "$status" != 0 && "$status" != 124 ]] ||
  fail "without the track the status is '$status', not a failure"
grep -qF "user's data directory (/home/player/.local/share/musicdisc/)" <<<"$without" ||
  fail "the terminal line does not name the user's data directory"
grep -qF "/usr/share/musicdisc/" <<<"$without" ||
  fail "the terminal line does not name the package's data directory"

echo "== apt-get remove --purge musicdisc"
apt-get remove --purge -y -qq musicdisc >/dev/null
if dpkg-query -W -f='${Status}' musicdisc 2>/dev/null | grep -q installed; then
  fail "still installed: $(dpkg-query -W -f='${Status}' musicdisc)"
fi
dpkg -L musicdisc >/dev/null 2>&1 && fail "dpkg still lists the package's files"
while IFS= read -r path; do
  if [[ -e "$path" && ! -d "$path" ]]; then fail "left behind: $path"; fi
done </tmp/package-files
# Its own directory is gone too; shared ones (/usr/bin) stay.
if [[ -e /usr/share/doc/musicdisc ]]; then fail "left behind: /usr/share/doc/musicdisc"; fi
# What came with the disc goes with autoremove, when no package's mere
# recommendation or suggestion keeps it (by default apt keeps those, and
# packages of the root suggest perl or ca-certificates).
apt-get autoremove --purge -y -qq -o APT::AutoRemove::RecommendsImportant=false \
  -o APT::AutoRemove::SuggestsImportant=false >/dev/null
dpkg-query -W -f='${Package}\n' | sort >/tmp/packages-after
added=$(comm -13 /tmp/packages-before /tmp/packages-after | tr '\n' ' ')
[[ -z "$added" ]] || fail "autoremove leaves packages that came with the disc: $added"
echo "   $(wc -l </tmp/package-files) paths listed by dpkg -L, none of its files left"

if ((failures > 0)); then
  echo "package_checks: $failures checks failed"
  exit 1
fi
echo "== the package installs, runs and goes away cleanly"
