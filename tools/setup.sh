#!/usr/bin/env bash
# setup.sh [play|test] - installs the Debian packages that are missing. Quiet
# and quick when everything is there already.
#
#   tools/setup.sh play   what building, making the default track and playing
#                         need (./run.sh)
#   tools/setup.sh test   that, and what the tests, the benchmarks, the fuzz
#                         targets, the Windows build and its tests under Wine
#                         and the packages need (./test.sh; the default)
set -euo pipefail

mode=${1:-test}
play=(
  cmake g++ pkg-config                    # build
  make                                    # the build tool CMake drives (not in a minimal system)
  libsdl2-dev libgl-dev libglu1-mesa-dev  # window, OpenGL, GLU
  libfreetype-dev libfontconfig-dev fonts-dejavu-core   # title glyphs
  libgl1-mesa-dri                         # Mesa's OpenGL drivers
  lame                                    # encodes the default track
  xdg-utils                               # opens the links
  xfonts-base libx11-dev                  # X core fonts and Xlib: the disc draws its message boxes with them
)
test=(
  libgtest-dev libgmock-dev libbenchmark-dev            # tests, benchmarks
  clang libclang-rt-dev                   # fuzz targets (the compiler's own version on each release)
  xvfb xauth xdotool x11-utils            # window tests
  hyperfine clang-format                  # timing, formatting
  util-linux                              # setpriv: a test runs the program without root's file access
  openbox                                 # a real window manager for the window tests
  desktop-file-utils                      # checks the installed menu entry
  g++-mingw-w64-x86-64-posix mingw-w64-tools googletest  # Windows cross build
  wine64 sox                              # Windows tests under Wine
  pulseaudio pulseaudio-utils dbus dbus-daemon          # sound-server tests: a private server, parec
  pipewire pipewire-bin wireplumber pipewire-pulse      # the same through PipeWire
  dpkg-dev fakeroot lintian zip           # the packages (tools/package.sh)
)
# The Wayland session tests (a headless sway with XWayland, a virtual pointer
# of the tests' own over libwayland-client) run where SDL's Wayland driver is
# sound, from Debian 13 on; Debian 12's SDL 2.26 crashed in it, so there they
# say what they need and stand aside.
release=$(sed -n 's/^VERSION_ID="\{0,1\}\([0-9]*\).*/\1/p' /etc/os-release 2>/dev/null || true)
if [[ -n "$release" ]] && ((release >= 13)); then
  test+=(sway xwayland grim wtype jq libwayland-dev)
fi
case "$mode" in
  play) packages=("${play[@]}") ;;
  test) packages=("${play[@]}" "${test[@]}") ;;
  *)
    echo "usage: tools/setup.sh [play|test]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: to install: ${missing[*]}"
# As root directly, else through sudo, which asks for the user's password;
# the front end stays non-interactive either way (sudo does not pass the
# environment on), so debconf asks nothing.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null || ! sudo -v; then
    echo "setup: installing needs root, and sudo is not there or did not let you in." >&2
    echo "setup: ask the system's administrator to install these packages:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  apt=(sudo "${apt[@]}")
fi
# The package manager's pages go to a log; a few lines of progress here, and
# the log's end when a step fails.
log=$(mktemp "${TMPDIR:-/tmp}/musicdisc-setup.XXXXXX.log")
step() {
  local what=$1; shift
  echo "setup: $what"
  if ! "$@" >>"$log" 2>&1; then
    echo "setup: that failed; the end of the log ($log):" >&2
    tail -n 25 "$log" >&2
    exit 1
  fi
}
step "updating the package lists" "${apt[@]}" update -q
step "downloading and installing them with their dependencies (some minutes on a fresh system)" \
  "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
echo "setup: installed (the package manager's log: $log)"
