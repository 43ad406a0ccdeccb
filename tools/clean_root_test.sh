#!/usr/bin/env bash
# clean_root_test.sh [--package] [RELEASE] [ROOT] - makes a minimal Debian root
# of RELEASE (bookworm, Debian 12, the default; or trixie, Debian 13) with
# debootstrap (in ROOT, which must not exist yet; a new directory under
# /var/tmp by default), binds /proc, /dev and /sys, and then
#
#   (no option)  shows that the README's test command passes on a fresh
#                Debian of that release: clones the committed repository into
#                the root and runs ./test.sh inside with chroot;
#   --package    shows that the .deb installs, runs and goes away on a fresh
#                Debian of that release: copies dist/musicdisc_*.deb (made by
#                tools/package.sh) and a short made track into the root and
#                runs tools/package_checks.sh there (apt-get install ./DEB,
#                menu entry and icons, the installed disc under Xvfb without
#                and with the track, apt-get remove --purge).
#
# Run as root, on a Debian machine with debootstrap; the Debian mirror is the
# one apt is set up with. With --package, SCREENSHOT=FILE keeps the installed
# disc's window as an XWD picture. The root is removed afterwards unless KEEP_ROOT=1.
# Takes a good while: the packages are downloaded and installed, then every
# build and test runs (some minutes with --package).
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)

if [[ $(id -u) -ne 0 ]]; then
  echo "clean_root_test: must run as root (debootstrap, mount, chroot)" >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null; then
  echo "clean_root_test: needs debootstrap (apt-get install debootstrap)" >&2
  exit 1
fi

# The first Debian archive apt is set up with (deb822 or one-line sources).
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list \
  2>/dev/null | grep -v '^[[:space:]]*#' | grep -oE 'https?://[^ ]+/debian/?( |$)' | head -n 1 |
  tr -d ' ' || true)
mirror=${mirror:-http://deb.debian.org/debian}

mode=tests
if [[ "${1:-}" == --package ]]; then
  mode=package
  shift
  deb=$(ls "$repository"/dist/musicdisc_*_amd64.deb 2>/dev/null | sort -V | tail -n 1)
  tracker=$(ls "$repository"/build-package/make_track 2>/dev/null || true)
  if [[ -z "$deb" || -z "$tracker" ]]; then
    echo "clean_root_test: no dist/musicdisc_*_amd64.deb; run tools/package.sh first" >&2
    exit 1
  fi
fi

release=bookworm
case "${1:-}" in
  bookworm | trixie)
    release=$1
    shift
    ;;
esac
declare -A release_names=([bookworm]="Debian 12" [trixie]="Debian 13")
release_name=${release_names[$release]}

root=${1:-}
if [[ -z "$root" ]]; then
  root=$(mktemp -d /var/tmp/musicdisc-root.XXXXXX)
  rmdir "$root"
fi
if [[ -e "$root" ]]; then
  echo "clean_root_test: $root exists already; give a new directory" >&2
  exit 1
fi

mounted=()
# Unmounts what was bound (innermost first) and removes the root unless kept.
finish() {
  local status=$?
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -lR "${mounted[i]}" 2>/dev/null || true
  done
  if [[ "${KEEP_ROOT:-0}" == 1 ]]; then
    echo "clean_root_test: the root is kept in $root"
  elif [[ -d "$root" ]] && ! grep -q " $root/" /proc/mounts; then
    rm -rf --one-file-system "$root"
  fi
  exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM INT

started=$(date +%s)
echo "== debootstrap --variant=minbase $release $root ($mirror)"
debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
  tail -n 30 "$root.debootstrap.log"
  rm -f "$root.debootstrap.log"
  exit 1
}
rm -f "$root.debootstrap.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"

for point in proc dev sys; do
  mount --rbind "/$point" "$root/$point"
  mount --make-rslave "$root/$point"
  mounted+=("$root/$point")
done

if [[ "$mode" == package ]]; then
  echo "== $(basename "$deb") and a made track into the root"
  cp "$deb" "$root/tmp/"
  cp "$repository/tools/package_checks.sh" "$root/tmp/"
  "$tracker" --frames 600 "$root/tmp/track.mp3" 2>/dev/null
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin MUSICDISC_DISPOSABLE_ROOT=1 \
    /bin/bash /tmp/package_checks.sh "/tmp/$(basename "$deb")" /tmp/track.mp3
  # The installed disc's window, when SCREENSHOT names a file for it (XWD).
  [[ -n "${SCREENSHOT:-}" ]] && cp "$root/tmp/installed-disc.xwd" "$SCREENSHOT"
  echo "== the package passed in a clean $release_name root in $(( ($(date +%s) - started) / 60 )) min"
  exit 0
fi

echo "== cloning the repository into the root"
git clone --quiet --no-hardlinks "$repository" "$root/root/musicdisc"

echo "== ./test.sh inside the root"
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  ${FUZZ_SECONDS:+FUZZ_SECONDS=$FUZZ_SECONDS} \
  /bin/bash -c 'cd /root/musicdisc && ./test.sh'
echo "== the test command passed in a clean $release_name root in $(( ($(date +%s) - started) / 60 )) min"
