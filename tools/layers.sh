#!/usr/bin/env bash
# Checks that includes between the folders of src/ run one way:
#   app -> commands -> files, formats, terminal -> core -> platform
# core/ includes nothing from terminal/, app/, commands/ or files/; formats/
# nothing from terminal/, app/ or commands/; files/ and terminal/ nothing
# from app/ or commands/; commands/ nothing from app/ but the session they
# take (app/session.h). Also fails on a circle of includes between headers.
# Run by make test.
set -euo pipefail
cd "$(dirname "$0")/../src"

status=0
forbidden() {  # folder, then the folders it must not include from
  local folder=$1
  shift
  local banned
  for banned in "$@"; do
    if grep -rn "^#include \"$banned/" "$folder" | grep -v '"app/session.h"$' >&2; then
      echo "^ $folder/ includes from $banned/" >&2
      status=1
    fi
  done
}
forbidden core terminal app commands files formats
forbidden formats terminal app commands files
forbidden files terminal app commands
forbidden terminal app commands files formats
forbidden commands app
if grep -rn '^#include "\(app\|commands\)/' core formats files terminal platform app/session.h >&2; then
  echo "^ app/session.h is for commands and app only, and includes neither" >&2
  status=1
fi
forbidden platform core formats files terminal commands app

# A circle of includes: every header's includes, followed depth first.
declare -A includes state
for header in $(find . -name '*.h' | sed 's|^\./||'); do
  includes[$header]=$(sed -n 's/^#include "\([^"]*\.h\)"$/\1/p' "$header" | tr '\n' ' ')
done
visit() {
  local header=$1 next
  state[$header]=open
  for next in ${includes[$header]:-}; do
    [ -n "${includes[$next]+set}" ] || continue
    case ${state[$next]:-} in
    open)
      echo "include circle through $header and $next" >&2
      status=1
      ;;
    done) ;;
    *) visit "$next" ;;
    esac
  done
  state[$header]=done
}
for header in "${!includes[@]}"; do
  [ "${state[$header]:-}" = done ] || visit "$header"
done
exit $status
