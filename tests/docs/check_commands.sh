#!/usr/bin/env bash
# check_commands.sh SOURCE_DIR [BINARY_DIR] - holds the commands of the README
# and of docs/*.md against the tree, so that they work from a fresh clone in
# the order given. Each page is read on its own, its shell blocks (```sh) in
# order, and the build directories the commands before make are followed:
#
#   ./run.sh             build-run, with the targets run.sh builds (read from it)
#   ./test.sh            the build directories it builds (read from it), with
#                        every target; then what its scripts make
#   tools/build_windows.sh, tools/package.sh, tools/fuzz.sh
#                        build-windows; build-package and dist/; build-fuzz
#   cmake -S . -B DIR    DIR configured (tests on unless -DMUSICDISC_TESTS=OFF,
#                        benchmarks with -DMUSICDISC_BENCH=ON)
#   cmake --build DIR    DIR built: every target, or the --target list
#
# A command fails the check when it runs a script or program of the tree that
# is not there or not executable; names DIR/X where DIR is not made by the
# commands before it or X is not a target built there (a test program where
# the tests are off, a benchmark without MUSICDISC_BENCH); runs ctest in a
# directory without tests or with a -R that matches no registered test;
# installs from a directory that lacks a file the install copies (the
# programs, the icons, the default track); or names a package in dist/ of
# another version than the project's. The pages' text is held too: a path of
# the tree in backticks must exist, and a `DIR/X` must be made by the page's
# first shell block (what a reader has done when the text speaks of it); and
# the architecture page names every unit of the decoder (mp3/).
set -uo pipefail
source_dir=$1
cd "$source_dir" || exit 1

failures=0
fail() {
  echo "check_commands: $page: $*" >&2
  failures=$((failures + 1))
}

version=$(sed -n 's/^project(musicdisc VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n "$version" ]] || { echo "check_commands: no version in CMakeLists.txt" >&2; exit 1; }

# >> The project's targets, from its CMake files: NAME KIND, KIND one of
# program (always built), test (with MUSICDISC_TESTS), bench, fuzz, custom.
declare -A target_kind
while IFS= read -r file; do
  kind=program
  case "$file" in
    tests/fuzz/*) kind=fuzz ;;
    tests/*) kind=test ;;
    bench/*) kind=bench ;;
  esac
  while IFS= read -r name; do
    [[ -z "$name" || -n "${target_kind[$name]:-}" ]] || target_kind[$name]=$kind
  done < <(sed -n 's/^ *\(add_executable\|disc_test\)(\([A-Za-z0-9_]*\).*/\2/p' "$file")
  while IFS= read -r name; do
    [[ -z "$name" ]] || target_kind[$name]=custom
  done < <(sed -n 's/^ *add_custom_target(\([A-Za-z0-9_]*\).*/\1/p' "$file")
done < <(find . -name CMakeLists.txt -not -path './build*' | sed 's|^\./||')

# The registered tests: disc_test names and add_test names (a loop variable
# in a name stands for each of its values).
tests=$(find tests -name CMakeLists.txt -exec sed -n \
  -e 's/^ *disc_test(\([A-Za-z0-9_]*\).*/\1/p' \
  -e 's/^ *add_test(NAME \([A-Za-z0-9_]*\)\($\| .*\)/\1/p' {} +)
servers=$(sed -n 's/^foreach(server \(.*\))/\1/p' tests/sound_server/CMakeLists.txt)
for server in $servers; do tests+=$'\n'"sound_server_$server"; done

# What the install copies from the build: the programs, the icons and the
# default track (the install rules' own check lists the same).
install_needs="musicdisc mp3decode musicdisc_icons default_track"

# >> What the project's scripts make, read from the scripts themselves.
run_targets=$(sed -n 's/^cmake --build build-run .*--target \([a-z0-9_ ]*\).*/\1/p' run.sh)
grep -q -- '--target default_track' run.sh && run_targets+=" default_track"
test_dirs=$(grep -oE '(^|[{;[:space:]])build (build[a-z-]*) ' test.sh | sed -E 's/.*build (build[a-z-]*) /\1/' | sort -u)

# State of one page: each build directory's targets ("all" or a list), its
# tests and benchmarks; the packages made.
declare -A built tests_on bench_on configured
packages_made=0

reset_state() {
  built=() tests_on=() bench_on=() configured=()
  packages_made=0
}

make_all() { # DIR: every target of a default configuration
  built[$1]=all
  tests_on[$1]=${tests_on[$1]:-1}
  bench_on[$1]=${bench_on[$1]:-0}
}

# True when DIR's build holds target X.
has_target() {
  local dir=$1 x=$2 kind
  [[ -n "${built[$dir]:-}" ]] || return 1
  if [[ "${built[$dir]}" != all ]]; then
    [[ " ${built[$dir]} " == *" $x "* ]]
    return
  fi
  kind=${target_kind[$x]:-}
  case "$kind" in
    program) return 0 ;;
    test) [[ "${tests_on[$dir]}" == 1 ]] ;;
    bench) [[ "${bench_on[$dir]}" == 1 ]] ;;
    fuzz) [[ "$dir" == build-fuzz ]] ;;
    *) return 1 ;;
  esac
}

# What a script of the project makes.
script_makes() {
  case "$1" in
    run.sh) built[build-run]=$run_targets tests_on[build-run]=0 bench_on[build-run]=0 ;;
    test.sh)
      for dir in $test_dirs; do make_all "$dir"; done
      script_makes tools/build_windows.sh
      script_makes tools/package.sh
      script_makes tools/fuzz.sh
      ;;
    # The Windows programs, and the native build-time tools in host/.
    tools/build_windows.sh) built[build-windows]="musicdisc.exe mp3decode.exe host" ;;
    tools/package.sh)
      built[build-package]="musicdisc mp3decode musicdisc_icons make_track default_track"
      packages_made=1
      ;;
    tools/fuzz.sh) built[build-fuzz]=all tests_on[build-fuzz]=0 bench_on[build-fuzz]=0 ;;
  esac
}

# Checks one simple command (its words) and follows what it makes.
check_command() {
  local words=("$@") first dir x option i pattern
  # Leading sudo, env and VAR=value assignments.
  while ((${#words[@]} > 0)); do
    case "${words[0]}" in
      sudo | env) words=("${words[@]:1}") ;;
      *=*) words=("${words[@]:1}") ;;
      *) break ;;
    esac
  done
  ((${#words[@]} > 0)) || return
  first=${words[0]}
  first=${first#./}

  # Any word DIR/X naming a build directory's product.
  for word in "${words[@]}"; do
    word=${word#./}
    word=${word//\'/}
    if [[ "$word" =~ ^(build[A-Za-z0-9_-]*)/([A-Za-z0-9_.-]+)$ ]]; then
      dir=${BASH_REMATCH[1]} x=${BASH_REMATCH[2]}
      has_target "$dir" "$x" || fail "'$word': $dir does not hold $x after the commands before it"
    elif [[ "$word" =~ ^dist/ ]]; then
      ((packages_made)) || fail "'$word': no command before it makes the packages (tools/package.sh)"
      [[ "$word" == "dist/musicdisc_${version}_amd64.deb" ||
        "$word" == "dist/musicdisc-${version}-windows-x86_64.zip" ]] ||
        fail "'$word' is not a package of version $version"
    fi
  done

  # A script or program of the tree.
  if [[ "$first" == */* && "$first" != build* && "$first" != dist/* && "$first" != /* &&
    "$first" != "~"* ]]; then
    [[ -f "$first" && -x "$first" ]] || fail "'$first' is not an executable file of the tree"
  fi
  case "$first" in
    run.sh | test.sh | tools/build_windows.sh | tools/package.sh | tools/fuzz.sh)
      script_makes "$first" ;;
    cmake)
      if [[ "${words[1]:-}" == -S ]]; then
        dir=""
        for ((i = 1; i < ${#words[@]}; i++)); do
          [[ "${words[i]}" == -B ]] && dir=${words[i + 1]:-}
        done
        [[ -n "$dir" ]] || { fail "cmake -S without -B"; return; }
        configured[$dir]=1
        tests_on[$dir]=1 bench_on[$dir]=0
        [[ " ${words[*]} " == *" -DMUSICDISC_TESTS=OFF "* ]] && tests_on[$dir]=0
        [[ " ${words[*]} " == *" -DMUSICDISC_BENCH=ON "* ]] && bench_on[$dir]=1
      elif [[ "${words[1]:-}" == --build ]]; then
        dir=${words[2]:-}
        [[ -n "${configured[$dir]:-}${built[$dir]:-}" ]] ||
          fail "cmake --build $dir: no command before it configures $dir"
        option=""
        for ((i = 3; i < ${#words[@]}; i++)); do
          if [[ "${words[i]}" == --target ]]; then
            option=target
          elif [[ "$option" == target && "${words[i]}" != -* ]]; then
            [[ -n "${target_kind[${words[i]}]:-}" ]] ||
              fail "cmake --build $dir --target ${words[i]}: no such target"
            [[ "${built[$dir]:-}" == all ]] || built[$dir]="${built[$dir]:-} ${words[i]}"
          else
            option=""
          fi
        done
        [[ " ${words[*]} " == *" --target "* ]] || built[$dir]=all
      elif [[ "${words[1]:-}" == --install ]]; then
        dir=${words[2]:-}
        for x in $install_needs; do
          # Every target but the default track, which is no target of "all".
          [[ "${built[$dir]:-}" == all && "$x" != default_track ]] ||
            [[ " ${built[$dir]:-} " == *" $x "* ]] ||
            fail "cmake --install $dir: $dir lacks $x (built: ${built[$dir]:-nothing})"
        done
      fi
      ;;
    ctest)
      dir=""
      pattern=""
      for ((i = 1; i < ${#words[@]}; i++)); do
        [[ "${words[i]}" == --test-dir ]] && dir=${words[i + 1]:-}
        [[ "${words[i]}" == -R ]] && pattern=${words[i + 1]:-}
      done
      [[ -n "$dir" ]] || { fail "ctest without --test-dir"; return; }
      [[ "${built[$dir]:-}" == all && "${tests_on[$dir]:-0}" == 1 ]] ||
        fail "ctest --test-dir $dir: $dir has no tests built by the commands before it"
      if [[ -n "$pattern" ]]; then
        pattern=${pattern//\'/}
        grep -Eq "$pattern" <<<"$tests" || fail "ctest -R '$pattern' matches no registered test"
      fi
      ;;
  esac
}

# Runs the checks of one shell line: its commands split at && || ; and |.
check_line() {
  local line=$1 part
  # A comment to the end of the line.
  line=$(sed -e 's/\(^\|[[:space:]]\)#.*$//' <<<"$line")
  line=${line//&&/;}
  line=${line//||/;}
  line=${line//|/;}
  IFS=';' read -r -a parts <<<"$line"
  for part in "${parts[@]}"; do
    read -r -a words <<<"$part"
    check_command "${words[@]}"
  done
}

# The tree's own top folders (git's, where there is a repository).
tree_folders=$(git ls-files 2>/dev/null | sed -n 's|^\([^/]*\)/.*|\1|p' | sort -u | tr '\n' ' ')
[[ -n "$tree_folders" ]] ||
  tree_folders=$(find . -mindepth 1 -maxdepth 1 -type d -not -name 'build*' -not -name '.*' \
    -not -name dist -printf '%f ')

shopt -s nullglob
pages=(README.md docs/*.md)
for page in "${pages[@]}"; do
  reset_state
  in_block=0 block=0 pending=""
  declare -A first_built=() first_tests=()
  while IFS= read -r line; do
    if [[ "$line" =~ ^[[:space:]]*\`\`\` ]]; then
      if ((in_block)); then
        in_block=0
        block=$((block + 1))
        if ((block == 1)); then
          for dir in "${!built[@]}"; do first_built[$dir]=${built[$dir]}; done
          for dir in "${!tests_on[@]}"; do first_tests[$dir]=${tests_on[$dir]}; done
        fi
      elif [[ "$line" =~ \`\`\`(sh|bash|shell)[[:space:]]*$ ]]; then
        in_block=1
      else
        in_block=2
      fi
      continue
    fi
    if ((in_block == 1)); then
      # Lines ending in a backslash go on.
      if [[ "$line" == *\\ ]]; then
        pending+="${line%\\} "
        continue
      fi
      check_line "$pending$line"
      pending=""
    fi
  done <"$page"

  # The text: paths of the tree in backticks, and DIR/X after the first block.
  built=() tests_on=()
  for dir in "${!first_built[@]}"; do built[$dir]=${first_built[$dir]}; done
  for dir in "${!first_tests[@]}"; do tests_on[$dir]=${first_tests[$dir]}; done
  while IFS= read -r token; do
    token=${token#\`}
    token=${token%\`}
    token=${token%% *}
    if [[ "$token" =~ ^([a-z][a-z0-9_]*)/[A-Za-z0-9_./-]*$ && " $tree_folders " == *" ${BASH_REMATCH[1]} "* ]]; then
      [[ -e "$token" ]] || fail "\`$token\` is not in the tree"
    elif [[ "$token" =~ ^(build[A-Za-z0-9_-]*)/([A-Za-z0-9_.-]*) ]]; then
      dir=${BASH_REMATCH[1]} x=${BASH_REMATCH[2]}
      if [[ -z "$x" || "$x" =~ [A-Z] || "$token" == */*/* ]]; then
        [[ -n "${built[$dir]:-}" ]] || fail "\`$token\`: the page's first commands do not make $dir"
      else
        has_target "$dir" "$x" || fail "\`$token\`: the page's first commands do not make $dir/$x"
      fi
    fi
  done < <(grep -v '^[[:space:]]*```' "$page" | grep -o '`[^`]*`')
done

# The architecture page's table of the decoder names every unit of mp3/.
page=docs/architecture.md
if [[ -f "$page" ]]; then
  for unit in mp3/*; do
    name=${unit#mp3/}
    [[ "$name" == CMakeLists.txt ]] && continue
    grep -qF "\`$name\`" "$page" || fail "the decoder's table does not name $name"
  done
fi

if ((failures > 0)); then
  echo "check_commands: $failures commands of the pages do not hold" >&2
  exit 1
fi
echo "check_commands: every command of README.md and docs/ holds (${#pages[@]} pages)"
