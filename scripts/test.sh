#!/usr/bin/env bash
# Installs what is missing, builds the project twice (plain, and with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs every test in both, then fuzzes the Jet
# engine and the INI reader for a bounded time (scripts/fuzz.sh; FUZZ_SECONDS per
# harness, 60 unless set). After the plain build the project is cross-compiled for
# Windows and its tests and end-to-end cases run under Wine (scripts/windows-test.sh,
# which installs its own tools); TARVEX_WINE_TESTS=0 leaves that part out. Then the
# builds of the README's first commands (scripts/run.sh and run-windows.sh: Release,
# the two programs only), which the test builds' configuration does not cover. The
# last line counts the tests of all three builds, each of those builds and the
# fuzzing as one, and the lines before it name what failed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/say-why.sh"
bash "$here/scripts/setup.sh" --tests

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0 failed=0 total=0 failures=()
# failed_step WHAT: a step that failed without a test of its own failing (a
# program that ended badly after its tests, a script that stopped) counts as
# one failed test, so that the last line never says 0 failed on a failure.
failed_step() {
  status=1 failed=$((failed + 1))
  failures+=("$1")
}
# Runs the Windows part: the cross build, its tests and end-to-end cases under
# Wine. The Linux side of its cross-boundary checks is the plain build.
windows_tests() {
  echo "== windows build, tests under wine"
  local wine_log="$here/build/windows-test.log" p= f= rc=0
  TARVEX_LINUX_BUILD="$here/build/test-plain" bash "$here/scripts/windows-test.sh" 2>&1 | tee "$wine_log" \
    || rc=$?
  # Its last line: "wine: P passed, F failed, S skipped"; before it, what failed.
  read -r p f < <(sed -n 's/^wine: \([0-9]*\) passed, \([0-9]*\) failed.*/\1 \2/p' "$wine_log" | tail -n 1) || true
  failed=$((failed + ${f:-0})) total=$((total + ${p:-0} + ${f:-0}))
  mapfile -t -O "${#failures[@]}" failures < <(sed -n 's/^windows-test: failed: /wine: /p' "$wine_log")
  if ((rc != 0)); then
    status=1
    ((${f:-0} > 0)) || failed_step "wine: scripts/windows-test.sh stopped with code $rc; see $wine_log"
  fi
}

# release_build SCRIPT: the build of one of the README's first commands, counted
# as one test; a failure shows the end of its log (say-why.sh).
release_build() {
  echo "== release build of $1"
  total=$((total + 1))
  bash "$here/scripts/$1" --build-only || failed_step "the release build of $1"
}

for config in plain asan; do
  dir="$here/build/test-$config"
  # The plain build is a Release build, as the README's first commands make,
  # so that their builds below come mostly from the cache (ccache).
  opts=(-DCMAKE_BUILD_TYPE=Release)
  [ "$config" = asan ] && opts=(-DTARVEX_SANITIZE=ON)
  echo "== $config build"
  bash "$here/scripts/build.sh" "$dir" "${opts[@]}"
  echo "== $config tests"
  rc=0
  (cd "$dir" && ctest --output-on-failure --timeout 600 -j "$(nproc)") 2>&1 | tee "$dir/ctest.log" \
    || rc=$?
  # "N% tests passed, F tests failed out of T", summed over all builds below;
  # the names of the failed ones follow "The following tests FAILED:".
  f= t=
  read -r f t < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' \
                   "$dir/ctest.log" | tail -n 1) || true
  failed=$((failed + ${f:-0})) total=$((total + ${t:-0}))
  mapfile -t -O "${#failures[@]}" failures < <(sed -n '/^The following tests FAILED:/,$s/^\t *[0-9]* - /'"$config"': /p' "$dir/ctest.log")
  if ((rc != 0)); then
    status=1
    ((${f:-0} > 0)) || failed_step "$config: ctest stopped with code $rc; see $dir/ctest.log"
  fi
  if [ "$config" = plain ]; then
    [ "${TARVEX_WINE_TESTS:-1}" != 1 ] || windows_tests
    release_build run.sh
    [ "${TARVEX_WINE_TESTS:-1}" != 1 ] || release_build run-windows.sh
  fi
done
echo "== fuzzing"
total=$((total + 1))
bash "$here/scripts/fuzz.sh" || failed_step "fuzzing found a fault (its lines above)"
((failed == 0)) || status=1
for what in "${failures[@]}"; do echo "failed: $what"; done
echo "tests: $((total - failed)) passed, $failed failed"
exit $status
