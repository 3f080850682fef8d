# shellcheck shell=bash
# Sourced by the scripts the README names, so that none of them ends without
# saying why. A long step's output goes to a log of its own; when the step
# fails, its last lines and the log's place go to standard error. Any other
# command that stops the script is named with its exit code.
#
#   . "$here/scripts/say-why.sh"
#   logged "$build/build.log" cmake --build "$build"

say_why_name=$(basename "$0" .sh)

# logged LOG COMMAND...: runs COMMAND with its output (both streams) into LOG,
# written afresh; exits the script with COMMAND's code when it fails.
logged() {
  local log=$1 code=0
  shift
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 || code=$?
  ((code != 0)) || return 0
  {
    echo "$say_why_name: failed with exit code $code: $*"
    echo "---- the last lines of its output ----"
    tail -n 40 "$log"
    echo "---- the whole output: $log"
  } >&2
  exit "$code"
}

# Inside functions and subshells too (set -E), and once: the status is read
# first, before anything else changes it.
set -E
trap 'say_why_code=$?; trap - ERR
      echo "$say_why_name: stopped at line $LINENO: \"$BASH_COMMAND\" failed with exit code $say_why_code" >&2' ERR
