#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds the project into DIR.
# A folder configured before with other options (by this script or by hand) is
# configured afresh, so that an option dropped from the command line does not
# linger in its cache.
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
# Whether the cache still holds every -DNAME=VALUE given (the last one of a
# name counts, as for cmake): a cmake typed by hand since, say with the tests
# switched on, leaves the stamp as it was.
cache_agrees() {
  local option name
  local -A given=()
  for option in "${options[@]}"; do
    [[ $option == -D*=* ]] || continue
    name=${option#-D}
    name=${name%%=*}
    given[${name%%:*}]=${option#*=}
  done
  for name in "${!given[@]}"; do
    awk -v name="$name" -v value="${given[$name]}" '
      index($0, name ":") == 1 || index($0, name "=") == 1 { sub(/^[^=]*=/, ""); found = ($0 == value) }
      END { exit !found }' "$dir/CMakeCache.txt" || return 1
  done
}
if [ ! -f "$dir/CMakeCache.txt" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ] || ! cache_agrees; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  cmake -S "$here" -B "$dir" "${options[@]}" >/dev/null
  printf '%s\n' "$wanted" >"$stamp"
fi
cmake --build "$dir" --parallel "$(nproc)"
