#!/usr/bin/env bash
# release.sh [--verify]: builds the release archives of the committed tree into
# dist/:
#   tarvex-VERSION-windows-x86.zip       Tarvex.exe, tarvex-jet.exe, the guide
#   tarvex-VERSION-linux-x86_64.tar.gz   Tarvex, tarvex-jet, the guide, install-runtime.sh
#   tarvex-VERSION-debug.tar.gz          the programs' debug information, for support
#   SHA256SUMS
# The programs are stripped; each carries a debug link naming its file in the
# debug archive. The same commit gives the same bytes: no build paths, the
# commit's time for every time stamp (PE header, archive members), sorted
# members with fixed owners and modes.
#
# --verify builds everything twice, from two clones of the commit in
# different folders and without compiler caches, compares the results member
# by member and exits 1 naming each one that differs.
#
# Refuses a tree with uncommitted changes: what is released is a commit.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
verify=0
case "${1:-}" in
  --verify) verify=1 ;;
  "") ;;
  *) echo "usage: release.sh [--verify]" >&2; exit 2 ;;
esac

if [ -n "$(git -C "$here" status --porcelain --untracked-files=normal)" ]; then
  echo "release: $here has uncommitted changes; commit them (or stash them) first:" >&2
  git -C "$here" status --short >&2
  echo "release: a release is built from a commit, so that it can be built again" >&2
  exit 1
fi

version=$(sed -n 's/^project(Tarvex VERSION \([0-9][0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
[ -n "$version" ] || { echo "release: no version in the project() line of CMakeLists.txt" >&2; exit 1; }
commit=$(git -C "$here" rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH

if ((verify)); then
  work=$(mktemp -d /tmp/tarvex-release-verify.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  for side in one two-in-a-deeper-folder; do
    git clone -q "$here" "$work/$side"
    git -C "$work/$side" checkout -q "$commit"
    echo "== release build in $work/$side"
    TARVEX_RELEASE_NO_CACHE=1 bash "$work/$side/scripts/release.sh"
  done
  status=0
  one=$work/one/dist two=$work/two-in-a-deeper-folder/dist
  for file in $(cd "$one" && ls); do
    if cmp -s "$one/$file" "$two/$file"; then
      echo "release: same bytes: $file"
      continue
    fi
    status=1
    echo "release: DIFFERENT: $file"
    # Which member: unpack both and compare them one by one.
    mkdir -p "$work/x1/$file" "$work/x2/$file"
    case $file in
      *.zip) python3 -m zipfile -e "$one/$file" "$work/x1/$file"
             python3 -m zipfile -e "$two/$file" "$work/x2/$file" ;;
      *.tar.gz) tar -xzf "$one/$file" -C "$work/x1/$file"
                tar -xzf "$two/$file" -C "$work/x2/$file" ;;
      *) continue ;;
    esac
    (cd "$work/x1/$file" && find . -type f | sort) | while read -r member; do
      cmp -s "$work/x1/$file/$member" "$work/x2/$file/$member" \
        || echo "release:   member ${member#./} differs"
    done
    diff <(cd "$work/x1/$file" && find . | sort) <(cd "$work/x2/$file" && find . | sort) \
      | sed 's/^/release:   /' || true
  done
  if ((status == 0)); then
    echo "release: reproducible: both builds of $commit gave the same bytes"
    cp -f "$one"/* "$here/dist/" 2>/dev/null || { mkdir -p "$here/dist" && cp -f "$one"/* "$here/dist/"; }
  fi
  exit $status
fi

# --- what the builds need -----------------------------------------------------------
if [ "$(dpkg --print-architecture)" != i386 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
bash "$here/scripts/install-packages.sh" cmake ninja-build g++ binutils file python3 \
  binutils-mingw-w64-i686 g++-mingw-w64-i686-posix qt6-base-dev libgl-dev

launcher=()
if [ "${TARVEX_RELEASE_NO_CACHE:-0}" != 1 ] && command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# build KIND DIR [cmake options]: a release build of the two programs, with
# debug information (split off below) and no path of this machine inside.
build() {
  local dir=$2
  shift 2
  local flags="-O2 -DNDEBUG -g -ffile-prefix-map=$here=. -ffile-prefix-map=$dir=build"
  rm -rf "$dir"
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    "-DCMAKE_CXX_FLAGS_RELEASE=$flags" "-DCMAKE_C_FLAGS_RELEASE=$flags" \
    -DCMAKE_SKIP_RPATH=ON -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" --target Tarvex tarvex-jet
}
echo "== release $version ($commit), Windows"
build windows "$here/build/release-windows" \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-i686.cmake"
echo "== release $version ($commit), Linux"
build linux "$here/build/release-linux"

dist="$here/dist"
stage="$here/build/release-stage"
rm -rf "$dist" "$stage"
mkdir -p "$dist" "$stage/windows" "$stage/linux" "$stage/debug/windows" "$stage/debug/linux"

# split PREFIX FROM TO DEBUGDIR: TO gets FROM stripped, with a debug link to
# DEBUGDIR/NAME.debug (the link holds the name and a checksum, no path).
split() {
  local tools=$1 from=$2 to=$3 debug=$4
  local name
  name=$(basename "$to")
  "${tools}objcopy" --only-keep-debug "$from" "$debug/$name.debug"
  "${tools}objcopy" --strip-all "$from" "$to"
  (cd "$debug" && "${tools}objcopy" --add-gnu-debuglink="$name.debug" "$to")
  chmod 0755 "$to"
  chmod 0644 "$debug/$name.debug"
}
for program in Tarvex tarvex-jet; do
  split i686-w64-mingw32- "$here/build/release-windows/bin/$program.exe" "$stage/windows/$program.exe" "$stage/debug/windows"
  split "" "$here/build/release-linux/bin/$program" "$stage/linux/$program" "$stage/debug/linux"
done
bash "$here/scripts/check-windows-exe.sh" "$stage/windows/Tarvex.exe" "$stage/windows/tarvex-jet.exe"

# runtime_script PROGRAM...: a script that installs, on a fresh Debian 12, the
# packages holding every library the programs load, the Qt platform plugin
# for X and a font with Chinese characters. Fails on a library no package has.
runtime_script() {
  local lib path package packages=()
  while read -r lib; do
    path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64/ { print $NF; exit }')
    package=
    [ -z "$path" ] || package=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$package" ] || [ -z "$path" ] || package=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
    if [ -z "$package" ]; then
      echo "release: no Debian package holds $lib" >&2
      return 1
    fi
    packages+=("$package")
  done < <(for p in "$@"; do objdump -p "$p" | awk '$1 == "NEEDED" { print $2 }'; done | sort -u)
  packages+=(qt6-qpa-plugins fonts-noto-cjk)
  printf '%s\n' '#!/bin/sh' \
    '# Installs what Tarvex and tarvex-jet need on Debian 12 (bookworm); as root:' \
    '#   sh install-runtime.sh' \
    'set -e' \
    'apt-get update' \
    "apt-get install -y --no-install-recommends $(printf '%s\n' "${packages[@]}" | sort -u | tr '\n' ' ' | sed 's/ $//')"
}

# The guide as a Windows user opens it: UTF-8 with a byte order mark, CRLF.
python3 - "$here/docs/guide/README-zh-en.txt" "$stage/windows/README-zh-en.txt" "$version" <<'EOF'
import sys
text = open(sys.argv[1], encoding="utf-8").read().replace("@VERSION@", sys.argv[3])
open(sys.argv[2], "wb").write(b"\xef\xbb\xbf" + text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8"))
EOF
# On Linux the same text, plain UTF-8, and what to install on a fresh Debian 12.
sed "s/@VERSION@/$version/g" "$here/docs/guide/README-zh-en.txt" >"$stage/linux/README-zh-en.txt"
runtime_script "$stage/linux/Tarvex" "$stage/linux/tarvex-jet" >"$stage/linux/install-runtime.sh"
chmod 0755 "$stage/linux/install-runtime.sh"
chmod 0644 "$stage/windows/README-zh-en.txt" "$stage/linux/README-zh-en.txt"

# Archives: sorted members, the commit's time, no owner of this machine.
python3 "$here/scripts/release-zip.py" "$dist/tarvex-$version-windows-x86.zip" "$stage/windows"
tarball() {  # tarball ARCHIVE DIR TOP: DIR's files under the folder TOP
  local archive=$1 dir=$2 top=$3
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
      --mode='u+rwX,go+rX,go-w' --format=gnu --transform="s,^\.,$top," -C "$dir" -cf - . |
    gzip -9 -n >"$archive"
}
tarball "$dist/tarvex-$version-linux-x86_64.tar.gz" "$stage/linux" "tarvex-$version-linux-x86_64"
tarball "$dist/tarvex-$version-debug.tar.gz" "$stage/debug" "tarvex-$version-debug"
(cd "$dist" && sha256sum -- *.zip *.tar.gz >SHA256SUMS)

echo "release: $version from $commit ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"
(cd "$dist" && ls -l --time-style=+ -- * | awk '{print "  " $5 "\t" $NF}')
echo "release: check a download with: sha256sum -c SHA256SUMS   (Windows: certutil -hashfile FILE SHA256)"
