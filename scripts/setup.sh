#!/usr/bin/env bash
# setup.sh [--tests]: installs on Debian what building and running Tarvex need
# (scripts/run.sh), and with --tests also what its tests, fuzzing and
# benchmarks need (scripts/test.sh, scripts/bench.sh); nothing that is already
# there. Safe to run again; quick when all is present.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tests=0
case ${1:-} in
  --tests) tests=1 ;;
  "") ;;
  *) echo "usage: setup.sh [--tests]" >&2; exit 2 ;;
esac

packages=(
  # the compiler, the build and the catalogue's compiler (msgfmt)
  build-essential cmake ninja-build pkg-config gettext
  qt6-base-dev libgl-dev
  # a font with Chinese characters
  fonts-noto-cjk fontconfig
  # run.sh without a display: a virtual X server, a window manager, the screenshot
  xvfb xauth x11-utils xdotool openbox imagemagick
)
if ((tests)); then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    # the end-to-end cases: accessibility tree, window names
    python3 dbus at-spi2-core libglib2.0-bin wmctrl
    # an independent reader of the databases
    mdbtools
    # fuzzing
    clang libclang-rt-dev
    # the test command builds the same files for the tests and for the README's
    # first commands: the second time from the cache
    ccache
  )
  # Node.js with npm runs the test tools; a machine may already have its own build.
  command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
fi

bash "$here/scripts/install-packages.sh" "${packages[@]}"

# mdb-reader is an independent reader the tests check our engine against.
tools="$here/tests/tools"
if ((tests)) && [ -f "$tools/package.json" ] && [ ! -d "$tools/node_modules/mdb-reader" ]; then
  echo "setup: installing the test tools' npm packages"
  (cd "$tools" && npm install --no-audit --no-fund --silent)
fi
