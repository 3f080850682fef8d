#!/usr/bin/env bash
# Installs what is missing, builds the benchmark program (build/bench, the
# same optimised build type as the program itself, nothing but what the
# benchmark needs), runs the benchmarks and writes docs/benchmarks.md: clearing
# T_Room and checking the file (tarvex-jet check's code) of each size, with and
# without memos, beside copying the file and mdb-export reading the table,
# repairing a damaged copy of each beside checking it, and checking the large
# database.
#
#   bash scripts/bench.sh [--against REV] [tarvex-bench options]
#       e.g. --runs 5, --rows 10000,100000, --large-mib 0 (no 1 GiB database)
#
# --against REV (any git revision) also builds the benchmark's child program
# of REV (its source under build/bench/against-<commit>, built with the same
# options) and runs every clear, an open and the settings' save and load for
# both builds in turn, counting their system calls with strace; the report
# gets a section setting the two side by side. A revision older than the
# child program gets this tree's bench/child, built against its code.
#
# The databases are made in a scratch folder (default build/bench/scratch;
# set TARVEX_BENCH_SCRATCH to put them elsewhere) and removed at the end. The
# run needs about 2.6 GiB free there and takes a few minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/say-why.sh"

against=
args=()
while (($#)); do
  case $1 in
    --against) against=${2:?"--against needs a revision"}; shift 2 ;;
    --against=*) against=${1#--against=}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

bash "$here/scripts/setup.sh" --tests
[ -z "$against" ] || bash "$here/scripts/install-packages.sh" strace

# Both builds are made alike; ccache (when there) is shared between them.
configure=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_WITH_GUI=OFF)
if command -v ccache >/dev/null; then
  configure+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

build="$here/build/bench"
if [ ! -f "$build/CMakeCache.txt" ]; then
  logged "$build/configure.log" cmake -S "$here" -B "$build" "${configure[@]}"
fi
targets=(tarvex-bench)
[ -z "$against" ] || targets+=(tarvex-bench-child)
logged "$build/build.log" cmake --build "$build" --target "${targets[@]}" --parallel "$(nproc)"
scratch=${TARVEX_BENCH_SCRATCH:-$build/scratch}
revision=$(git -C "$here" describe --always --dirty 2>/dev/null || echo unknown)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")

if [ -n "$against" ]; then
  commit=$(git -C "$here" rev-parse --verify --quiet "$against^{commit}") ||
    { echo "bench: $against is not a revision" >&2; exit 2; }
  short=$(git -C "$here" rev-parse --short "$commit")
  # The tree of REV itself, its build inside it at the same place as this
  # one's (build/bench), so that ccache finds the unchanged files.
  base="$build/against-$short"
  if [ "$(cat "$base/.tarvex-commit" 2>/dev/null)" != "$commit" ]; then
    rm -rf "$base"
    mkdir -p "$base"
    git -C "$here" archive "$commit" | tar -x -C "$base"
    echo "$commit" >"$base/.tarvex-commit"
  fi
  if [ ! -f "$base/bench/child/CMakeLists.txt" ] || [ -f "$base/bench/child/.from-this-tree" ]; then
    echo "bench: $short has no bench/child; building this tree's against its code"
    mkdir -p "$base/bench/child"
    for f in CMakeLists.txt main.cpp; do
      cmp -s "$here/bench/child/$f" "$base/bench/child/$f" || cp "$here/bench/child/$f" "$base/bench/child/$f"
    done
    touch "$base/bench/child/.from-this-tree"
    grep -q '^add_subdirectory(child)' "$base/bench/CMakeLists.txt" ||
      printf '\nadd_subdirectory(child)\n' >>"$base/bench/CMakeLists.txt"
  fi
  echo "bench: building $short"
  log="$base/build/bench-child.log"
  mkdir -p "$base/build"
  if ! { [ -f "$base/build/bench/CMakeCache.txt" ] ||
         cmake -S "$base" -B "$base/build/bench" "${configure[@]}" -DCMAKE_BUILD_TYPE="${build_type:-RelWithDebInfo}"; } >"$log" 2>&1 ||
     ! cmake --build "$base/build/bench" --target tarvex-bench-child --parallel "$(nproc)" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "bench: building $short failed (whole log: $log)" >&2
    exit 1
  fi
  label=$short
  [ "$against" = "$short" ] || [ "$against" = "$commit" ] || label="$short ($against)"
  args+=(--against-child "$base/build/bench/bin/tarvex-bench-child" --against-revision "$label")
fi

"$build/bin/tarvex-bench" --scratch "$scratch" --out "$here/docs/benchmarks.md" \
  --revision "$revision" --build "${build_type:-default}" ${args[@]+"${args[@]}"}
echo "bench: results in $here/docs/benchmarks.md"
if [ -n "$against" ]; then
  sed -n '/^## Against /,/^The system calls/p' "$here/docs/benchmarks.md" | sed '$d'
fi
