#!/usr/bin/env bash
# tools/windows_sources.sh with made-up package sources, and apt-get and
# dpkg-source as stubs that log what they are asked and lay out a fake
# source package: the source lines it makes, what it fetches, and that it
# fetches nothing once the sources are there.
#   usage: windows_sources_test.sh tools/windows_sources.sh
set -u
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
mkdir -p "$work/bin"
cat >"$work/bin/apt-get" <<EOF
#!/bin/bash
echo "apt-get \${*: -2}" >>"$work/log"
[ "\${*: -2:1}" = source ] && printf 'Version: 1.0-1\n' >"\${*: -1}_1.0-1.dsc"
exit 0
EOF
cat >"$work/bin/dpkg-source" <<EOF
#!/bin/bash
echo "dpkg-source \$1 \${2##*/}" >>"$work/log"
mkdir -p "\$3"
EOF
chmod +x "$work/bin/apt-get" "$work/bin/dpkg-source"

check() {
  local name=$1 expected=$2 actual=$3
  if [ "$actual" = "$expected" ]; then
    echo "ok $name"
  else
    printf 'FAILED %s\n  got:\n%s\n  expected:\n%s\n' "$name" "$actual" "$expected"
    failures=$((failures + 1))
  fi
}

run() {
  rm -f "$work/log"
  PATH=$work/bin:$PATH STUKEL_APT_SOURCES="$work/debian.sources $work/sources.list" \
    bash "$script" "$work/out" 2>/dev/null
}

cat >"$work/debian.sources" <<'EOF'
Types: deb
# a comment
URIs: http://archive.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://archive.example/other
Suites: bookworm
Components: main

Types: deb deb-src
URIs: http://archive.example/debian-security
Suites: bookworm-security
Components: main contrib
EOF
cat >"$work/sources.list" <<'EOF'
deb [arch=amd64] http://archive.example/debian bookworm main
# deb http://archive.example/commented bookworm main
deb-src http://archive.example/debian bookworm main
EOF
run
check "Each deb stanza becomes a deb-src stanza, the rest as it was" \
  "URIs: http://archive.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
Types: deb-src

URIs: http://archive.example/debian-security
Suites: bookworm-security
Components: main contrib
Types: deb-src" "$(cat "$work/out/apt/parts/debian-src.sources")"
check "Each deb line becomes a deb-src line" \
  "deb-src [arch=amd64] http://archive.example/debian bookworm main" \
  "$(cat "$work/out/apt/sources.list")"
check "The lists are updated, then each source fetched and unpacked" \
  "apt-get -qq update
apt-get source zlib
dpkg-source -x zlib_1.0-1.dsc
apt-get source expat
dpkg-source -x expat_1.0-1.dsc
apt-get source libxlsxwriter
dpkg-source -x libxlsxwriter_1.0-1.dsc" "$(cat "$work/log")"
# shellcheck disable=SC2012 # names of our own making
check "Each source lies in its folder with its version, no scratch left" \
  "apt expat expat.version libxlsxwriter libxlsxwriter.version zlib zlib.version 1.0-1" \
  "$(ls -A "$work/out" | tr '\n' ' ')$(cat "$work/out/expat.version")"

run
check "Once all are there, nothing is asked" "" "$(cat "$work/log" 2>/dev/null)"

rm -rf "$work/out/expat"
run
check "Only what is missing is fetched" "apt-get -qq update
apt-get source expat
dpkg-source -x expat_1.0-1.dsc" "$(cat "$work/log")"

rm -rf "$work/out"
: >"$work/debian.sources"
: >"$work/sources.list"
run
check "Without package sources it stops before asking apt" "1 " "$? $(cat "$work/log" 2>/dev/null)"

[ $failures -eq 0 ]
