#!/usr/bin/env bash
# The message catalogs in po/: the template po/stukel.pot, extracted from the
# sources, and one catalog of translations per language (po/zh_CN.po).
#
#   tools/catalog.sh update   extracts the template anew and merges it into
#                             every catalog: new messages come untranslated,
#                             messages gone from the code become obsolete
#                             (make po)
#   tools/catalog.sh check    fails, naming what is wrong, when the template
#                             is not the one the sources give, or a catalog
#                             leaves a message of it untranslated or fuzzy,
#                             holds one the template has not, or does not
#                             pass msgfmt -c (a test of make test)
#
# Needs GNU gettext's tools (Debian: gettext). Messages are the strings in
# Translated("...") and MessageId("..."); their placeholders %1 to %9 are
# Qt's, which msgfmt -c checks in every translation.
set -euo pipefail
cd "$(dirname "$0")/.."

extract() {
  # Sorted, so that the template does not depend on the order the
  # shell lists the files in.
  local sources
  sources=$(find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
  # shellcheck disable=SC2086
  xgettext --language=C++ --from-code=UTF-8 --qt -k --keyword=Translated --keyword=MessageId \
    --flag=Translated:1:no-c-format --flag=MessageId:1:no-c-format \
    --add-comments=TRANSLATORS: --add-location=file --package-name=stukel \
    --copyright-holder="the Students Kel developers" --msgid-bugs-address=stukel@example.org \
    --output="$1" $sources
}

# The template without its date, which every extraction sets anew.
undated() {
  grep -v '^"POT-Creation-Date: ' "$1"
}

case ${1:-} in
update)
  extract po/stukel.pot.new
  if [ -f po/stukel.pot ] && cmp -s <(undated po/stukel.pot) <(undated po/stukel.pot.new); then
    rm po/stukel.pot.new
  else
    mv po/stukel.pot.new po/stukel.pot
  fi
  for catalog in po/*.po; do
    msgmerge --quiet --update --backup=none --no-fuzzy-matching --add-location=file \
      "$catalog" po/stukel.pot
  done
  ;;
check)
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  status=0
  extract "$scratch/stukel.pot"
  if ! diff -u <(undated po/stukel.pot) <(undated "$scratch/stukel.pot") >"$scratch/diff"; then
    echo "po/stukel.pot is not the template of the sources (run make po):" >&2
    cat "$scratch/diff" >&2
    status=1
  fi
  for catalog in po/*.po; do
    # Every message of the template translated and not fuzzy; no message
    # that the template lacks.
    msgcmp "$catalog" po/stukel.pot || {
      echo "$catalog: the messages above have no translation, or a fuzzy one" >&2
      status=1
    }
    msgcmp --use-untranslated po/stukel.pot "$catalog" || {
      echo "$catalog: the messages above are not in po/stukel.pot (run make po)" >&2
      status=1
    }
    statistics=$(msgfmt --check --statistics --output-file=/dev/null "$catalog" 2>&1) || {
      echo "$statistics" >&2
      status=1
      continue
    }
    echo "$catalog: $statistics"
    if [[ $statistics == *fuzzy* || $statistics == *untranslated* ]]; then
      echo "$catalog: every message must be translated, none fuzzy" >&2
      status=1
    fi
  done
  exit $status
  ;;
*)
  echo "usage: $0 update|check" >&2
  exit 2
  ;;
esac
