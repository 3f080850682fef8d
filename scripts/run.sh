#!/usr/bin/env bash
# Installs what building and running need (scripts/setup.sh; the test stack
# comes with scripts/test.sh), builds Tarvex without its tests and starts it in
# a demo folder (the program sits beside the files it works on, as in the
# card-issuing client's folder). Without a display it runs in a virtual X
# server, saves a screenshot of the main window, closes it and says where the
# picture is. A failed build shows the end of its output and where the log is.
#
#   bash scripts/run.sh [--build-only]
#
# --build-only stops after the build: scripts/test.sh builds so, so that the
# first command of the README cannot break unnoticed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/say-why.sh"
build_only=0
[ "${1:-}" != --build-only ] || build_only=1
bash "$here/scripts/setup.sh"
build="$here/build/release"
# The configuration a packager or newcomer types first (Release), with no
# tests, no benchmark, and without the switches tests use to make the program
# fail (README). A folder configured before with other options is configured
# afresh (build.sh).
echo "run: building $build (output in $build/build.log)"
logged "$build/build.log" bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release \
  -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF -DTARVEX_TEST_SWITCHES=OFF
echo "run: built $build/bin/Tarvex"
((build_only == 0)) || exit 0

demo="$here/demo"
mkdir -p "$demo"
cp -f "$build/bin/Tarvex" "$demo/Tarvex"
if [ ! -f "$demo/Client.mdb" ]; then
  "$build/bin/tarvex-jet" create-sample "$demo/Client.mdb" >/dev/null
  echo "run: made a sample $demo/Client.mdb"
fi
echo "run: starting $demo/Tarvex"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cd "$demo" && exec ./Tarvex
fi

echo "run: no display here; starting Tarvex in a virtual X server to take a screenshot"
shot="$here/build/screenshots/main-window.png"
mkdir -p "$(dirname "$shot")"
xvfb-run -a -s "-screen 0 1024x768x24" bash "$here/scripts/screenshot-main-window.sh" "$demo/Tarvex" "$shot"
echo "run: screenshot of the main window: $shot"
