#!/usr/bin/env bash
# setup.sh - installs the Debian packages that the build, the tests and the
# default track need. Quiet and quick when everything is there already.
set -euo pipefail

packages=(
  cmake g++ pkg-config                    # build
  libsdl2-dev libgl-dev libglu1-mesa-dev  # window, OpenGL, GLU
  libfreetype-dev libfontconfig-dev fonts-dejavu-core   # title glyphs
  libgtest-dev libgmock-dev libbenchmark-dev            # tests, benchmarks
  clang libclang-rt-14-dev                # fuzz targets
  lame                                    # encodes the default track
  xvfb xauth xdotool x11-utils xdg-utils libgl1-mesa-dri  # window tests
  hyperfine clang-format                  # timing, formatting
  make                                    # the build tool CMake drives (not in a minimal system)
  xfonts-base libx11-dev                  # X core fonts and Xlib: the disc draws its message boxes with them
  util-linux                              # setpriv: a test runs the program without root's file access
  openbox                                 # a real window manager for the window tests
  desktop-file-utils                      # checks the installed menu entry
  g++-mingw-w64-x86-64-posix mingw-w64-tools googletest  # Windows cross build
  wine64 sox                              # Windows tests under Wine
)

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
