#!/usr/bin/env bash
# check-catalogue.sh SOURCE_ROOT: the Chinese catalogue against the code.
# Fails when msgfmt finds a fault in po/zh_CN/*.po (a place %N missing from a
# translation, a bad header), when two files translate the same text, when a
# text the code marks with Tr has no Chinese (or only a fuzzy one), or when the
# catalogue keeps a text no code uses any more.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
po=$work/zh_CN.po

for part in "$root"/po/zh_CN/*.po; do
  msgfmt --check-format --check-header --check-domain -o /dev/null "$part"
done
# A text in two files is one too many: the Chinese of the first would win.
twice=$(msgcat --more-than=1 --no-wrap "$root"/po/zh_CN/*.po | grep '^msgid ' | grep -v '^msgid ""$' || true)
if [ -n "$twice" ]; then
  echo "check-catalogue: these texts are in more than one file of po/zh_CN:"
  echo "$twice"
  exit 1
fi
msgcat --use-first -o "$po" "$root"/po/zh_CN/*.po

# Every text marked in the programs' code; tests and benchmarks are not read
# by the people at the PC.
(cd "$root" && find system jet platform components database settings shell version \
   \( -name tests -o -name fuzz -o -name fault \) -prune -o \
   \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort) >"$work/files"
(cd "$root" && xgettext --from-code=UTF-8 --language=C++ --keyword= --keyword=Tr \
   --flag=Tr:1:qt-format --no-location --sort-output --files-from="$work/files" \
   -o "$work/code.pot")

# The catalogue with the code's flags, so that msgfmt checks every place of
# every message the code fills in.
msgmerge --quiet --no-fuzzy-matching --no-wrap -o "$work/merged.po" "$po" "$work/code.pot"
msgfmt --check -o /dev/null "$work/merged.po"

fail=0
untranslated=$(msgattrib --untranslated --no-obsolete --no-wrap "$work/merged.po" | grep '^msgid ' | grep -v '^msgid ""$' || true)
fuzzy=$(msgattrib --only-fuzzy --no-obsolete --no-wrap "$work/merged.po" | grep '^msgid ' | grep -v '^msgid ""$' || true)
unused=$(msgattrib --only-obsolete --no-wrap "$work/merged.po" | grep '^#~ msgid ' || true)
if [ -n "$untranslated" ]; then
  echo "check-catalogue: no Chinese in po/zh_CN for these texts of the code:"
  echo "$untranslated"
  fail=1
fi
if [ -n "$fuzzy" ]; then
  echo "check-catalogue: these Chinese texts are marked fuzzy (not checked yet):"
  echo "$fuzzy"
  fail=1
fi
if [ -n "$unused" ]; then
  echo "check-catalogue: po/zh_CN.po keeps texts no code uses; remove them from po/zh_CN:"
  echo "$unused"
  fail=1
fi
[ "$fail" = 0 ] && echo "check-catalogue: $(grep -c '^msgid ' "$work/code.pot" | awk '{print $1 - 1}') texts, each in English and Chinese"
exit "$fail"
