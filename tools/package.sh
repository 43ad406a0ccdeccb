#!/usr/bin/env bash
# package.sh - builds the disc's two packages into dist/:
#
#   dist/musicdisc_VERSION_amd64.deb              for Debian 12 and its kin:
#       the program and mp3decode in /usr/bin, their manual pages, the menu
#       entry, the hicolor icons and the default track in /usr/share/musicdisc/;
#       dependencies from dpkg-shlibdeps; checked with lintian (an error fails)
#   dist/musicdisc-VERSION-windows-x86_64.zip     for 64-bit Windows:
#       musicdisc.exe, mp3decode.exe, the default track beside them and
#       README.txt (where a track of one's own goes)
#
# The default track is made by the track generator (make_track, the
# default_track target; about half a minute the first time).
#
# VERSION is the project's one version number (the project() call of the top
# CMakeLists.txt), read from the build's cache and checked against
# mp3decode --version. Installs what is missing first (tools/setup.sh). The
# native build is build-package (Release, the distribution's hardening
# flags, no tests), or the build PACKAGE_BUILD names if it was configured
# with those flags and /usr (test.sh's Release build); the Windows build is
# tools/build_windows.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
tools/setup.sh test
mkdir -p dist

# Every file's time is the last commit's, so that two runs give the same packages.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}

# >> The native build, installed into a staging tree under /usr
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
build=${PACKAGE_BUILD:-build-package}
if [[ -n "${PACKAGE_BUILD:-}" ]]; then
  echo "== $build (Release, hardened)"
  cache=$build/CMakeCache.txt
  for setting in "CMAKE_BUILD_TYPE:STRING=Release" "CMAKE_INSTALL_PREFIX:PATH=/usr" \
    "CMAKE_CXX_FLAGS:STRING=$cxxflags" "CMAKE_C_FLAGS:STRING=$cflags" \
    "CMAKE_EXE_LINKER_FLAGS:STRING=$ldflags"; do
    if ! grep -qxF -- "$setting" "$cache"; then
      echo "package: $build is not configured with $setting" >&2
      exit 1
    fi
  done
else
  echo "== build-package (Release, hardened)"
  CXXFLAGS="$cxxflags" CFLAGS="$cflags" LDFLAGS="$ldflags" \
    cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DMUSICDISC_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
fi
cmake --build "$build" -j "$jobs" >/dev/null
track='[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3'
echo "== the default track"
cmake --build "$build" --target default_track >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
shown=$("$build/mp3decode" --version)
if [[ -z "$version" || "$shown" != *" $version" ]]; then
  echo "package: the build's version '$version' is not what mp3decode shows ('$shown')" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
echo "== version $version"

stage=$build/stage
rm -rf "$stage"
DESTDIR="$PWD/$stage" cmake --install "$build" >/dev/null
# Stripped as Debian strips: no symbols, no compiler notes.
strip --remove-section=.comment --remove-section=.note "$stage"/usr/bin/*
gzip -9n "$stage"/usr/share/man/man1/*.1
doc="$stage/usr/share/doc/musicdisc"
install -d "$doc"
install -m 644 packaging/debian/copyright "$doc/copyright"
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$(date -u -R -d "@$SOURCE_DATE_EPOCH")/" \
  packaging/debian/changelog.in | gzip -9n >"$doc/changelog.gz"

# The shared libraries' packages, as dpkg-shlibdeps finds them from the
# programs; then what the programs use without linking it: the OpenGL
# library SDL opens for the window's context (libGL.so.1, GLX), the
# fallback font of the title glyphs and the opener of the links.
shlibs=$(mktemp -d)
mkdir "$shlibs/debian"
printf 'Source: musicdisc\n\nPackage: musicdisc\nArchitecture: any\n' >"$shlibs/debian/control"
programs=("$PWD/$stage/usr/bin/musicdisc" "$PWD/$stage/usr/bin/mp3decode")
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "${programs[@]}" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
rm -rf "$shlibs"
[[ -n "$depends" ]] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
depends="$depends, libgl1, fonts-dejavu-core, xdg-utils"

find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage"/usr/bin/*
install -d "$stage/DEBIAN"
size=$(du -sk --apparent-size "$stage/usr" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$size/" \
  -e "s/@DEPENDS@/$depends/" packaging/debian/control.in >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
  >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb="dist/musicdisc_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "== lintian $deb"
# Errors fail; warnings and the rest are listed.
lintian --fail-on error --display-info "$deb" || {
  echo "package: lintian finds errors in $deb" >&2
  exit 1
}

# >> The Windows zip
tools/build_windows.sh
zipstage=build-windows/zip
folder="musicdisc-$version"
rm -rf "$zipstage"
install -d "$zipstage/$folder"
for program in musicdisc mp3decode; do
  x86_64-w64-mingw32-strip -o "$zipstage/$folder/$program.exe" "build-windows/$program.exe"
done
# The track beside the program, where musicdisc.exe looks after its working
# directory.
cp "$build/share/musicdisc/$track" "$zipstage/$folder/$track"
# Windows' own editors want CRLF line ends.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' packaging/windows/README.txt \
  >"$zipstage/$folder/README.txt"
if grep -qv $'\r$' "$zipstage/$folder/README.txt"; then
  echo "package: README.txt has a line without CRLF" >&2
  exit 1
fi
find "$zipstage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zip="dist/musicdisc-$version-windows-x86_64.zip"
rm -f "$zip"
(cd "$zipstage" && zip -q -X -r "../../$zip" "$folder")
listed=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
wanted="$folder/ $folder/README.txt $folder/$track $folder/mp3decode.exe $folder/musicdisc.exe "
if [[ "$listed" != "$wanted" ]]; then
  echo "package: $zip holds '$listed', not '$wanted'" >&2
  exit 1
fi

echo "== built $deb ($(du -h "$deb" | cut -f1)) and $zip ($(du -h "$zip" | cut -f1))"
