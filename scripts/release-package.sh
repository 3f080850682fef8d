#!/usr/bin/env bash
# release-package.sh windows|linux BIN_DIR STAGE DEBUG: puts what one release
# archive holds into the folder STAGE: Tarvex and tarvex-jet of BIN_DIR
# stripped, each with a debug link to its debug information, which goes to
# DEBUG (NAME.debug); the guide (docs/guide) in the form its system reads; on
# Linux also install-runtime.sh, which installs what the programs load on a
# fresh Debian 12. Then checks the result: every program stripped and, for
# Windows, 32-bit x86 with only Windows' own DLLs. scripts/release.sh packs the
# folders; scripts/windows-test.sh packs its own build the same way to try it.
# The guide's @VERSION@ is the project's version (CMakeLists.txt).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kind=$1 bin=$2 stage=$3 debug=$4
version=$(sed -n 's/^project(Tarvex VERSION \([0-9][0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
case $kind in
  windows) tools=i686-w64-mingw32- suffix=.exe ;;
  linux) tools= suffix= ;;
  *) echo "usage: release-package.sh windows|linux BIN_DIR STAGE DEBUG" >&2; exit 2 ;;
esac
rm -rf "$stage" "$debug"
mkdir -p "$stage" "$debug"
stage=$(cd "$stage" && pwd) debug=$(cd "$debug" && pwd)

# The debug link holds the file's name and a checksum of it, no path.
for program in Tarvex tarvex-jet; do
  name=$program$suffix
  "${tools}objcopy" --only-keep-debug "$bin/$name" "$debug/$name.debug"
  "${tools}objcopy" --strip-all "$bin/$name" "$stage/$name"
  (cd "$debug" && "${tools}objcopy" --add-gnu-debuglink="$name.debug" "$stage/$name")
  chmod 0755 "$stage/$name"
  chmod 0644 "$debug/$name.debug"
  if "${tools}objdump" -h "$stage/$name" | grep -q ' \.debug_'; then
    echo "release-package: $stage/$name still has debug sections" >&2
    exit 1
  fi
done

guide="$here/docs/guide/README-zh-en.txt"
if [ "$kind" = windows ]; then
  bash "$here/scripts/check-windows-exe.sh" "$stage/Tarvex.exe" "$stage/tarvex-jet.exe" >/dev/null
  # As a Windows user opens it: UTF-8 with a byte order mark, CRLF line ends.
  python3 - "$guide" "$stage/README-zh-en.txt" "$version" <<'EOF'
import sys
text = open(sys.argv[1], encoding="utf-8").read().replace("@VERSION@", sys.argv[3])
with open(sys.argv[2], "wb") as out:
    out.write(b"\xef\xbb\xbf" + text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8"))
EOF
else
  sed "s/@VERSION@/$version/g" "$guide" >"$stage/README-zh-en.txt"
  # The packages holding every library the programs load, found on this
  # (Debian 12) build machine, the Qt platform plugin for X and a font with
  # Chinese characters.
  packages=()
  while read -r lib; do
    path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64/ && !found { print $NF; found = 1 }')
    package=
    # dpkg knows a file by the name its package installed it under: with or
    # without /usr, through the link or not.
    for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
      [ -n "$package" ] || [ -z "$path" ] ||
        package=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
    done
    if [ -z "$package" ]; then
      echo "release-package: no Debian package holds $lib" >&2
      exit 1
    fi
    packages+=("$package")
  done < <(for p in Tarvex tarvex-jet; do objdump -p "$stage/$p" | awk '$1 == "NEEDED" { print $2 }'; done | sort -u)
  packages+=(qt6-qpa-plugins fonts-noto-cjk)
  printf '%s\n' '#!/bin/sh' \
    '# Installs what Tarvex and tarvex-jet need on Debian 12 (bookworm); as root:' \
    '#   sh install-runtime.sh' \
    'set -e' \
    'apt-get update' \
    "apt-get install -y --no-install-recommends $(printf '%s\n' "${packages[@]}" | sort -u | tr '\n' ' ' | sed 's/ $//')" \
    >"$stage/install-runtime.sh"
  chmod 0755 "$stage/install-runtime.sh"
fi
chmod 0644 "$stage/README-zh-en.txt"
