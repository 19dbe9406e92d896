#!/usr/bin/env bash
# tools/packages.sh, with the real package list, on made-up machines: the
# commands found are stubs in a folder that is the whole PATH, the files
# found lie under PACKAGES_ROOT, and id, sudo and apt-get are stubs that log
# what they are asked to do. Nothing is installed or looked up for real.
#   usage: packages_test.sh tools/packages.sh
set -u
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

stub() {
  printf '#!/bin/bash\n%s\n' "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}

# machine USER SUDO APT [FOUND...]: a new machine on which id -u says USER,
# sudo -n works, fails or is not there (works, fails, none), apt-get works,
# fails to install, fails to update or is not there (works, fails, stale,
# none), and only the FOUND commands and files (those that begin with /)
# are there.
machine() {
  rm -rf "$work/bin" "$work/root" "$work/log"
  mkdir -p "$work/bin" "$work/root"
  ln -s "$(command -v env)" "$work/bin/env"
  stub id "echo $1"
  case $2 in
    works) stub sudo "echo \"sudo \$*\" >>'$work/log'; [ \"\$1\" = -n ] && shift; \"\$@\"" ;;
    fails) stub sudo "exit 1" ;;
  esac
  case $3 in
    works) stub apt-get "echo \"apt-get \$* (\$DEBIAN_FRONTEND)\" >>'$work/log'" ;;
    fails) stub apt-get "echo \"apt-get \$*\" >>'$work/log'; [ \"\$1\" = update ] || exit 100" ;;
    stale) stub apt-get "echo \"apt-get \$*\" >>'$work/log'; [ \"\$1\" != update ] || exit 100" ;;
  esac
  local found
  for found in "${@:4}"; do
    if [[ $found == /* ]]; then
      mkdir -p "$work/root${found%/*}"
      : >"$work/root$found"
    else
      stub "$found" "exit 0"
    fi
  done
}

# expect NAME TARGET STATUS SAID ASKED: runs the script for TARGET on the
# machine, which must end with STATUS, print SAID on standard error and
# nothing on standard output, and have asked sudo and apt-get for ASKED
# (lines of the log).
expect() {
  local name=$1 target=$2 status=$3 said=$4 asked=$5 actualStatus=0 output
  output=$(PATH=$work/bin PACKAGES_ROOT=$work/root /bin/bash "$script" "$target" \
    2>"$work/said") || actualStatus=$?
  local actualSaid actualAsked
  actualSaid=$(cat "$work/said")
  actualAsked=$(cat "$work/log" 2>/dev/null)
  if [ "$actualStatus" != "$status" ] || [ "$actualSaid" != "$said" ] ||
    [ "$actualAsked" != "$asked" ] || [ -n "$output" ]; then
    printf 'FAILED %s\n  status %s, expected %s\n  said:     %s\n  expected: %s\n' \
      "$name" "$actualStatus" "$status" "$actualSaid" "$said"
    printf '  asked:\n%s\n  expected:\n%s\n  output: %s\n' "$actualAsked" "$asked" "$output"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

# Every line of the list names targets, a package, whether it is required
# or optional, a command or a file to look for, and what it is for.
list=${script%/*}/packages.txt
while read -r targets package need check purpose; do
  [[ -z $targets || $targets == \#* ]] && continue
  if ! [[ $need =~ ^(required|optional)$ && $check =~ ^(command|file):. && -n $purpose ]]; then
    echo "FAILED $list: a line without all its fields: $targets $package $need $check"
    failures=$((failures + 1))
  fi
done <"$list"

libraries=(/usr/include/xlsxwriter.h /usr/include/minizip/unzip.h /usr/include/expat.h
  /usr/include/zlib.h /usr/include/unicode/ucol.h)
build=(c++ cmake ninja /usr/include/histedit.h "${libraries[@]}")
noLibedit=(c++ cmake ninja "${libraries[@]}")
libedit="libedit-dev (line editing at the prompts)"
installLibedit="apt-get update -qq (noninteractive)
apt-get install -y -q -o DPkg::Lock::Timeout=300 libedit-dev (noninteractive)"

machine 1000 none none "${build[@]}"
expect "A ready machine: nothing said, nothing asked" build 0 "" ""

machine 0 none works "${noLibedit[@]}"
expect "Root installs what is missing" build 0 \
  "Installing $libedit with apt-get." "$installLibedit"

machine 1000 works works c++ ninja "${libraries[@]}"
expect "A user whom sudo lets in installs through it" build 0 \
  "Installing cmake (configuring the build) and $libedit with apt-get." \
  "sudo -n true
sudo -n env DEBIAN_FRONTEND=noninteractive apt-get update -qq
apt-get update -qq (noninteractive)
sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 cmake libedit-dev
apt-get install -y -q -o DPkg::Lock::Timeout=300 cmake libedit-dev (noninteractive)"

machine 1000 fails works "${noLibedit[@]}"
expect "Others are told the command and go on without what is optional" build 0 \
  "$libedit is missing; to install it: sudo apt-get install libedit-dev" ""

machine 1000 none works c++ "${libraries[@]}"
expect "Others are told the command and stop for what is required" build 1 \
  "cmake (configuring the build), ninja-build (running the build) and $libedit are missing; \
to install them: sudo apt-get install cmake ninja-build libedit-dev" ""

machine 0 none fails "${noLibedit[@]}"
expect "A failed install of what is optional goes on" build 0 \
  "Installing $libedit with apt-get.
apt-get could not install libedit-dev." "apt-get update -qq
apt-get install -y -q -o DPkg::Lock::Timeout=300 libedit-dev"

machine 0 none fails c++ ninja /usr/include/histedit.h "${libraries[@]}"
expect "A failed install of what is required stops" build 1 \
  "Installing cmake (configuring the build) with apt-get.
apt-get could not install cmake." "apt-get update -qq
apt-get install -y -q -o DPkg::Lock::Timeout=300 cmake"

machine 0 none stale "${noLibedit[@]}"
expect "A failed update does not keep the install from trying" build 0 \
  "Installing $libedit with apt-get." "apt-get update -qq
apt-get install -y -q -o DPkg::Lock::Timeout=300 libedit-dev"

machine 0 none works c++ cmake ninja /usr/include/histedit.h /usr/include/zlib.h \
  /usr/include/unicode/ucol.h
expect "The libraries for .xlsx files are required" build 0 \
  "Installing libxlsxwriter-dev (writing .xlsx files), libminizip-dev (opening .xlsx files) and \
libexpat1-dev (reading .xlsx files) with apt-get." \
  "apt-get update -qq (noninteractive)
apt-get install -y -q -o DPkg::Lock::Timeout=300 libxlsxwriter-dev libminizip-dev libexpat1-dev \
(noninteractive)"

machine 0 none none
expect "Without apt-get the build speaks for itself" build 0 "" ""

machine 0 none works "${build[@]}"
expect "The tests need GoogleTest, Python, Miller and gettext besides" test 0 \
  "Installing libgtest-dev (GoogleTest for the tests), python3 (the CSV tests with Python's csv \
module), miller (the CSV tests with Miller) and gettext (the message catalogs in po/) with \
apt-get." \
  "apt-get update -qq (noninteractive)
apt-get install -y -q -o DPkg::Lock::Timeout=300 libgtest-dev python3 miller gettext \
(noninteractive)"

machine 1000 none none cmake ninja clang++ "${libraries[@]}" \
  /usr/lib/llvm-16/lib/clang/16/lib/x86_64-unknown-linux-gnu/libclang_rt.fuzzer.a
expect "A file is found by the second of its patterns" fuzz 0 "" ""

machine 1000 none none "${build[@]}"
expect "A target that the list does not name is a mistake" biuld 2 \
  "$list lists no package for biuld" ""

[ $failures -eq 0 ]
