#!/usr/bin/env bash
# Windows stage of CI: cross-build with MinGW-w64, run the test suite under
# Wine, then pipe a session through stukel.exe and run it with command lines,
# comparing each with the Linux program's run, and make the Windows zip.
#
# Source this file and call ci_windows from the repository root, or run it
# directly (./.ci/windows.sh). The Debian packages it needs are those of
# tools/packages.txt for the target windows (the posix-thread cross compiler,
# Wine, GoogleTest's sources, dpkg-source for the sources of the libraries
# that tools/windows_sources.sh fetches), and the build's.

# The Windows program's output as the Linux program would print it: line ends
# back to LF, and the two GBK texts (full-width "!" and the white star) back
# to UTF-8.
ci_windows_normalise() {
  LC_ALL=C sed -e 's/\r$//' -e 's/\xa3\xa1/\xef\xbc\x81/g' -e 's/\xa1\xee/\xe2\x98\x86/g'
}

# ci_windows_piped_run INPUT [ARGUMENT...]: runs build/stukel and
# build-windows/stukel.exe with the arguments, each in a fresh folder holding
# the example roster as stu.txt, its first two students as class.txt, and an
# empty folder, with INPUT on standard input; fails if their exit statuses,
# standard output, standard error or saved files differ.
ci_windows_piped_run() {
  local input=$1 work
  shift
  work=$(mktemp -d)
  local side
  for side in linux windows; do
    mkdir -p "$work/$side/folder"
    cp examples/stu.txt "$work/$side/stu.txt"
    head -n 3 examples/stu.txt >"$work/$side/class.txt"
  done
  local linuxStatus=0 windowsStatus=0
  (cd "$work/linux" && "$OLDPWD/build/stukel" "$@" <"$input" >../linux.out 2>../linux.err) ||
    linuxStatus=$?
  (cd "$work/windows" &&
    WINEDEBUG=-all wine "$OLDPWD/build-windows/stukel.exe" "$@" <"$input" >../windows.raw 2>../windows.rawerr) ||
    windowsStatus=$?
  ci_windows_normalise <"$work/windows.raw" >"$work/windows.out"
  ci_windows_normalise <"$work/windows.rawerr" >"$work/windows.err"
  # Roster files written on Windows end lines with CR LF; compare contents.
  local f
  for f in "$work"/windows/*; do
    [ -f "$f" ] || continue
    sed 's/\r$//' "$f" >"$f.lf" && mv "$f.lf" "$f"
  done
  local status=0
  if [ $linuxStatus -ne $windowsStatus ]; then
    echo "stukel $*: exit status $linuxStatus on Linux, $windowsStatus on Windows"
    status=1
  fi
  diff -u "$work/linux.out" "$work/windows.out" || status=1
  diff -u "$work/linux.err" "$work/windows.err" || status=1
  diff -ru "$work/linux" "$work/windows" || status=1
  rm -rf "$work"
  return $status
}

ci_windows() {
  tools/packages.sh windows
  export WINEPREFIX="${WINEPREFIX:-/tmp/stukel-wine}" WINEDEBUG=-all
  # Creates the prefix on first use (about 6 s) and starts the Wine session
  # before anything reads a Wine program's output through a pipe.
  wineboot -i </dev/null >/dev/null 2>&1
  make windows
  make build
  local input
  input=$(mktemp)
  # List, search, an invalid choice, save, then exit.
  printf '2\n\n3\nalice\n000\n\n99\n\n16\nout.txt\n\n18\n' >"$input"
  local status=0
  ci_windows_piped_run "$input" || status=$?
  [ $status -eq 0 ] && echo "Windows: the piped session matches the Linux program's"
  # Command lines: the usage, the version, errors, and rosters named.
  local before=$status
  printf '' >"$input"
  ci_windows_piped_run "$input" --help || status=$?
  ci_windows_piped_run "$input" -V || status=$?
  ci_windows_piped_run "$input" --colour class.txt || status=$?
  ci_windows_piped_run "$input" class.txt stu.txt || status=$?
  ci_windows_piped_run "$input" missing.txt || status=$?
  ci_windows_piped_run "$input" folder || status=$?
  printf '2\n\n18\n' >"$input"
  ci_windows_piped_run "$input" -- class.txt || status=$?
  rm -f "$input"
  [ $status -eq $before ] && echo "Windows: the command lines run as the Linux program's"
  make package-zip
  local zip listing
  zip=$(ls build-windows/stukel-*-win64.zip)
  listing=$(cmake -E tar tf "$zip")
  echo "$listing"
  local file
  for file in stukel.exe README.md LICENSE.txt examples/stu.txt licenses/README.txt \
    licenses/zlib-and-minizip.txt licenses/expat.txt licenses/libxlsxwriter.txt \
    licenses/MPL-2.0.txt licenses/tmpfileplus/tmpfileplus.c licenses/mingw-w64-runtime.txt; do
    grep -q "/$file\$" <<<"$listing" || { echo "$zip lacks $file"; status=1; }
  done
  # The program is linked statically: no DLL travels with it.
  if grep -i '\.dll$' <<<"$listing"; then
    echo "$zip holds DLLs"
    status=1
  fi
  wineserver -k || true
  return $status
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$(dirname "$0")/.."
  ci_windows
fi
