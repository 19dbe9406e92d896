#!/usr/bin/env bash
# Package stage of CI: `make install` into a scratch DESTDIR and a run of the
# installed program, the manual page through groff's and mandoc's checks, and
# the Debian package: built, listed, extracted (never installed into the
# system), its program run and its copyright file read, and lintian, which
# must report no error and no warning.
#
# Run from anywhere (./.ci/package.sh). The Debian packages it needs are
# those of tools/packages.txt for the target package, and the build's.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/packages.sh package

fail() {
  echo "package: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

make build
version=$(build/stukel --version | sed -n 's/^stukel //p')
[ -n "$version" ] || fail "build/stukel --version tells no version"

echo "--- make install into a scratch DESTDIR"
make install DESTDIR="$scratch/root" PREFIX=/usr/local
prefix=$scratch/root/usr/local
for file in bin/stukel share/man/man1/stukel.1 share/man/zh_CN/man1/stukel.1 \
  share/doc/stukel/README.md share/doc/stukel/examples/stu.txt; do
  [ -f "$prefix/$file" ] || fail "make install did not install $file"
done
[ "$("$prefix/bin/stukel" --version | head -n 1)" = "stukel $version" ] ||
  fail "the installed program tells another version"
# The installed program lists the installed example roster, and speaks
# Chinese where the locale asks for it.
listing=$(printf '2\n\n18\n' | "$prefix/bin/stukel" "$prefix/share/doc/stukel/examples/stu.txt")
grep -q '^S012 ' <<<"$listing" || fail "the installed program did not list the example roster"
LANGUAGE= LC_ALL=zh_CN.UTF-8 "$prefix/bin/stukel" --help | grep -q '^用法：stukel' ||
  fail "the installed program does not speak Chinese under LC_ALL=zh_CN.UTF-8"

echo "--- the manual pages"
# The Chinese page is UTF-8: groff reads it through preconv (-k), for a
# device that has its characters.
for page in "build/stukel.1" "-k -Tutf8 build/zh_CN/stukel.1"; do
  for check in "groff -man -ww -z" "mandoc -T lint"; do
    [[ $check == mandoc* ]] && page=${page##* }
    # groff exits with 0 after warnings: whatever either says is a finding.
    # shellcheck disable=SC2086
    said=$($check $page 2>&1) || true
    [ -z "$said" ] || fail "$check $page:"$'\n'"$said"
  done
done
echo "groff and mandoc report nothing"

echo "--- the Debian package"
make package-deb
deb=build/stukel_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"
dpkg-deb -c "$deb"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package has no dependencies on libraries"
dpkg-deb -x "$deb" "$scratch/deb"
[ "$("$scratch/deb/usr/bin/stukel" --version | head -n 1)" = "stukel $version" ] ||
  fail "the packaged program tells another version"
echo "the packaged program tells: stukel $version"
grep -qx 'License: MIT' "$scratch/deb/usr/share/doc/stukel/copyright" ||
  fail "the package's copyright file grants no MIT licence"
# Errors and warnings fail the stage; notes are shown.
lintian --fail-on error,warning --display-info "$deb"
echo "lintian reports no error and no warning"
