#!/usr/bin/env bash
# windows-test.sh [BUILD_DIR]: cross-compiles Tarvex for 32-bit Windows (x86)
# with MinGW-w64 (the program Tarvex.exe on the system's own controls, the
# run-time library, the profile functions, the INI class, the option store, COM
# and ADO, the Jet engine, tarvex-jet and their tests) and runs every test
# program under Wine; then the end-to-end cases (tests/e2e) against the window
# probe's own test window and against Tarvex.exe, each in a virtual X server.
# Installs what is missing. Exits non-zero when a test fails; its last line
# counts them.
#
# Windows builds are 32-bit only: one exe for 32- and 64-bit Windows. Wine
# runs them in a 64-bit prefix (as on 64-bit Windows, through WoW64) of its own
# under the build folder (build/windows32/wine by default); the form tests get a
# virtual X server. The end-to-end cases use a second prefix
# (build/windows32/wine-e2e), one case at a time, since Wine's desktop binds to
# the display of the case that starts it. Afterwards `ctest` in the build
# folder runs the same tests one by one under Wine too (the form tests need
# DISPLAY set).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/say-why.sh"
build=${1:-$here/build/windows32}
started=$(date +%s)

# 32-bit Wine (wine32) comes from Debian's i386 architecture.
if [ "$(dpkg --print-architecture)" != i386 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "windows-test: adding the i386 architecture for 32-bit Wine"
  dpkg --add-architecture i386
fi
packages=(cmake ninja-build g++ file gettext binutils-mingw-w64-i686 g++-mingw-w64-i686-posix googletest wine wine64 wine32:i386 xvfb openbox)
if ! bash "$here/scripts/install-packages.sh" --check "${packages[@]}"; then
  echo "windows-test: installing the 32-bit MinGW-w64 compilers and 32-bit Wine;"
  echo "  the first time this is some 600 packages and takes a few minutes"
fi
bash "$here/scripts/install-packages.sh" "${packages[@]}"
# What the end-to-end cases drive and read the program with.
e2e_packages=(xvfb openbox xdotool wmctrl x11-utils imagemagick dbus python3 mdbtools
              fonts-noto-cjk fonts-wine locales)
bash "$here/scripts/install-packages.sh" "${e2e_packages[@]}"
# Under any other locale Wine draws Chinese as boxes and its buttons in English.
bash "$here/scripts/chinese-locale.sh"

# The 32-bit loader: it runs PE32 programs (a 64-bit one would not start).
wine=/usr/lib/wine/wine
[ -x "$wine" ] || wine=$(command -v wine)
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver

# A private prefix; no display, no debug chatter, and no offer to fetch Mono
# or Gecko (there is no network, and console programs need neither).
export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/CMakeCache.txt" ] || grep -q '^TARVEX_WITH_GUI:BOOL=OFF' "$build/CMakeCache.txt"; then
  # Release, as run-windows.sh builds the programs: that build then comes
  # mostly from the cache.
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-i686.cmake" \
    -DTARVEX_WITH_GUI=ON \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=env;WINEPREFIX=$WINEPREFIX;WINEDEBUG=-all;WINEDLLOVERRIDES=$WINEDLLOVERRIDES;$wine" \
    >/dev/null
fi
echo "== windows cross build ($build)"
cmake --build "$build" --parallel "$(nproc)"
built=$(date +%s)

# Every Wine step gets the same display, the prefix's first start included:
# Wine's desktop belongs to the display of the first program its server runs,
# and a program started with a display while a display-less one is up gets no
# window.
# The form tests make real windows: a virtual X server with a window manager
# for them (without one Wine waits two seconds whenever a window hides). They
# read texts through the wide calls, so the locale plays no part.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$build/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$build/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$build/display")"
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT

mkdir -p "$WINEPREFIX"
# Keep one wine server up for all the programs (it goes 10 s after the last).
"$wineserver" -p10
"$wine" wineboot --init >/dev/null 2>&1 || true

mapfile -t programs < <(find "$build" -name '*_tests.exe' -not -path "$build/googletest/*" | sort)
if ((${#programs[@]} == 0)); then
  echo "windows-test: no test programs were built" >&2
  exit 1
fi

# Every program is 32-bit x86 (an old 64-bit build folder must not pass
# unnoticed) and needs nothing but Windows' own DLLs, so that the exe alone is
# the installation: no libstdc++, libgcc or winpthread DLL beside it.
mapfile -t executables < <(find "$build" -name '*.exe' -not -path "$build/googletest/*" \
  -not -path "$build/wine/*" -not -path "$build/wine-e2e/*" -not -path '*/CMakeFiles/*' | sort)
bash "$here/scripts/check-windows-exe.sh" "${executables[@]}"

# Adds up GoogleTest's closing lines of one program's log: how many ran,
# passed and were skipped.
count_log() {
  local name=$1 log=$2 n p s f
  n=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$log" | tail -n1)
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -n1)
  s=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?[.,].*/\1/p' "$log" | tail -n1)
  f=$(( ${n:-0} - ${p:-0} - ${s:-0} ))
  passed=$((passed + ${p:-0})) failed=$((failed + f)) skipped=$((skipped + ${s:-0}))
  echo "   ${p:-0} passed, $f failed, ${s:-0} skipped"
  grep -E '^\[  FAILED  \] [A-Za-z]|Failure$|^unknown file' "$log" || true
  ((f == 0)) || failures+=("$name: $f of its tests failed; see $log")
  if [ -z "$n" ]; then
    echo "windows-test: $name did not finish; see $log"
    tail -n 20 "$log"
    fail "$name did not finish; see $log"
  fi
}

# fail WHAT: a step that failed outside any test's count, counted as one
# failed test and named again before the last line.
fail() {
  failed=$((failed + 1)) status=1
  failures+=("$1")
}

# ran NAME LOG RC: a test program's exit code against its own count; one
# that passed every test and still exits with an error (a crash on the way
# out) is a failure too.
ran() {
  local name=$1 log=$2 rc=$3 before=$failed
  count_log "$name" "$log"
  if ((rc != 0)); then
    status=1
    ((failed > before)) || fail "$name exited with code $rc after its tests; see $log"
  fi
}

logs="$build/test-logs"
mkdir -p "$logs"
passed=0 failed=0 skipped=0 status=0 failures=()
for program in "${programs[@]}"; do
  name=$(basename "$program" .exe)
  log="$logs/$name.log"
  echo "== wine $name"
  # A program that hangs (seen once in a while under Wine, see the README) is
  # stopped after ten minutes and counted as failed.
  rc=0
  (cd "$(dirname "$program")" && timeout 600 "$wine" "$program" --gtest_brief=1) >"$log" 2>&1 || rc=$?
  ran "$name" "$log" "$rc"
done

# The same commands through this system's tarvex-jet and the Windows one give
# the same answers and bytes: samples, a database near Jet's 2 GB cap, 5 GiB
# sparse files. The Linux side is built here into a folder of its own, unless
# TARVEX_LINUX_BUILD names a build that has it.
linux_build=${TARVEX_LINUX_BUILD:-$build/linux}
echo "== parity of tarvex-jet on Linux and tarvex-jet.exe under Wine"
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DTARVEX_WITH_GUI=OFF -DTARVEX_BUILD_BENCH=OFF -DTARVEX_GTEST_SOURCE_DIR=/usr/src/googletest >/dev/null
fi
log="$logs/jet_windows_parity_tests.log"
if ! cmake --build "$linux_build" --parallel "$(nproc)" --target tarvex-jet jet_windows_parity_tests >"$log" 2>&1; then
  tail -n 30 "$log"
  fail "the Linux side of the parity test did not build; see $log"
else
  rc=0
  TARVEX_WINE="$wine" TARVEX_WINDOWS_JET_TOOL="$build/bin/tarvex-jet.exe" \
    timeout 900 "$linux_build/jet/tests/jet_windows_parity_tests" --gtest_brief=1 >"$log" 2>&1 || rc=$?
  ran jet_windows_parity_tests "$log" "$rc"
fi
"$wineserver" -k 2>/dev/null || true

# Across the boundary: the Linux engine against a Windows Jet user under Wine
# and back (scripts/jet-sharing-test.sh), with the Linux build of the parity
# test.
echo "== sharing with Jet across Linux and Wine"
cmake --build "$linux_build" --parallel "$(nproc)" --target tarvex-jet jet-user-standin jet-crash-child
log="$logs/jet-sharing-test.log"
rc=0
timeout 900 bash "$here/scripts/jet-sharing-test.sh" "$linux_build" "$build" 2>&1 | tee "$log" || rc=$?
# Its last line: "jet-sharing-test: P passed, F failed" (or why it skipped).
read -r p f < <(sed -n 's/^jet-sharing-test: \([0-9]*\) passed, \([0-9]*\) failed.*/\1 \2/p' "$log") || true
passed=$((passed + ${p:-0})) failed=$((failed + ${f:-0}))
((${f:-0} == 0)) || failures+=("sharing with Jet: $(grep -c 'FAILED:' "$log") checks failed; see $log")
if ((rc != 0)); then
  status=1
  ((${f:-0} > 0)) || fail "sharing with Jet stopped with code $rc; see $log"
fi
"$wineserver" -k 2>/dev/null || true
tested=$(date +%s)

# --- the end-to-end cases, in a virtual X server ----------------------------------
export TARVEX_E2E_WINEPREFIX="$build/wine-e2e" TARVEX_WINE="$wine" TARVEX_WINESERVER="$wineserver"
shots="$build/e2e-screenshots"
rm -rf "$shots"
# Made under the cases' Chinese locale, as a Chinese Windows is, and made again
# when it was made by another recipe (tests/e2e/wine_platform.py).
(unset DISPLAY && timeout 900 python3 "$here/tests/e2e/wine_platform.py" --prepare-prefix) ||
  fail "the end-to-end cases' Wine prefix could not be made"
WINEPREFIX="$TARVEX_E2E_WINEPREFIX" "$wineserver" -k 2>/dev/null || true

# e2e SCRIPT: runs each case of the script alone, stopped after five minutes.
e2e() {
  local script="$here/tests/e2e/$1" case log
  for case in $(python3 "$script" --list | tr ';' ' '); do
    log="$logs/e2e-$case.log"
    echo "== wine e2e $case"
    if timeout -k 10 300 python3 "$script" --bin-dir "$build/bin" --screenshots "$shots" \
         --platform wine "$case" >"$log" 2>&1; then
      passed=$((passed + 1))
    else
      fail "e2e $case; see $log"
      tail -n 30 "$log"
    fi
    tail -n 1 "$log"
    # Whatever a stopped case left running in the prefix goes with its server.
    WINEPREFIX="$TARVEX_E2E_WINEPREFIX" "$wineserver" -k 2>/dev/null || true
  done
}
e2e probe_cases.py
if [ -f "$build/bin/Tarvex.exe" ]; then
  e2e cases.py
  # The release zip's packing (scripts/release-package.sh and release-zip.py,
  # as scripts/release.sh packs its own build) tried on this build: its
  # members, its guide, and its Tarvex.exe started beside a sample database.
  echo "== release archive of this build"
  release="$build/release-check"
  if SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s) &&
     bash "$here/scripts/release-package.sh" windows "$build/bin" "$release/stage" "$release/debug" &&
     SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH python3 "$here/scripts/release-zip.py" "$release/tarvex-windows-x86.zip" "$release/stage"; then
    TARVEX_RELEASE_ZIP="$release/tarvex-windows-x86.zip" e2e release_cases.py
  else
    fail "the release archive of this build could not be packed"
  fi
else
  echo "windows-test: no Tarvex.exe in $build/bin; its end-to-end cases were not run"
  skipped=$((skipped + $(python3 "$here/tests/e2e/cases.py" --list | tr ';' '\n' | wc -l) + 1))
fi

finished=$(date +%s)
echo "windows-test: build $((built - started)) s, tests $((tested - built)) s, end-to-end $((finished - tested)) s" \
     "under $("$wine" --version 2>/dev/null || echo wine); screenshots in $shots"
for what in "${failures[@]}"; do echo "windows-test: failed: $what"; done
echo "wine: $passed passed, $failed failed, $skipped skipped"
exit $status
