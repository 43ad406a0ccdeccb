# wine.bash - sourced by the scripts that run the Windows programs under Wine.
#
#   end_wine_server PREFIX   ends the Wine server of the prefix PREFIX and
#                            removes the directory it made for its socket
#
# A Wine server makes its socket's directory under the temporary directory
# (wine-XXXXXX/server-DEV-INODE, DEV and INODE the prefix's in hexadecimal)
# and leaves it there when it ends. The scripts cannot send it elsewhere
# with TMPDIR: Debian 13's Wine 10 aborts ("free(): invalid pointer")
# whenever TMPDIR is set.
end_wine_server() {
  local prefix=$1 server socket_dir
  [[ -d $prefix ]] || return 0
  server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  WINEPREFIX="$prefix" timeout 20 "$server" -k 2>/dev/null || true
  for socket_dir in "${TMPDIR:-/tmp}"/wine-*/"$(printf 'server-%x-%x' $(stat -c '%d %i' "$prefix"))"; do
    [[ -d $socket_dir ]] && rm -rf "$(dirname "$socket_dir")"
  done
  return 0
}
