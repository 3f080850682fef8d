#!/usr/bin/env bash
# run-windows.sh: installs what is missing, cross-builds Tarvex.exe for 32-bit
# Windows and starts it under Wine in the demo folder, beside a sample
# Client.mdb (made the first time by tarvex-jet.exe). Without a display it runs
# in a virtual X server, saves a screenshot of the main window, closes it and
# says where the picture is. A failed build shows the end of its output and
# where the log is.
#
#   bash scripts/run-windows.sh [--build-only]
#
# --build-only stops after the build (Release, as a newcomer's): scripts/test.sh
# builds so, so that this command cannot break unnoticed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/say-why.sh"
build_only=0
[ "${1:-}" != --build-only ] || build_only=1
build="$here/build/windows-release"

# The same compilers and Wine as the Windows test run.
if [ "$(dpkg --print-architecture)" != i386 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
bash "$here/scripts/install-packages.sh" cmake ninja-build gettext binutils-mingw-w64-i686 \
  g++-mingw-w64-i686-posix wine wine64 wine32:i386 xvfb xauth x11-utils xdotool openbox \
  imagemagick locales fonts-noto-cjk

wine=/usr/lib/wine/wine
[ -x "$wine" ] || wine=$(command -v wine)
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64

# Only the two programs: no tests (nor GoogleTest's sources), and without the
# switches tests use to make the program fail (README); a folder configured
# before with either is configured again.
if [ ! -f "$build/CMakeCache.txt" ] ||
   grep -Eq '^TARVEX_(BUILD_TESTS|TEST_SWITCHES):BOOL=ON' "$build/CMakeCache.txt"; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  logged "$build/configure.log" cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "${launcher[@]}" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-i686.cmake" \
    -DTARVEX_BUILD_TESTS=OFF -DTARVEX_TEST_SWITCHES=OFF -DTARVEX_BUILD_BENCH=OFF
fi
echo "run-windows: building $build (output in $build/build.log)"
logged "$build/build.log" cmake --build "$build" --parallel "$(nproc)" --target Tarvex tarvex-jet
echo "run-windows: built $build/bin/Tarvex.exe"
((build_only == 0)) || exit 0

# Chinese captions need a Chinese locale; under C every character is a box.
bash "$here/scripts/chinese-locale.sh"
export LANG=zh_CN.UTF-8

demo="$here/demo"
mkdir -p "$demo" "$WINEPREFIX"
# tarvex-jet.exe ships beside Tarvex.exe: support staff undo a clear with it.
cp -f "$build/bin/Tarvex.exe" "$build/bin/tarvex-jet.exe" "$demo/"
if [ ! -f "$demo/Client.mdb" ]; then
  (cd "$demo" && "$wine" tarvex-jet.exe create-sample Client.mdb >/dev/null)
  echo "run-windows: made a sample $demo/Client.mdb"
fi
# Wine's desktop belongs to the display of the first program its server runs.
# tarvex-jet.exe may have run without one (and, the first time, the prefix was
# made without one); a Tarvex.exe started with a display while that server is
# still up gets no window at all. So that server ends first: Tarvex.exe starts
# a fresh one with its display.
"$wineserver" -w
echo "run-windows: starting $demo/Tarvex.exe under $("$wine" --version)"

if [ -n "${DISPLAY:-}" ]; then
  cd "$demo" && exec "$wine" Tarvex.exe
fi

echo "run-windows: no display here; starting it in a virtual X server to take a screenshot"
shot="$here/build/screenshots/main-window-windows.png"
mkdir -p "$(dirname "$shot")"
xvfb-run -a -s "-screen 0 1024x768x24" \
  bash "$here/scripts/screenshot-main-window.sh" "$demo/Tarvex.exe" "$shot" "$wine"
"$wineserver" -k 2>/dev/null || true
echo "run-windows: screenshot of the main window: $shot"
