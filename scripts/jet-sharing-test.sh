#!/usr/bin/env bash
# jet-sharing-test.sh LINUX_BUILD WINDOWS_BUILD: a Tarvex clear against a
# program that has the database open through Jet, across the Linux/Windows
# boundary. The Jet user is jet-user-standin (jet/tests/JetUserStandIn.cpp),
# built for each side; the Windows programs run under Wine, whose LockFileEx
# calls become fcntl locks that Linux programs meet.
#
#   Linux tarvex-jet        against the Windows stand-in under Wine
#   Windows tarvex-jet.exe  against the Linux stand-in (fcntl and OFD locks)
#   Windows tarvex-jet.exe  against the Windows stand-in, both under Wine
#
# For each: while the stand-in holds the database the clear is refused with
# the message naming it and the file stays byte for byte the same, and
# `info` still reads it; closed, the clear goes through; killed, it leaves
# its locking file and the clear goes through; started while a clear is
# under way, it is refused. And a Tarvex clear on one side turns a Tarvex on the
# other side away. Linux against Linux is in ctest (ProcessTest).
#
# Skips (exit 0, saying why) where Wine or a build is missing. Every wait is
# bounded. Uses WINEPREFIX when set, else WINDOWS_BUILD/wine.
set -uo pipefail
linux=${1:?usage: jet-sharing-test.sh LINUX_BUILD WINDOWS_BUILD}
windows=${2:?usage: jet-sharing-test.sh LINUX_BUILD WINDOWS_BUILD}

skip() {
  echo "jet-sharing-test: skipped: $*"
  exit 0
}
wine=/usr/lib/wine/wine
[ -x "$wine" ] || wine=$(command -v wine || true)
[ -n "$wine" ] || skip "Wine is not installed"
for program in "$linux/bin/tarvex-jet" "$linux/jet/tests/jet-user-standin" "$linux/jet/tests/jet-crash-child" \
  "$windows/bin/tarvex-jet.exe" "$windows/jet/tests/jet-user-standin.exe" \
  "$windows/jet/tests/jet-crash-child.exe"; do
  [ -f "$program" ] || skip "$program is not built"
done

export WINEPREFIX=${WINEPREFIX:-$windows/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d)
user_pid= clear_pid=
cleanup() {
  [ -n "$user_pid" ] && kill -9 "$user_pid" 2>/dev/null
  [ -n "$clear_pid" ] && kill -9 "$clear_pid" 2>/dev/null
  exec 9>&- 8>&- 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

db=$work/Client.mdb
clear_sql="DELETE * FROM T_Room"
refusal="open in another program through Jet by FRONTDESK, Admin"
passed=0 failed=0

check() {  # check NAME COMMAND...: counts and reports one expectation
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "   FAILED: $name"
  fi
}

# The command line of PROGRAM on SIDE (linux or windows) into CMD; arguments
# written @PATH are file names, given to Windows programs as Z:\... names.
# The checks read English sentences, so both sides speak English whatever
# the session's language (Wine takes its user's language from the locale).
command_for() {
  local side=$1 program=$2 folder=jet/tests a
  shift 2
  [ "$program" = tarvex-jet ] && folder=bin
  if [ "$side" = windows ]; then
    CMD=(timeout 120 env LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 "$wine" "$windows/$folder/$program.exe")
  else
    CMD=(timeout 120 env LC_ALL=C LANG=C "$linux/$folder/$program")
  fi
  for a in "$@"; do
    if [[ $a == @* ]]; then
      a=${a#@}
      [ "$side" = windows ] && a="Z:${a//\//\\}"
    fi
    CMD+=("$a")
  done
}

wait_for() {  # wait_for TEXT FILE SECONDS
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    grep -q "$1" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

wait_gone() {  # wait_gone PID SECONDS: true when it ended in time
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

fresh() {
  rm -f "$db" "$work/Client.ldb" "$db-journal"
  "$linux/bin/tarvex-jet" create-sample "$db" --rooms 300 >/dev/null
  cp "$db" "$work/original.mdb"
}

# The stand-in on SIDE holds the database until its input ends.
start_user() {
  local side=$1
  shift
  rm -f "$work/in" "$work/user.out"
  mkfifo "$work/in"
  # Not through `timeout`: killing the stand-in itself must leave no wrapper.
  command_for "$side" jet-user-standin hold @"$db" --seconds 90 "$@"
  "${CMD[@]:2}" <"$work/in" >"$work/user.out" 2>&1 8>&- &
  user_pid=$!
  exec 9>"$work/in"
  wait_for '^held' "$work/user.out" 60
}

# end_held FD PID: ends the input of a held program and waits for it (killed
# after two minutes); returns its exit code.
end_held() {
  eval "exec $1>&-"
  wait_gone "$2" 120 || kill -9 "$2"
  wait "$2"
}

release_user() {
  local rc=0
  end_held 9 "$user_pid" || rc=$?
  user_pid=
  return $rc
}

kill_user() {
  kill -9 "$user_pid"
  wait "$user_pid" 2>/dev/null
  user_pid=
  exec 9>&-
}

# The inputs of the held stand-in (9) and the held clear (8) are closed for
# every other program started here: one that kept them, such as a wineserver
# that a Wine program starts, would keep the held one waiting.
#
# A clear on SIDE that holds the file from its first step until its input
# ends (jet-crash-child's `hold`): it is under way for as long as the checks
# take, however long Wine takes to start a program.
start_held_clear() {
  rm -f "$work/clear.in" "$work/clear.out"
  mkfifo "$work/clear.in"
  command_for "$1" jet-crash-child @"$db" "$clear_sql" 18446744073709551615 hold
  "${CMD[@]}" <"$work/clear.in" >"$work/clear.out" 2>&1 9>&- &
  clear_pid=$!
  exec 8>"$work/clear.in"
}

end_held_clear() {
  local rc=0
  end_held 8 "$clear_pid" || rc=$?
  clear_pid=
  return $rc
}

run_tool() {  # run_tool SIDE ARGS...: exit code in RC, output in OUT and ERR files
  local side=$1
  shift
  command_for "$side" tarvex-jet "$@"
  "${CMD[@]}" >"$work/out" 2>"$work/err" 8>&- 9>&-
  RC=$?
}

same_as_original() { cmp -s "$db" "$work/original.mdb"; }
refused_naming_the_user() { [ "$RC" -eq 1 ] && grep -qF "$refusal" "$work/err"; }
cleared() { [ "$RC" -eq 0 ] && [ "$(tr -d '\r' <"$work/out")" = 300 ]; }

# One pairing: the clearing side against the Jet user's side.
pairing() {
  local tool=$1 user=$2
  shift 2
  echo "== $tool tarvex-jet against the $user stand-in $*"

  fresh
  check "the stand-in holds the database" start_user "$user" "$@"
  run_tool "$tool" exec @"$db" "$clear_sql"
  check "the clear is refused naming the user" refused_naming_the_user
  [ "$RC" -eq 1 ] || sed 's/^/     /' "$work/err"
  check "the file is byte for byte the same" same_as_original
  run_tool "$tool" info @"$db"
  check "info reads beside the Jet user" [ "$RC" -eq 0 ]
  check "the stand-in closes" release_user
  check "its locking file is gone" [ ! -e "$work/Client.ldb" ]
  run_tool "$tool" exec @"$db" "$clear_sql"
  check "then the clear goes through" cleared

  fresh
  check "the stand-in holds the database again" start_user "$user" "$@"
  kill_user
  check "killed, it leaves its locking file" [ -e "$work/Client.ldb" ]
  run_tool "$tool" exec @"$db" "$clear_sql"
  check "a locking file left by a crash does not block" cleared

  fresh
  start_held_clear "$tool"
  check "the held clear starts" wait_for '^step 0' "$work/clear.out" 60
  command_for "$user" jet-user-standin join @"$db" "$@"
  "${CMD[@]}" >"$work/join.out" 2>&1 8>&- 9>&-
  local join_rc=$?
  check "a Jet starting during the clear is refused" [ "$join_rc" -eq 3 ]
  check "with its own 'file already in use'" grep -q "refused: file already in use" "$work/join.out"
  check "the clear ends well" end_held_clear
  rm -f "$work/Client.ldb"
  command_for "$user" jet-user-standin join @"$db" "$@"
  "${CMD[@]}" >"$work/join.out" 2>&1 8>&- 9>&-
  check "afterwards the Jet user gets in" [ $? -eq 0 ]
}

# Two Tarvex engines, one on each side: a change of one turns the other away
# at once, for changing and for reading.
engines() {
  local first=$1 second=$2
  echo "== a $first clear in progress against $second tarvex-jet"
  fresh
  start_held_clear "$first"
  check "the held clear starts" wait_for '^step 0' "$work/clear.out" 60
  run_tool "$second" exec @"$db" "$clear_sql"
  check "the other clear is refused" [ "$RC" -eq 1 ]
  check "as in use by another program" grep -q "in use by another program" "$work/err"
  run_tool "$second" info @"$db"
  check "reading waits for no half-made change" [ "$RC" -eq 1 ]
  check "the first clear ends well" end_held_clear
  run_tool "$second" exec @"$db" "$clear_sql"
  check "then the table is empty" [ "$RC" -eq 0 ]
}

engines linux windows
engines windows linux
engines windows windows
pairing linux windows
pairing windows linux --lock fcntl
pairing windows linux --lock ofd
pairing windows windows

echo "jet-sharing-test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
