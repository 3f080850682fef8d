#!/usr/bin/env bash
# release.sh [--verify]: builds the release archives of the committed tree into
# dist/ (the builds in build/release-windows and build/release-linux, the
# packing by scripts/release-package.sh and release-zip.py):
#   tarvex-VERSION-windows-x86.zip       Tarvex.exe, tarvex-jet.exe, the guide
#   tarvex-VERSION-linux-x86_64.tar.gz   Tarvex, tarvex-jet, the guide, install-runtime.sh
#   tarvex-VERSION-debug.tar.gz          the programs' debug information, for support
#   SHA256SUMS
# The programs are stripped; each carries a debug link naming its file in the
# debug archive. The same commit gives the same bytes: no build paths, the
# commit's time for every time stamp (PE header, archive members), sorted
# members with fixed owners and modes.
#
# --verify builds everything twice, at the same time, from two clones of the
# commit in different folders (under /tmp) and without compiler caches,
# compares the results byte for byte, archive by archive and member by member,
# and exits 1 naming each that differs; when all agree the archives go to dist/.
#
# Refuses a tree with uncommitted changes: what is released is a commit.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/say-why.sh"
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
  # Both at once, each with its log; what packages they need is installed first.
  pids=()
  for side in one two-in-a-deeper-folder; do
    git clone -q "$here" "$work/$side"
    git -C "$work/$side" checkout -q "$commit"
  done
  TARVEX_RELEASE_PACKAGES_ONLY=1 bash "$work/one/scripts/release.sh"
  for side in one two-in-a-deeper-folder; do
    echo "== release build in $work/$side (log: $work/$side.log)"
    TARVEX_RELEASE_NO_CACHE=1 bash "$work/$side/scripts/release.sh" >"$work/$side.log" 2>&1 & pids+=($!)
  done
  for i in 0 1; do
    if ! wait "${pids[$i]}"; then
      side=$([ "$i" = 0 ] && echo one || echo two-in-a-deeper-folder)
      tail -n 30 "$work/$side.log"
      trap - EXIT
      echo "release: the build in $work/$side failed (whole log: $work/$side.log)" >&2
      exit 1
    fi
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
    sed -n '/^release: [0-9]/,$p' "$work/one.log"
    echo "release: reproducible: both builds of $commit gave the same bytes"
    mkdir -p "$here/dist" && cp -f "$one"/* "$here/dist/"
  fi
  exit $status
fi

# --- what the builds need -----------------------------------------------------------
if [ "$(dpkg --print-architecture)" != i386 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
bash "$here/scripts/install-packages.sh" cmake ninja-build g++ binutils file python3 gettext \
  binutils-mingw-w64-i686 g++-mingw-w64-i686-posix qt6-base-dev libgl-dev
[ "${TARVEX_RELEASE_PACKAGES_ONLY:-0}" != 1 ] || exit 0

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
mkdir -p "$dist"
bash "$here/scripts/release-package.sh" windows "$here/build/release-windows/bin" "$stage/windows" "$stage/debug/windows"
bash "$here/scripts/release-package.sh" linux "$here/build/release-linux/bin" "$stage/linux" "$stage/debug/linux"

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
