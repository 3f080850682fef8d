#!/usr/bin/env bash
# check-catalogue.sh SOURCE_ROOT: the Chinese catalogue against the code.
# check-catalogue.sh --self-test: the check against small trees of its own.
# Fails when msgfmt finds a fault in po/zh_CN/*.po (a place %N missing from a
# translation, a bad header), when two files translate the same text, when a
# text the code marks with Tr, TrN (a count's two English forms) or TrC (a
# text with a context) has no Chinese (or only a fuzzy one), or when the
# catalogue keeps a text no code uses any more.
set -euo pipefail

if [ "${1:-}" = --self-test ]; then
  self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
  tests=$(mktemp -d)
  trap 'rm -rf "$tests"' EXIT
  failed=0
  # try NAME EXPECTED_EXIT CODE PO [WORDS]: a tree whose only source file
  # holds CODE and whose catalogue holds PO; WORDS must be in the output.
  try() {
    local tree=$tests/$1
    mkdir -p "$tree"/{system,jet,platform,components,database,settings,shell,version} "$tree/po/zh_CN"
    printf '%s\n' "$3" >"$tree/system/Texts.cpp"
    sed -n '/^msgid ""$/,/^$/p' "$(dirname "$self")/zh_CN/system.po" >"$tree/po/zh_CN/part.po"
    printf '%s\n' "$4" >>"$tree/po/zh_CN/part.po"
    local out code=0
    out=$(bash "$self" "$tree" 2>&1) || code=$?
    if [ "$code" != "$2" ] || { [ -n "${5:-}" ] && [[ "$out" != *"$5"* ]]; }; then
      echo "check-catalogue self-test: $1: exit $code, wanted $2${5:+ with \"$5\"}:"
      echo "$out"
      failed=1
    fi
  }
  count='auto a = TrN("%1 room", "%1 rooms", n, n);'
  counted=$'#, qt-format\nmsgid "%1 room"\nmsgid_plural "%1 rooms"\nmsgstr[0] "%1 个房间"'
  try count-with-chinese 0 "$count" "$counted"
  try count-without-chinese 1 "$count" '' 'msgid "%1 room"'
  try count-without-its-place 1 "$count" $'#, qt-format\nmsgid "%1 room"\nmsgid_plural "%1 rooms"\nmsgstr[0] "房间"'
  contexts='auto a = TrC("map", "data pages"); auto b = TrC("problem", "data pages");'
  map=$'msgctxt "map"\nmsgid "data pages"\nmsgstr "数据页映射"'
  try contexts-with-chinese 0 "$contexts" "$map"$'\n\nmsgctxt "problem"\nmsgid "data pages"\nmsgstr "数据页"'
  try context-without-chinese 1 "$contexts" "$map" 'msgid "data pages"'
  [ "$failed" = 0 ] && echo "check-catalogue self-test: every case as wanted"
  exit "$failed"
fi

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
msgcat --use-first --force-po -o "$po" "$root"/po/zh_CN/*.po

# Every text marked in the programs' code; tests and benchmarks are not read
# by the people at the PC.
(cd "$root" && find system jet platform components database settings shell version \
   \( -name tests -o -name fuzz -o -name fault \) -prune -o \
   \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort) >"$work/files"
(cd "$root" && xgettext --from-code=UTF-8 --language=C++ --keyword= --keyword=Tr --keyword=TrN:1,2 \
   --keyword=TrC:1c,2 --flag=Tr:1:qt-format --flag=TrN:1:qt-format --flag=TrN:2:qt-format \
   --flag=TrC:2:qt-format --no-location --sort-output --files-from="$work/files" -o "$work/code.pot")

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
  echo "check-catalogue: the catalogue keeps texts no code uses; remove them from po/zh_CN:"
  echo "$unused"
  fail=1
fi
[ "$fail" = 0 ] && echo "check-catalogue: $(grep -c '^msgid ' "$work/code.pot" | awk '{print $1 - 1}') texts, each in English and Chinese"
exit "$fail"
