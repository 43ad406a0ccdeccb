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
  clang libclang-rt-14-dev                # fuzz targets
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

echo "setup: installing ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
