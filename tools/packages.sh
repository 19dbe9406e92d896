#!/usr/bin/env bash
# tools/packages.sh TARGET: makes sure that the Debian packages which
# tools/packages.txt lists for TARGET are installed. Each is looked for by a
# command or a file, never by asking apt, so on a ready machine this takes a
# few milliseconds and says nothing.
#
# What is missing is installed with apt-get where that needs no question
# (running as root, or sudo -n works), after one line saying what and why.
# Otherwise the one command that installs it is printed, and the target goes
# on without the optional packages, or stops (status 1) for want of a
# required one. Without apt-get (not Debian or a derivative) nothing is
# done: the build says in its own words what it misses.
#
# PACKAGES_ROOT, when set, is the folder in which files are looked for
# instead of /: a test's made-up machine.
set -euo pipefail

target=${1:?usage: tools/packages.sh TARGET}
list=${0%/*}/packages.txt
root=${PACKAGES_ROOT:-}

# found CHECK: whether one of the commands or files that CHECK names
# (command:NAME|NAME..., file:PATTERN|PATTERN...) is there.
found() {
  local kind=${1%%:*} names="${1#*:}|" name
  while [ -n "$names" ]; do
    name=${names%%|*} names=${names#*|}
    case $kind in
      command) command -v "$name" >/dev/null && return 0 ;;
      file) compgen -G "$root$name" >/dev/null && return 0 ;;
      *)
        echo "$list: no such check: $1" >&2
        exit 2
        ;;
    esac
  done
  return 1
}

# joined WORD...: the words as a list in prose: "a", "a and b", "a, b and c".
joined() {
  local text=$1
  shift
  while [ $# -gt 1 ]; do
    text+=", $1"
    shift
  done
  [ $# -eq 0 ] || text+=" and $1"
  printf '%s' "$text"
}

missing=() described=() required=no listed=no
while read -r targets package need check purpose; do
  [[ -z $targets || $targets == \#* ]] && continue
  [[ ,$targets, == *,"$target",* ]] || continue
  listed=yes
  found "$check" && continue
  missing+=("$package")
  described+=("$package ($purpose)")
  [ "$need" = optional ] || required=yes
done <"$list"
if [ $listed = no ]; then
  echo "$list lists no package for $target" >&2
  exit 2
fi

[ ${#missing[@]} -gt 0 ] || exit 0
command -v apt-get >/dev/null || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  if [ ${#missing[@]} -eq 1 ]; then
    verb=is them=it
  else
    verb=are them=them
  fi
  echo "$(joined "${described[@]}") $verb missing; to install $them:" \
    "sudo apt-get install ${missing[*]}" >&2
  [ $required = yes ] && exit 1
  exit 0
fi

# A failed update (one unreachable source) need not stop the install; a
# lock held by another apt (unattended upgrades on a new machine) is waited
# for.
echo "Installing $(joined "${described[@]}") with apt-get." >&2
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq || true
if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q -o DPkg::Lock::Timeout=300 "${missing[@]}"; then
  echo "apt-get could not install $(joined "${missing[@]}")." >&2
  [ $required = yes ] && exit 1
fi
exit 0
