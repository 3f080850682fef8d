#!/usr/bin/env bash
# install-packages.sh [--check] PACKAGE...: installs with apt-get those of the
# Debian packages that are not installed yet; does nothing when all are there.
# With --check it installs nothing and exits 1 when any is missing.
# A package may name its architecture (wine32:i386).
set -euo pipefail
check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0
((check == 0)) || exit 1
echo "installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# A long install (32-bit Wine brings hundreds of packages) says how far it is
# every fifty packages instead of keeping silent for minutes.
apt-get install -y -q --no-install-recommends "${missing[@]}" |
  awk '/^Setting up / { if (++n % 50 == 0) { print "  ... " n " packages set up"; fflush() } }
       END { if (n) print "  " n " packages set up" }'
