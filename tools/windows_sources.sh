#!/usr/bin/env bash
# tools/windows_sources.sh [DIR]: puts the Debian source packages of the
# libraries that the Windows build compiles itself (zlib, with minizip in
# its contrib/minizip, expat and libxlsxwriter) into DIR (default
# build-windows/debian-sources), each unpacked with Debian's patches applied
# as DIR/NAME, its version in DIR/NAME.version.
#
# The source lines are those of the machine's own Debian package sources
# (/etc/apt/sources.list.d/debian.sources and /etc/apt/sources.list, or the
# files named in STUKEL_APT_SOURCES), with "deb" made "deb-src". apt runs
# with a list, a cache and a state of its own in DIR/apt, so the system's apt
# configuration and package lists are left as they are. apt checks what it
# downloads against the signed index of those sources.
#
# A package already in DIR is left alone: once all three are there, this
# does nothing and asks no network. To fetch newer versions, remove DIR.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$here/build-windows/debian-sources}
packages=(zlib expat libxlsxwriter)

wanted=()
for package in "${packages[@]}"; do
  [ -f "$dir/$package.version" ] && [ -d "$dir/$package" ] || wanted+=("$package")
done
[ ${#wanted[@]} -gt 0 ] || exit 0

for tool in apt-get dpkg-source; do
  if ! command -v $tool >/dev/null; then
    echo "windows_sources.sh: $tool is missing (Debian packages apt and dpkg-dev);" \
      "it fetches the sources of ${wanted[*]} for the Windows build" >&2
    exit 1
  fi
done

apt=$dir/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$apt/prefs"

# deb822 files: each stanza whose Types has "deb" becomes a stanza of type
# deb-src with the same URIs, suites, components and keys. One-line files:
# each "deb" line becomes a "deb-src" line.
sources=$apt/sources.list
deb822=$apt/parts/debian-src.sources
: >"$sources"
: >"$deb822"
defaults="/etc/apt/sources.list.d/debian.sources /etc/apt/sources.list"
read -r -a origins <<<"${STUKEL_APT_SOURCES:-$defaults}"
for origin in "${origins[@]}"; do
  [ -f "$origin" ] || continue
  case $origin in
    *.sources)
      awk '
        function flush() {
          if (stanza != "" && types ~ /(^|[ \t])deb([ \t]|$)/) printf "%sTypes: deb-src\n\n", stanza
          stanza = ""; types = ""
        }
        /^[ \t]*$/ { flush(); next }
        /^#/ { next }
        /^Types:/ { types = substr($0, 7); next }
        { stanza = stanza $0 "\n" }
        END { flush() }
      ' "$origin" >>"$deb822"
      ;;
    *)
      sed -n 's/^[ \t]*deb\([ \t]\)/deb-src\1/p' "$origin" >>"$sources"
      ;;
  esac
done
if ! [ -s "$sources" ] && ! [ -s "$deb822" ]; then
  echo "windows_sources.sh: no Debian package sources in ${origins[*]}" \
    "(set STUKEL_APT_SOURCES to the files that hold them)" >&2
  exit 1
fi

aptOptions=(
  -o "Dir::Etc::SourceList=$sources"
  -o "Dir::Etc::SourceParts=$apt/parts"
  -o "Dir::Etc::Preferences=/dev/null"
  -o "Dir::Etc::PreferencesParts=$apt/prefs"
  -o "Dir::State::Lists=$apt/lists"
  -o "Dir::Cache=$apt/cache"
  -o "Debug::NoLocking=true"
  -o "APT::Sandbox::User=$(id -un)"
)
echo "Fetching the Debian sources of ${wanted[*]} for the Windows build." >&2
apt-get "${aptOptions[@]}" -qq update
work=
trap 'rm -rf "$work"' EXIT
for package in "${wanted[@]}"; do
  work=$(mktemp -d "$dir/.fetch-$package.XXXXXX")
  (cd "$work" && apt-get "${aptOptions[@]}" -q --download-only source "$package" >/dev/null)
  dsc=$(ls "$work"/*.dsc)
  version=$(sed -n 's/^Version: //p' "$dsc")
  # dpkg-source checks the files against the .dsc's sums again; apt has
  # checked the .dsc against the signed index.
  if ! said=$(dpkg-source -x "$dsc" "$work/tree" 2>&1); then
    echo "$said" >&2
    exit 1
  fi
  rm -rf "${dir:?}/$package"
  mv "$work/tree" "$dir/$package"
  echo "$version" >"$dir/$package.version"
  rm -rf "$work"
  echo "  $package $version" >&2
done
