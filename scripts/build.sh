#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds the project into DIR.
# A folder configured before with other options is configured afresh, so that
# an option dropped from the command line does not linger in its cache.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@")
# A rebuild of unchanged files, here or in another checkout, comes from the cache.
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
stamp="$dir/tarvex-configure-options"
wanted=$(printf '%s\n' "$here" "${options[@]}")
if [ ! -f "$dir/CMakeCache.txt" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  cmake -S "$here" -B "$dir" "${options[@]}" >/dev/null
  printf '%s\n' "$wanted" >"$stamp"
fi
cmake --build "$dir" --parallel "$(nproc)"
